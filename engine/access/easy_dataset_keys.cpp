// TEasyDataset's keys: the key buffers edited in the set-key state, the key
// search on the current index (GotoKey, GotoNearest, FindKey, FindNearest)
// and the ranges that narrow the view to the keys between two bounds.
#include <algorithm>
#include <cstring>

#include "engine/access/easy_dataset.h"
#include "engine/access/easy_session.h"
#include "engine/access/record_value.h"
#include "engine/access/variant_value.h"
#include "engine/storage/index/index_key.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/sys/exception.h"

// ---------------------------------------------------------------- key buffers

// Every column NULL: a field not written compares as NULL.
void TEasyDataset::InitKeyBuffer(TKeyBuffer& key) {
  const TRecordLayout& layout = DMHandle->Layout();
  // Starting from a new TKeyBuffer also drops the former FieldCount, Exclusive and Modified
  // settings.
  key = TKeyBuffer();
  key.Record.assign(static_cast<size_t>(FRecordSize), 0);
  std::memset(key.Record.data() + layout.recNullOffset, 0xFF, static_cast<size_t>(layout.fieldFlagsSize));
}

// The buffer is kept as it was, for Cancel to bring it back.
void TEasyDataset::EditKeyBuffer(int n, bool clear) {
  CheckBrowseMode();
  // KeyFieldCount, KeyExclusive and SetKeyValues work on this buffer until another one is chosen.
  FKeyBuffer = n;
  TKeyBuffer& key = KeyBuffer(n);
  // A size other than FRecordSize means a buffer not set up yet or made for another record size,
  // so it is started afresh even when clear is false.
  if (clear || key.Record.size() != static_cast<size_t>(FRecordSize)) InitKeyBuffer(key);
  KeyBuffer(kbSaved) = key;
  SetState(dsSetKey);
  DataEvent(deDataSetChange);
}

void TEasyDataset::PostKeyBuffer(bool commit) {
  DataEvent(deCheckBrowseMode);
  // A commit without changes keeps an earlier true. RangePositions depends on this flag: it
  // ignores a bound that is not Modified.
  if (commit) KeyBuffer(FKeyBuffer).Modified = KeyBuffer(FKeyBuffer).Modified || Modified();
  else KeyBuffer(FKeyBuffer) = KeyBuffer(kbSaved);
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
}

void TEasyDataset::Post() {
  TSessionLock lock(LockingSession());
  TDataSet::Post();
  if (State() == dsSetKey) PostKeyBuffer(true);
}

void TEasyDataset::Cancel() {
  if (State() == dsSetKey) return PostKeyBuffer(false);
  TDataSet::Cancel();
}

// The values in the order of the current index's columns; a value for the
// record-ID column goes into the record ID.
void TEasyDataset::SetKeyValues(const std::vector<TVariant>& values) {
  TKeyBuffer& key = KeyBuffer(FKeyBuffer);
  // Without a current index there are no columns to match the values with, so the key stays as it
  // was and is not marked Modified.
  if (currentIndex < 0) return;
  const std::vector<int32_t>& columns = DMHandle->IndexHeaders()[static_cast<size_t>(currentIndex)].indexFields;
  for (size_t i = 0; i < values.size() && i < columns.size(); ++i)
    WriteRecordValue(DMHandle->Layout(), DMHandle->Fields(), key.Record.data(), columns[i],
                     ValueOfVariant(values[i]));
  // Two values on an index of three columns make a key of the first two columns. A count above the
  // number of columns is kept here, and KeyColumns takes it as all of them.
  key.FieldCount = static_cast<int32_t>(values.size());
  key.Modified = true;
}

int TEasyDataset::KeyColumns(const TKeyBuffer& key) {
  const int columns = currentIndex < 0 ? 0 : DMHandle->IndexHeaders()[static_cast<size_t>(currentIndex)].indexCount();
  // For an index of 3 columns a FieldCount of 2 gives 2, while 0, 3 or 5 gives 3.
  return key.FieldCount > 0 && key.FieldCount < columns ? key.FieldCount : columns;
}

int32_t TEasyDataset::KeyFieldCount() const { return FKeyBuffers[static_cast<size_t>(FKeyBuffer)].FieldCount; }

void TEasyDataset::SetKeyFieldCount(int32_t value) { KeyBuffer(FKeyBuffer).FieldCount = value; }

bool TEasyDataset::KeyExclusive() const { return FKeyBuffers[static_cast<size_t>(FKeyBuffer)].Exclusive; }

void TEasyDataset::SetKeyExclusive(bool value) { KeyBuffer(FKeyBuffer).Exclusive = value; }

// ---------------------------------------------------------------- key search

int64_t TEasyDataset::SearchKey(const TKeyBuffer& key, bool after, bool& equal) {
  CheckFreshness();
  equal = false;
  if (currentIndex < 0 || key.Record.empty()) return -1;
  // This is a copy, so cutting its columns down to those of the key leaves the table's own header
  // whole.
  IndexHeaderType header = DMHandle->IndexHeaders()[static_cast<size_t>(currentIndex)];
  header.indexFields.resize(static_cast<size_t>(KeyColumns(key)));
  const TIndexKeyComparer comparer(header, DMHandle->Fields(), DMHandle->Layout());
  std::vector<uint8_t> image(static_cast<size_t>(FRecInfoSize));
  auto compareAt = [&](int64_t position) {
    DMHandle->ReadRecord(PhysRecNoAt(position), image.data());
    return comparer.Compare(image.data(), key.Record.data());
  };
  // Halving works only because the view follows the index order. Positions below low lie before
  // the answer, those from high on do not. For records 10, 20, 20, 30 and the key 20 the result is
  // 1, or 3 with after set, past the equal ones.
  int64_t low = 0, high = VisibleCount();
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    const int order = compareAt(middle);
    if (order < 0 || (after && order == 0)) low = middle + 1;
    else high = middle;
  }
  // low equals VisibleCount() when all records lie before the key, so the bound is tested before
  // the record is read.
  equal = low < VisibleCount() && compareAt(low) == 0;
  return low;
}

