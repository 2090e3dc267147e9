// The indexes of an open table: definitions, orders kept in step with the
// records, and the index file.
#include "engine/storage/index/table_indexes.h"

#include <algorithm>

#include "engine/storage/index/index_file.h"
#include "platform/text/ansi.h"

// Keeps every index of a table as entries at the same position in FHeaders, FKeys, FKeyCaches,
// FOrders and FUpdated. A record operation either adjusts an order in place or clears its FUpdated
// flag, as the policy and the current index decide; BuildIndex later rebuilds a flagged order from
// a scan of the records. Load takes definitions and orders from the index file where they are
// valid, and Save completes all orders before writing them. Lookups go through Order, so they see
// a current order.
bool TIndexMaintenancePolicy::IsUpdateIndexesNowRecommended(int64_t recordCount, uint64_t nowMs) {
  // Calls less than ThresholdDelay after the previous one count up, and a longer pause starts
  // again at 1. The first ThresholdDelayMaxCount calls of a burst are thus recommended and later
  // ones are not, unless the table exceeds ThresholdRecordCount.
  const bool burst = FCalled && nowMs - LastIOOpTime < ThresholdDelay;
  ThresholdDelayNo = burst ? ThresholdDelayNo + 1 : 1;
  LastIOOpTime = nowMs;
  FCalled = true;
  return recordCount > ThresholdRecordCount || ThresholdDelayNo <= ThresholdDelayMaxCount;
}

TTableIndexes::TTableIndexes(const TableHeaderType& table, const std::vector<TFieldHeader>& fields,
                             const TRecordLayout& layout, TRecordSource source, TRecordScan scan, TBuildNotifier notify,
                             const TEnvironment& env)
    : FTable(table),
      FFields(fields),
      FLayout(layout),
      FSource(std::move(source)),
      FScan(std::move(scan)),
      FNotify(std::move(notify)),
      FEnv(env) {}

TTableIndexes::~TTableIndexes() = default;

// ---------------------------------------------------------------- the index file

bool TTableIndexes::Load(TAbstractFile* file) {
  // Without a file the contents stay invalid, and the automatic indexes are created as for a
  // damaged one. The result is true when the definitions had to be made anew.
  TIndexFileContents contents;
  if (file) contents = ReadIndexFile(*file, FTable, FFields, true);
  if (!contents.DefinitionsValid) {
    // The definitions are lost: the automatic ones come back, with the
    // per-column ones when the file had them.
    CreateAutoIndexes(contents.AutoIndexCount > 1);
    UpdateAllIndexes();
    return true;
  }
  for (IndexHeaderType& header : contents.Headers)
    if (Find(header.indexName) < 0) Append(std::move(header));
  // Orders belong to headers by position. If a duplicate name was skipped above, the counts differ
  // and the pairing is lost, so all orders are rebuilt.
  if (contents.OrdersValid && FHeaders.size() == contents.Orders.size()) {
    FOrders = std::move(contents.Orders);
    FUpdated.assign(FHeaders.size(), true);
    FFileState = FTable.state;
  } else {
    BuildAllIndexes();
  }
  return false;
}

void TTableIndexes::Save(TFileWriteBatch& batch, TAbstractFile& file) {
  // WriteIndexFile takes the orders as they stand, so stale ones must be rebuilt first.
  UpdateAllIndexes();
  WriteIndexFile(batch, file, FTable, FHeaders, FOrders);
}

void TTableIndexes::BeforeRecordsWritten(TAbstractFile& file) {
  // FFileState is set while the file's orders are taken as current; resetting it makes further
  // calls return without touching the file.
  if (!FFileState) return;
  MarkIndexFileStale(file, *FFileState);
  FFileState.reset();
}

// ---------------------------------------------------------------- keeping the orders in step

bool TTableIndexes::Maintained(int indexNo, int currentIndex, bool now) const {
  // The current index is maintained whatever the policy says. A stale order is never adjusted,
  // since a search in it would mean nothing.
  return FUpdated[indexNo] && (indexNo == currentIndex || now);
}

void TTableIndexes::RebuildStaleWhenLarge(int64_t recordCount) {
  // Above this size the policy recommends every update, so an order rebuilt here is not dropped
  // again by the next burst.
  if (recordCount > TIndexMaintenancePolicy::ThresholdRecordCount) UpdateAllIndexes();
}

