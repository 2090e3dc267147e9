// TDataSet: opening and closing, the buffer ring and navigation, the edit
// cycle, fields, and the notifications to the data sources.
#include "platform/db/dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/db/data_source.h"
#include "platform/db/database_error.h"
#include "platform/db/field_kinds.h"
#include "platform/text/ansi.h"

// Shows a descendant's cursor as a small ring of record buffers with one active row. Navigation
// and editing position the cursor through SetCurrentRecord, fetch rows into the spare buffer and
// rotate them into the ring; after a post, cancel or delete, Resync rebuilds the ring around the
// cursor. FRecordCount counts the rows held, FActiveRecord is the row the user is on, and
// FCurrentRecord is the row the cursor was last matched to. Changes go out through DataEvent,
// which holds them back while controls are disabled. Most operations begin with CheckBrowseMode,
// which settles a pending edit.
TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // Clears the pointers directly: SetDataSet(nullptr) would come back to UnregisterSource and
  // erase from the list being walked.
  for (TDataSource* source : FDataSources) source->FDataSet = nullptr;
}

void TDataSet::Error(const char* format, std::initializer_list<std::string_view> args) const {
  DatabaseError(format, args, Name);
}

// Opening and closing.

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    Fire(BeforeOpen);
    try {
      OpenCursor();
      OpenDataSet();
    } catch (...) {
      // Links go inactive before the buffers are freed. InternalClose also runs when InternalOpen
      // failed, so it must cope with a cursor that is only partly open.
      SetState(dsInactive);
      CloseCursor();
      FreeBuffers();
      DestroyFields();
      throw;
    }
    Fire(AfterOpen);
    if (!IsEmpty()) Fire(AfterScroll);
  } else {
    Fire(BeforeClose);
    CloseDataSet();
    Fire(AfterClose);
  }
}

void TDataSet::OpenCursor() {
  SetState(dsOpening);
  InternalOpen();
}

void TDataSet::CloseCursor() { InternalClose(); }

void TDataSet::OpenDataSet() {
  // The state must leave dsInactive first, because SetBufferCount does nothing while the dataset
  // is inactive.
  SetState(dsBrowse);
  UpdateBufferCount();
  ClearBuffers();
  InternalFirst();
  GetNextRecords();
  // Set after the fetch, since the first row to arrive clears both end flags. With no rows, FEOF
  // is still true from ClearBuffers.
  FBOF = true;
  DataEvent(deDataSetChange);
}

void TDataSet::CloseDataSet() {
  // Cancelling needs the cursor and the buffers, so it comes before either is released.
  if (FState == dsEdit || FState == dsInsert) Cancel();
  SetState(dsInactive);
  CloseCursor();
  FreeBuffers();
  FBOF = FEOF = true;
}

// Fields.

void TDataSet::AddFieldObject(std::unique_ptr<TField> field) {
  CheckInactive();
  if (FindField(field->FieldName)) Error(SDuplicateFieldName, {field->FieldName});
  field->FDataSet = this;
  FFields.push_back(std::move(field));
}

void TDataSet::CreateFields() {
  // Fields added by the program take precedence; default ones are made only when there are none,
  // and FDefaultFields marks them for removal in DestroyFields.
  if (!FFields.empty()) return;
  FDefaultFields = true;
  for (const TFieldDef& def : FFieldDefs.Items()) {
    std::unique_ptr<TField> field = CreateFieldOfType(def.DataType, def.Size);
    field->FieldName = def.Name;
    field->Required = def.Required;
    field->FDataSet = this;
    FFields.push_back(std::move(field));
  }
}