void TEasyDataset::SetKey() {
  TSessionLock lock(LockingSession());
  EditKeyBuffer(kbSearch, true);
}

void TEasyDataset::EditKey() {
  TSessionLock lock(LockingSession());
  EditKeyBuffer(kbSearch, false);
}

bool TEasyDataset::GotoKey() {
  TSessionLock lock(LockingSession());
  CheckBrowseMode();
  bool equal;
  // KeyExclusive plays no part here: with after false the first of several equal records is found.
  // Without a match the cursor is not moved.
  const int64_t position = SearchKey(KeyBuffer(kbSearch), false, equal);
  if (!equal) return false;
  MoveToPosition(position);
  return true;
}

void TEasyDataset::GotoNearest() {
  TSessionLock lock(LockingSession());
  CheckBrowseMode();
  bool equal;
  const TKeyBuffer& key = KeyBuffer(kbSearch);
  // An exclusive key passes over the records equal to it. The cursor stays when the result is -1,
  // for no index or no key, or VisibleCount(), when no record follows.
  const int64_t position = SearchKey(key, key.Exclusive, equal);
  if (position >= 0 && position < VisibleCount()) MoveToPosition(position);
}

bool TEasyDataset::FindKey(const std::vector<TVariant>& values) {
  // SetKey and GotoKey lock the session again inside this lock, so it must allow nested locking by
  // one thread.
  TSessionLock lock(LockingSession());
  SetKey();
  SetKeyValues(values);
  return GotoKey();
}

void TEasyDataset::FindNearest(const std::vector<TVariant>& values) {
  TSessionLock lock(LockingSession());
  SetKey();
  SetKeyValues(values);
  GotoNearest();
}

// ---------------------------------------------------------------- ranges

void TEasyDataset::SetRangeStart() {
  TSessionLock lock(LockingSession());
  EditKeyBuffer(kbRangeStart, true);
}

void TEasyDataset::SetRangeEnd() {
  TSessionLock lock(LockingSession());
  EditKeyBuffer(kbRangeEnd, true);
}

void TEasyDataset::EditRangeStart() {
  TSessionLock lock(LockingSession());
  EditKeyBuffer(kbRangeStart, false);
}

void TEasyDataset::EditRangeEnd() {
  TSessionLock lock(LockingSession());
  EditKeyBuffer(kbRangeEnd, false);
}

void TEasyDataset::ApplyRange() {
  TSessionLock lock(LockingSession());
  CheckBrowseMode();
  // The flag must be set before the list is rebuilt, since RangePositions gives the whole order
  // while it is false.
  IsRanged = true;
  CreateVisibleRecordsList();
  First();
}

void TEasyDataset::CancelRange() {
  TSessionLock lock(LockingSession());
  CheckBrowseMode();
  // The bounds stay in their buffers, so a later ApplyRange can use them again.
  IsRanged = false;
  Refresh();
}

void TEasyDataset::SetRange(const std::vector<TVariant>& startValues, const std::vector<TVariant>& endValues) {
  TSessionLock lock(LockingSession());
  // SetKeyValues writes into the buffer chosen last, so each call must directly follow its own
  // SetRangeStart or SetRangeEnd.
  SetRangeStart();
  SetKeyValues(startValues);
  SetRangeEnd();
  SetKeyValues(endValues);
  ApplyRange();
}

// A bound that was never written leaves its end of the order open.
void TEasyDataset::RangePositions(const TIndexOrder& order, int64_t& first, int64_t& last) {
  // The result is half-open: first belongs to the range, last does not.
  first = 0;
  last = static_cast<int64_t>(order.size());
  if (!IsRanged || currentIndex < 0) return;
  std::vector<uint8_t> image(static_cast<size_t>(DMHandle->Layout().recInfoBufferSize));
  auto bound = [&](const TKeyBuffer& key, bool upper) {
    IndexHeaderType header = DMHandle->IndexHeaders()[static_cast<size_t>(currentIndex)];
    header.indexFields.resize(static_cast<size_t>(KeyColumns(key)));
    const TIndexKeyComparer comparer(header, DMHandle->Fields(), DMHandle->Layout());
    // Below the start (or at it when exclusive); not above the end (below
    // it when exclusive).
    const bool takeEqual = upper != key.Exclusive;
    // The position found is that of the first record to fail the test. For records 10, 20, 20, 30
    // and both bounds 20, the start gives 1 and the end 3; an exclusive start gives 3, an
    // exclusive end 1.
    return std::partition_point(order.begin(), order.end(), [&](int32_t recNo) {
             DMHandle->ReadRecord(recNo, image.data());
             const int result = comparer.Compare(image.data(), key.Record.data());
             return result < 0 || (result == 0 && takeEqual);
           }) -
           order.begin();
  };
  const TKeyBuffer& start = KeyBuffer(kbRangeStart);
  const TKeyBuffer& end = KeyBuffer(kbRangeEnd);
  if (start.Modified && !start.Record.empty()) first = bound(start, false);
  if (end.Modified && !end.Record.empty()) last = bound(end, true);
  // With a start of 30 and an end of 10 on those records, first is 3 and last 1. Raising last to 3
  // makes this an empty range and not a negative one.
  last = std::max(first, last);
}