// Expects the table's count and the record source to include the new record already, because a
// rebuild or the final search reads them. Returns the record's position in the current order, or
// recNo when no index is current.
int64_t TTableIndexes::RecordAdded(int64_t recNo, const uint8_t* image, int currentIndex) {
  const bool now = FPolicy.IsUpdateIndexesNowRecommended(recNo, FEnv.TickCount());
  int64_t position = currentIndex < 0 ? recNo : -1;
  for (int k = 0; k < Count(); ++k) {
    FKeyCaches[k]->RecordAdded(recNo);
    if (!Maintained(k, currentIndex, now)) {
      FUpdated[k] = false;
      continue;
    }
    const int64_t at = InsertPosition(FOrders[k], FKeyCaches[k]->KeyOfImage(image), *FKeyCaches[k]);
    FOrders[k].insert(FOrders[k].begin() + at, static_cast<int32_t>(recNo));
    if (k == currentIndex) position = at;
  }
  // Stale orders are built from every record, the new one included.
  RebuildStaleWhenLarge(recNo);
  // The current order was stale, so no position came from the loop; this search rebuilds it if
  // needed.
  if (position < 0) position = aaFindIndexValue(currentIndex, recNo);
  return position;
}

// Must run while the record source still gives the old image: the old key is what finds the
// record's present position.
int64_t TTableIndexes::RecordUpdated(int64_t recNo, const uint8_t* image, int currentIndex) {
  const bool now = FPolicy.IsUpdateIndexesNowRecommended(FTable.recordCount, FEnv.TickCount());
  RebuildStaleWhenLarge(FTable.recordCount);
  if (currentIndex >= 0) BuildIndex(currentIndex, false);
  int64_t position = currentIndex < 0 ? recNo : -1;
  for (int k = 0; k < Count(); ++k) {
    TIndexOrder& order = FOrders[k];
    TIndexKeyCache& keys = *FKeyCaches[k];
    const bool maintained = Maintained(k, currentIndex, now);
    // The key is copied because the search may add keys to the cache, which ends the life of a
    // view. The cache takes the new image only after this search.
    const int64_t from = maintained ? FindInOrder(order, recNo, std::string(keys.KeyOf(recNo)), keys) : -1;
    keys.RecordUpdated(recNo, image);
    if (from < 0) {
      FUpdated[k] = false;  // rebuilt before its next use
      continue;
    }
    if (k == currentIndex) position = from;
    // A record whose new key still sorts between its neighbours stays (the
    // record ID of an edit always does), sparing the order's move.
    const std::string key(keys.KeyOf(recNo));
    const int64_t size = static_cast<int64_t>(order.size());
    if ((from == 0 || keys.KeyOf(order[from - 1]) <= key) && (from + 1 == size || key <= keys.KeyOf(order[from + 1])))
      continue;
    // The record leaves the order before the search, since its new key at the old position would
    // break the sorting the search relies on.
    order.erase(order.begin() + from);
    const int64_t to = InsertPosition(order, key, keys);
    order.insert(order.begin() + to, static_cast<int32_t>(recNo));
    if (k == currentIndex) position = to;
  }
  return position;
}

// Must run before the count drops and the last record moves, as both records are still looked up
// under their old numbers.
int64_t TTableIndexes::RecordDeleted(int64_t recNo, int currentIndex) {
  const int64_t last = FTable.recordCount - 1;
  const bool now = FPolicy.IsUpdateIndexesNowRecommended(FTable.recordCount, FEnv.TickCount());
  RebuildStaleWhenLarge(FTable.recordCount);
  if (currentIndex >= 0) BuildIndex(currentIndex, false);
  int64_t position = currentIndex < 0 ? recNo : -1;
  for (int k = 0; k < Count(); ++k) {
    TIndexOrder& order = FOrders[k];
    TIndexKeyCache& keys = *FKeyCaches[k];
    const bool maintained = Maintained(k, currentIndex, now);
    const int64_t at = maintained ? FindInOrder(order, recNo, std::string(keys.KeyOf(recNo)), keys) : -1;
    // When the deleted record is itself the last, one position serves for both, and the
    // renumbering below changes nothing.
    const int64_t lastAt =
        at >= 0 && recNo < last ? FindInOrder(order, last, std::string(keys.KeyOf(last)), keys) : at;
    keys.RecordDeleted(recNo, last);
    if (at < 0 || lastAt < 0) {
      FUpdated[k] = false;  // rebuilt before its next use
      continue;
    }
    // The last record takes the deleted one's place in the file.
    order[lastAt] = static_cast<int32_t>(recNo);
    order.erase(order.begin() + at);
    if (k != currentIndex) continue;
    if (recNo < last) {
      // Points at the record moved into recNo, one lower if it stood behind the erased entry.
      // Deleting record 0 from 0, 2, 1 gives at 0 and lastAt 1: the order becomes 0, 1 and the
      // position 0.
      position = lastAt > at ? lastAt - 1 : lastAt;
    } else {
      // The entry that followed takes over, or the new last one; an emptied order gives -1.
      position = std::min<int64_t>(at, static_cast<int64_t>(order.size()) - 1);
    }
  }
  return position;
}

void TTableIndexes::Cleared() {
  for (TIndexOrder& order : FOrders) order.clear();
  for (auto& keys : FKeyCaches) keys->Cleared();
  // An empty order is current for an empty table, so even stale indexes need no rebuild.
  FUpdated.assign(FHeaders.size(), true);
}