// Ties fields to columns. FFieldNo becomes the definition's index plus one, and stays 0 for
// calculated or unbound fields. Calculated fields are laid out one after another with an extra
// byte each: sizes 4 and 8 get offsets 0 and 5, and FCalcFieldsSize ends at 14.
void TDataSet::BindFields(bool binding) {
  FCalcFieldsSize = 0;
  for (auto& field : FFields) {
    field->FFieldNo = 0;
    if (!binding) continue;
    if (field->FieldKind == fkCalculated) {
      field->FOffset = FCalcFieldsSize;
      FCalcFieldsSize += field->DataSize() + 1;
      continue;
    }
    const int index = FFieldDefs.IndexOf(field->FieldName);
    if (index < 0) Error(SFieldNotFound, {field->FieldName});
    const TFieldDef& def = FFieldDefs[index];
    // A blob field may bind to any of the four blob column types; other fields need the exact
    // type.
    const bool sameKind = field->DataType() == def.DataType ||
                          (field->IsBlob() && (def.DataType == ftMemo || def.DataType == ftBlob ||
                                               def.DataType == ftGraphic || def.DataType == ftFmtMemo));
    if (!sameKind)
      Error("Type mismatch for field '%s', expecting: %s actual: %s",
            {field->FieldName, std::to_string(field->DataType()), std::to_string(def.DataType)});
    if (field->DataType() == ftString) field->SetSize(def.Size);
    field->FFieldNo = index + 1;
  }
}

void TDataSet::DestroyFields() {
  // Fields added by the program survive, merely unbound, and can be bound again at the next open.
  BindFields(false);
  if (FDefaultFields) FFields.clear();
  FDefaultFields = false;
}

TField* TDataSet::FindField(const std::string& fieldName) {
  for (auto& field : FFields)
    if (AnsiSameText(field->FieldName, fieldName)) return field.get();
  return nullptr;
}

TField& TDataSet::FieldByName(const std::string& fieldName) {
  TField* field = FindField(fieldName);
  if (!field) Error(SFieldNotFound, {fieldName});
  return *field;
}

// States and checks.

void TDataSet::SetState(TDataSetState value) {
  if (FState == value) return;
  FState = value;
  // Each real change of state starts with no modifications, so FModified speaks only for the
  // current edit.
  FModified = false;
  DataEvent(deUpdateState);
}

// Switches the state without an event and without touching FModified, so links do not notice the
// short calculation and filter states.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  const TDataSetState old = FState;
  FState = value;
  return old;
}

void TDataSet::RestoreState(TDataSetState value) { FState = value; }

void TDataSet::CheckActive() const {
  if (!const_cast<TDataSet*>(this)->Active()) Error(SDataSetClosed);
}

void TDataSet::CheckInactive() const {
  // dsOpening is let through, so fields can still be added while InternalOpen runs.
  if (FState != dsInactive && FState != dsOpening) Error(SDataSetOpen);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  if (FState == dsEdit || FState == dsInsert) {
    // Collects values still held in controls. Storing one sets FModified, so this must come before
    // the test that posts a changed row and cancels an untouched one.
    UpdateRecord();
    if (FModified) Post();
    else Cancel();
  } else if (FState == dsSetKey) {
    Post();
  }
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) Error(SDataSetReadOnly);
}

void TDataSet::CheckRequiredFields() {
  for (auto& field : FFields)
    if (field->Required && !field->ReadOnly && field->FieldKind == fkData && field->IsNull())
      Error(SFieldRequired, {field->DisplayName()});
}

// Runs inside Post's CheckOperation, so a missing value is offered to OnPostError like other
// failures.
void TDataSet::InternalPost() { CheckRequiredFields(); }