// ---------------------------------------------------------------- definitions

void TTableIndexes::Append(IndexHeaderType header) {
  FHeaders.push_back(std::move(header));
  // Comparers and caches are held by pointer because each cache refers to its comparer, whose
  // address must survive growth of these lists.
  FKeys.push_back(std::make_unique<TIndexKeyComparer>(FHeaders.back(), FFields, FLayout));
  FKeyCaches.push_back(std::make_unique<TIndexKeyCache>(*FKeys.back(), FSource));
  FOrders.emplace_back();
  FUpdated.push_back(false);
}

void TTableIndexes::Add(const TIndexDef& def, bool checkNameLength) {
  Append(MakeIndexHeader(def, FTable, FFields, FHeaders, checkNameLength));
  BuildIndex(Count() - 1, true);
}

std::string TTableIndexes::AddTemporary(const std::string& fields, const std::string& descFields,
                                        const std::string& caseInsFields) {
  std::string name;
  // Takes the first free number: with $_IDX_1 in use the name becomes $_IDX_2.
  for (int n = 1; name.empty() || Find(name) >= 0; ++n) name = "$_IDX_" + std::to_string(n);
  Add({name, fields, 0, descFields, caseInsFields});
  return name;
}

void TTableIndexes::Delete(int indexNo) {
  // All five lists lose the same position, so the numbers of later indexes drop by one.
  FHeaders.erase(FHeaders.begin() + indexNo);
  FKeys.erase(FKeys.begin() + indexNo);
  FKeyCaches.erase(FKeyCaches.begin() + indexNo);
  FOrders.erase(FOrders.begin() + indexNo);
  FUpdated.erase(FUpdated.begin() + indexNo);
}

void TTableIndexes::DeleteAll() {
  FHeaders.clear();
  FKeys.clear();
  FKeyCaches.clear();
  FOrders.clear();
  FUpdated.clear();
}

// Adds definitions only, skipping names already present; their orders stay stale until a build.
void TTableIndexes::CreateAutoIndexes(bool withColumnIndexes) {
  for (const TIndexDef& def : AutoIndexDefs(FTable, FFields, withColumnIndexes))
    if (Find(def.Name) < 0) Append(MakeIndexHeader(def, FTable, FFields, FHeaders, false));
}

int TTableIndexes::Find(const std::string& name) const {
  for (int k = 0; k < Count(); ++k)
    if (AnsiSameText(FHeaders[k].indexName, name)) return k;
  return -1;
}

// ---------------------------------------------------------------- orders

const TIndexOrder& TTableIndexes::Order(int indexNo) {
  BuildIndex(indexNo, true);
  return FOrders[indexNo];
}

void TTableIndexes::BuildIndex(int indexNo, bool notify) {
  if (FUpdated[indexNo]) return;
  if (notify) FNotify(true, false, 0);
  BuildOrder(FOrders[indexNo], FTable.recordCount, *FKeys[indexNo], FScan, *FKeyCaches[indexNo]);
  // Set only after the build, so one that raises leaves the order stale. BuildOrder has also
  // refilled the key cache.
  FUpdated[indexNo] = true;
  if (notify) FNotify(false, true, 100);
}

void TTableIndexes::BuildAllIndexes() {
  FUpdated.assign(FHeaders.size(), false);
  FNotify(true, false, 0);
  for (int k = 0; k < Count(); ++k) {
    BuildIndex(k, false);
    // Three indexes report 33 and 66 here; the closing call reports 100.
    if (k + 1 < Count()) FNotify(false, false, (k + 1) * 100 / Count());
  }
  FNotify(false, true, 100);
}

void TTableIndexes::UpdateAllIndexes() {
  for (int k = 0; k < Count(); ++k) BuildIndex(k, false);
}

int64_t TTableIndexes::aaFindIndexValue(int indexNo, int64_t recNo) {
  if (indexNo < 0 || indexNo >= Count() || recNo < 0 || recNo >= FTable.recordCount) return -1;
  const TIndexOrder& order = Order(indexNo);
  TIndexKeyCache& keys = *FKeyCaches[indexNo];
  return FindInOrder(order, recNo, std::string(keys.KeyOf(recNo)), keys);
}

// Returns a half-open range: for keys A, B, B, C and an image with key B it is 1 and 3. Both ends
// are equal when nothing matches, and then give the place where the key would stand.
std::pair<int64_t, int64_t> TTableIndexes::EqualRange(int indexNo, const uint8_t* image) {
  const TIndexOrder& order = Order(indexNo);
  TIndexKeyCache& keys = *FKeyCaches[indexNo];
  const std::string key = keys.KeyOfImage(image);
  int64_t first = LowerBound(order, key, keys), end = first;
  while (end < static_cast<int64_t>(order.size()) && keys.KeyOf(order[end]) == key) ++end;
  return {first, end};
}