// Repeats the operation until it succeeds or the handler gives up, putting the cursor back on the
// active row before each try. daFail, the default, raises the original error; daAbort raises
// EAbort instead; any other action tries again. An EAbort from the operation goes past the
// handler.
void TDataSet::CheckOperation(const std::function<void()>& operation, const TErrorEvent& errorEvent) {
  for (;;) {
    try {
      UpdateCursorPos();
      operation();
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& error) {
      if (!errorEvent) throw;
      TDataAction action = daFail;
      errorEvent(*this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
}

// The buffer ring. FBuffers holds FBufferCount rows and a spare at the end
// into which the next or prior row is fetched before it joins the ring.

void TDataSet::AllocateBuffers(int count) {
  while (static_cast<int>(FBuffers.size()) < count + 1) FBuffers.push_back(AllocRecordBuffer());
  // Buffers are dropped from the back, so rows worth keeping must already be at the front;
  // SetBufferCount sees to that.
  while (static_cast<int>(FBuffers.size()) > count + 1) {
    FreeRecordBuffer(FBuffers.back());
    FBuffers.pop_back();
  }
  FBufferCount = count;
}

void TDataSet::FreeBuffers() {
  for (TRecordBuffer& buffer : FBuffers) FreeRecordBuffer(buffer);
  FBuffers.clear();
  // Zero differs from any count UpdateBufferCount asks for, so the next open allocates again.
  FBufferCount = 0;
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
}

void TDataSet::UpdateBufferCount() {
  int count = 1;
  for (TDataSource* source : FDataSources) count = std::max(count, source->MaxBufferCount());
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int count) {
  if (!IsCursorOpen() || FState == dsInactive) return;
  if (count == FBufferCount) return;
  // Rows beyond the new size go; the current row stays in the ring.
  if (count < FRecordCount) {
    // Rotates leading rows away until the active one fits. Shrinking 10 rows to 4 with row 6
    // active drops 3, and the active row becomes 3, the last one kept.
    const int drop = std::max(0, FActiveRecord - count + 1);
    for (int i = 0; i < drop; ++i) MoveBuffer(0, FRecordCount - 1);
    FActiveRecord -= drop;
    if (FCurrentRecord >= 0) FCurrentRecord -= drop;
    FRecordCount = count;
    if (FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
  }
  AllocateBuffers(count);
  // Fills the added room forward and then backward. This is done only while browsing, because
  // fetching moves the cursor.
  if (FRecordCount > 0 && FState == dsBrowse) {
    GetNextRecords();
    GetPriorRecords();
  }
  DataEvent(deLayoutChange);
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

// Expects the first row to be in buffer 0 already. Callers that know they are at an end set FBOF
// or FEOF again afterwards.
void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

// Rotates buffers without copying records: A B C D becomes B C D A for (0, 3) and D A B C for (3,
// 0). The record indexes are not adjusted; the caller must do that.
void TDataSet::MoveBuffer(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  TRecordBuffer buffer = FBuffers[curIndex];
  if (curIndex < newIndex)
    std::move(FBuffers.begin() + curIndex + 1, FBuffers.begin() + newIndex + 1, FBuffers.begin() + curIndex);
  else
    std::move_backward(FBuffers.begin() + newIndex, FBuffers.begin() + curIndex, FBuffers.begin() + curIndex + 1);
  FBuffers[newIndex] = buffer;
}

// Brings the cursor to a row of the ring, and does nothing if it is already matched there. Rows
// flagged bfBOF or bfEOF have no record of their own, so the cursor goes to that end instead.
void TDataSet::SetCurrentRecord(int index) {
  if (FCurrentRecord == index) return;
  TRecordBuffer buffer = FBuffers[index];
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (FRecordCount > 0) {
    SetCurrentRecord(FRecordCount - 1);
    if (FState == dsInsert && FCurrentRecord == FActiveRecord && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = gmCurrent;
  }
  // The slot after the last row is free, or is the spare when the ring is full. A failed read
  // therefore leaves the rows held untouched.
  if (GetRecord(FBuffers[FRecordCount], mode, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else if (FRecordCount < FBufferCount) {
    ++FRecordCount;
  } else {
    // The ring is full, so the oldest row becomes the spare. With rows A B C and D just read, the
    // ring is B C D, and an active index of 2 drops to 1 to stay on C.
    MoveBuffer(0, FRecordCount);
    --FActiveRecord;
  }
  FCurrentRecord = FRecordCount - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  if (GetRecord(FBuffers[FRecordCount], gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else {
    // The new row goes in front and the others move down. In a full ring the last row slips into
    // the spare slot, and the active index grows by one to follow its row.
    MoveBuffer(FRecordCount, 0);
    if (FRecordCount < FBufferCount) ++FRecordCount;
    ++FActiveRecord;
  }
  FCurrentRecord = 0;
  return true;
}

void TDataSet::GetNextRecords() {
  while (FRecordCount < FBufferCount && GetNextRecord()) {
  }
}

void TDataSet::GetPriorRecords() {
  while (FRecordCount < FBufferCount && GetPriorRecord()) {
  }
}

// Navigation.

void TDataSet::First() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecords();
  } catch (...) {
    // The ring has already been cleared, so the links must hear of it even when the read fails.
    FBOF = true;
    DataEvent(deDataSetChange);
    throw;
  }
  FBOF = true;
  DataEvent(deDataSetChange);
  Fire(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  ClearBuffers();
  try {
    InternalLast();
    // The active index grows with each earlier row, so it stays on the last record: with 3 buffers
    // it ends at 2.
    GetPriorRecords();
  } catch (...) {
    FEOF = true;
    DataEvent(deDataSetChange);
    throw;
  }
  FEOF = true;
  DataEvent(deDataSetChange);
  Fire(AfterScroll);
}

// Returns the signed number of rows really moved, which is less than asked at either end. FEOF and
// FBOF are set only when a step fails, so standing on the last row is not yet FEOF.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  if ((distance > 0 && FEOF) || (distance < 0 && FBOF) || distance == 0) return 0;
  Fire(BeforeScroll);
  FBOF = FEOF = false;
  const int oldRecordCount = FRecordCount;
  const int oldActive = FActiveRecord;
  bool fetched = false;
  while (distance > 0) {
    // Steps inside the ring need no read; a record is fetched only at its edge.
    if (FActiveRecord < FRecordCount - 1) {
      ++FActiveRecord;
    } else if (GetNextRecord()) {
      FActiveRecord = FRecordCount - 1;
      fetched = true;
    } else {
      FEOF = true;
      break;
    }
    --distance;
    ++moved;
  }
  while (distance < 0) {
    if (FActiveRecord > 0) {
      --FActiveRecord;
    } else if (GetPriorRecord()) {
      FActiveRecord = 0;
      fetched = true;
    } else {
      FBOF = true;
      break;
    }
    ++distance;
    --moved;
  }
  // If no row was fetched, the ring's contents are unchanged and links get just the distance:
  // going from row 2 to row 5 sends 3.
  if (FRecordCount != oldRecordCount || fetched) DataEvent(deDataSetChange);
  else DataEvent(deDataSetScroll, nullptr, FActiveRecord - oldActive);
  Fire(AfterScroll);
  return moved;
}

void TDataSet::Resync(bool exact) {
  // Rebuilds the ring around the cursor. With exact, a missing record raises an error; otherwise
  // the next and then the prior record stand in, and if there is none the ring is left empty.
  if (exact) {
    CursorPosChanged();
    if (GetRecord(FBuffers[FRecordCount], gmCurrent, false) != grOK) Error(SRecordNotFound);
  } else if (GetRecord(FBuffers[FRecordCount], gmCurrent, false) != grOK &&
             GetRecord(FBuffers[FRecordCount], gmNext, false) != grOK &&
             GetRecord(FBuffers[FRecordCount], gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  // Rows that were above the active one. That many are fetched back if they exist, so the row
  // keeps its place on screen: an active index of 3 is 3 again unless the data begins sooner.
  int count = FActiveRecord;
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  while (count > 0 && GetPriorRecord()) --count;
  GetNextRecords();
  GetPriorRecords();
  DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh);
  // Puts the cursor on the active row, so that the refresh and the resync start from it.
  UpdateCursorPos();
  InternalRefresh();
  Resync(false);
  Fire(AfterRefresh);
}

// Bookmarks.

TBookmark TDataSet::GetBookmark() {
  // Without a row or bookmark support the result is empty, and GotoBookmark ignores an empty
  // bookmark.
  if (!Active() || FRecordCount == 0 || BookmarkSize == 0) return {};
  TBookmark bookmark(static_cast<size_t>(BookmarkSize));
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  Fire(BeforeScroll);
  InternalGotoBookmark(bookmark.data());
  // Exact, so a bookmark whose record is gone raises an error and does not land on a neighbour.
  Resync(true);
  Fire(AfterScroll);
}

// The edit cycle.

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  Fire(BeforeScroll);
}

void TDataSet::EndInsertAppend() {
  // OnNewRecord runs in dsInsert, so its handler can set field values.
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // Returns to browsing, and the resync removes the unfinished row from the ring.
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync(false);
    throw;
  }
  // Defaults set by OnNewRecord do not count as changes, so CheckBrowseMode cancels a new row that
  // nobody touched.
  FModified = false;
  DataEvent(deDataSetChange);
  Fire(AfterInsert);
  Fire(AfterScroll);
}

void TDataSet::DoOnNewRecord() { Fire(OnNewRecord); }

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the ring is rearranged, while the active buffer is still the old row.
  const TBookmark oldCurrent = GetBookmark();
  UpdateCursorPos();
  // Puts the spare in the active place and pushes the rest down. With A B C held, 3 buffers and B
  // active, the ring becomes A, new, B, and C falls into the spare slot.
  MoveBuffer(FRecordCount, FActiveRecord);
  TRecordBuffer buffer = FBuffers[FActiveRecord];
  InitRecord(buffer);
  // The new row carries the bookmark of the row it stands before, which is where the cursor
  // returns for it. In an empty dataset there is none, so the start is marked.
  if (FRecordCount == 0) SetBookmarkFlag(buffer, bfBOF);
  else SetBookmarkData(buffer, oldCurrent.data());
  if (FRecordCount < FBufferCount) ++FRecordCount;
  if (FCurrentRecord >= FActiveRecord) ++FCurrentRecord;
  if (FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = FBuffers[0];
  InitRecord(buffer);
  // Must precede GetPriorRecords: the flag sends the cursor to the end, so the rows read above the
  // new one are the last of the table.
  SetBookmarkFlag(buffer, bfEOF);
  FRecordCount = 1;
  FBOF = false;
  GetPriorRecords();
  // Reading the earlier rows moved the cursor away, so it goes back to the end before
  // InternalInsert.
  InternalLast();
  CursorPosChanged();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  // There is no row to edit in an empty dataset, so editing starts a new one.
  if (FRecordCount == 0) return Insert();
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  // Reached only after InternalEdit succeeded; a failure leaves the dataset browsing.
  SetState(dsEdit);
  DataEvent(deRecordChange);
  Fire(AfterEdit);
}

void TDataSet::Post() {
  UpdateRecord();
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  Fire(BeforePost);
  CheckOperation(
      [this] {
        if (FState == dsInsert) CursorPosChanged();
        InternalPost();
      },
      OnPostError);
  // A failed post never gets here, so the dataset stays in its edit state with the values entered.
  SetState(dsBrowse);
  Resync(false);
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  Fire(BeforeCancel);
  // Remembered now because SetState changes FState below. Cancelling an insert also changes the
  // current row, hence the scroll events.
  const bool scrolls = FState == dsInsert;
  if (scrolls) Fire(BeforeScroll);
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync(false);
  Fire(AfterCancel);
  if (scrolls) Fire(AfterScroll);
}

void TDataSet::Delete() {
  CheckActive();
  // A row being inserted is not stored yet, so deleting it means cancelling it.
  if (FState == dsInsert || FState == dsSetKey) return Cancel();
  if (FRecordCount == 0) Error(SDataSetEmpty);
  DataEvent(deCheckBrowseMode);
  Fire(BeforeDelete);
  Fire(BeforeScroll);
  CheckOperation(
      [this] {
        InternalDelete();
        CursorPosChanged();
      },
      OnDeleteError);
  SetState(dsBrowse);
  // The deleted record cannot be read again, so the next one becomes active, or the prior one at
  // the end.
  Resync(false);
  Fire(AfterDelete);
  Fire(AfterScroll);
}

void TDataSet::AddRecordWithValues(const std::vector<TVariant>& values, bool append) {
  BeginInsertAppend();
  if (!append) UpdateCursorPos();
  DisableControls();
  // The new row is built in the spare buffer, put in the current row's place
  // meanwhile.
  MoveBuffer(FRecordCount, FActiveRecord);
  TRecordBuffer buffer = FBuffers[FActiveRecord];
  try {
    InitRecord(buffer);
    // Set directly, so no state event goes out; links never see this temporary insert.
    FState = dsInsert;
    DoOnNewRecord();
    // Values match fields by position, and surplus values are ignored. A calculated field uses up
    // its value without storing it: in {1, 2, 3} with a calculated second field, the 2 is skipped.
    for (size_t i = 0; i < values.size() && i < FFields.size(); ++i)
      if (FFields[i]->FieldKind == fkData) FFields[i]->SetValue(values[i]);
    Fire(BeforePost);
    CursorPosChanged();
    InternalAddRecord(buffer, append);
  } catch (...) {
    FState = dsBrowse;
    FModified = false;
    // Gives the borrowed buffer back as the spare, which restores the order of the rows.
    MoveBuffer(FActiveRecord, FRecordCount);
    EnableControls();
    throw;
  }
  FState = dsBrowse;
  FModified = false;
  MoveBuffer(FActiveRecord, FRecordCount);
  Resync(false);
  EnableControls();
  Fire(AfterPost);
}

// Calculated fields and filtering.

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (!HasCalcFields() || !AutoCalcFields || !OnCalcFields) return;
  // Saved and restored, so a calculation started inside another one returns to the outer row.
  TRecordBuffer oldBuffer = FCalcBuffer;
  FCalcBuffer = buffer;
  const TDataSetState old = SetTempState(dsCalcFields);
  try {
    OnCalcFields(*this);
  } catch (...) {
    RestoreState(old);
    FCalcBuffer = oldBuffer;
    throw;
  }
  RestoreState(old);
  FCalcBuffer = oldBuffer;
}

bool TDataSet::FilterRecord(TRecordBuffer buffer) {
  // Without a handler every record passes, and a handler that leaves accept alone lets its record
  // pass too.
  if (!OnFilterRecord) return true;
  TRecordBuffer oldBuffer = FFilterBuffer;
  FFilterBuffer = buffer;
  const TDataSetState old = SetTempState(dsFilter);
  bool accept = true;
  try {
    OnFilterRecord(*this, accept);
  } catch (...) {
    RestoreState(old);
    FFilterBuffer = oldBuffer;
    throw;
  }
  RestoreState(old);
  FFilterBuffer = oldBuffer;
  return accept;
}

bool TDataSet::Locate(const std::string&, const std::vector<TVariant>&, TLocateOptions) { return false; }

std::vector<TVariant> TDataSet::Lookup(const std::string&, const std::vector<TVariant>&, const std::string&) {
  return {};
}

// Notifications.

void TDataSet::UpdateRecord() {
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) Error(SNotEditing);
  DataEvent(deUpdateRecord);
}

void TDataSet::DataEvent(TDataEvent event, TField* field, int info) {
  if (event == deFieldChange) {
    // Noted before the test for disabled controls, so changes made by the program while they are
    // disabled still count for Post.
    if (field && field->FieldKind == fkData) FModified = true;
    if (FState != dsSetKey && field) {
      // Only data fields trigger this, so OnCalcFields can assign calculated fields without
      // starting itself again. It runs before Change, so the calculated values are current by
      // then.
      if (field->FieldKind == fkData && HasCalcFields() && ActiveBuffer()) GetCalcFields(ActiveBuffer());
      field->Change();
    }
  }
  if (FDisableCount > 0) {
    // State changes still go out while controls are disabled. Data events are merged into one
    // later deDataSetChange, and the two requests to controls are dropped.
    if (event != deUpdateState && event != deUpdateRecord && event != deCheckBrowseMode) FPendingDataChange = true;
    if (event != deUpdateState) return;
  }
  // Walks a copy because a handler may attach or detach a source.
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->DataEvent(event, field, info);
}

void TDataSet::DisableControls() { ++FDisableCount; }

void TDataSet::EnableControls() {
  // Calls nest, so only the outermost one releases the events; a call without a matching
  // DisableControls is ignored.
  if (FDisableCount == 0 || --FDisableCount > 0) return;
  if (FPendingDataChange) {
    FPendingDataChange = false;
    DataEvent(deDataSetChange);
  }
}

void TDataSet::RegisterSource(TDataSource* source) {
  FDataSources.push_back(source);
  UpdateBufferCount();
}

void TDataSet::UnregisterSource(TDataSource* source) {
  std::erase(FDataSources, source);
  // The source is off the list by now, so its links no longer count and the ring can shrink.
  UpdateBufferCount();
}
