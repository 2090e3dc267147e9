// TEasyDataset: joining the database, opening the table, field definitions
// and projection, the visible-record list and its freshness, fetching
// records into the framework's buffers, record numbers and bookmarks, and
// reading fields.
#include "engine/access/easy_dataset.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "engine/access/easy_database.h"
#include "engine/access/easy_database_handle.h"
#include "engine/access/easy_master_data_link.h"
#include "engine/access/easy_session.h"
#include "engine/access/rude_vivor.h"
#include "engine/errors/etbl_exception.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/index/index_definition.h"
#include "platform/db/database_error.h"
#include "platform/db/stream.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace {

// Connects a dataset to one table and serves the table's records to the dataset framework.
// Database flags record why the dataset needs its database: the first flag set connects it, the
// last one cleared lets it go. Opening then attaches a data manager that other datasets may share,
// builds the field definitions and creates the visible list. Fetching moves tablePosition through
// that list, turns it into a physical record number and fills a buffer holding the record image,
// the bookmark area and the calculated fields, in that order. Positions change when the list is
// rebuilt, so bookmarks and resyncs carry record IDs and look the position up again.
constexpr uint32_t kNoID = 0;  // record IDs start at 1

}  // namespace

// Falls back to looking the session up by name, so that a lock can be taken before the dataset has
// joined a database, as UpdateIndexDefs does.
TEasySession& TEasyDataset::LockingSession() const {
  if (FDatabase && FDatabase->Session()) return *FDatabase->Session();
  return TEasySessionList::Instance().GetSession(FSessionName);
}

TEasyDataset::TEasyDataset(const void* owner)
    : FOwner(owner),
      FilterParser(std::make_unique<TSearchParser>(this)),
      MasterDetailParser(std::make_unique<TSearchParser>(this)),
      FindParser(std::make_unique<TSearchParser>(this)),
      FMasterLink(std::make_unique<TEasyMasterDataLink>()) {
  FMasterLink->OnMasterChange = [this] { MasterChanged(); };
  FMasterLink->OnMasterDisable = [this] { MasterDisabled(); };
  FMasterLink->DetailActive = [this] { return Active(); };
  TEasySessionList& list = TEasySessionList::Instance();
  if (TEasySession* session = list.AutoNamedSessionOf(owner)) FSessionName = session->SessionName();
  list.RegisterDataset(this);
}

TEasyDataset::~TEasyDataset() {
  // An exception leaving a destructor would end the program, so a failed close is swallowed and
  // the database is still left below.
  try {
    Close();
  } catch (const std::exception&) {
  }
  if (FDatabase) {
    // CloseDatabase is called directly here, not through SetDBFlag, so flags that are still set
    // must be cleared by hand.
    FDBFlags = 0;
    CloseDatabase();
  }
  TEasySessionList::Instance().UnregisterDataset(this);
}

// ---------------------------------------------------------------- settings

void TEasyDataset::SetSessionName(const std::string& value) {
  CheckInactive();
  FSessionName = value;
}

void TEasyDataset::SetDatabaseName(const std::string& value) {
  CheckInactive();
  FDatabaseName = value;
}

void TEasyDataset::SetDatabaseFileName(const std::string& value) {
  CheckInactive();
  FDatabaseFileName = value;
}

void TEasyDataset::SetTableName(const std::string& value) {
  CheckInactive();
  FTableName = value;
}

void TEasyDataset::SetReadOnly(bool value) {
  // A real change closes the dataset first; setting the same value leaves it open.
  if (value != FReadOnly) Close();
  FReadOnly = value;
}

void TEasyDataset::SetIndexName(const std::string& value) {
  const std::string old = FIndexName;
  const std::string oldFieldNames = FIndexFieldNames;
  FIndexName = value;
  FIndexFieldNames.clear();
  FIndexOrdering = false;
  // On a closed table the name is only stored, without a check that the index exists. On an open
  // one, choosing the current index again does nothing.
  if (!isTableOpened || AnsiSameText(value, FCurrentIndexName)) return;
  TSessionLock lock(LockingSession());
  // An empty name selects index 0, or -1 when the table has no indexes. Only a name that was given
  // and not found is an error.
  const int index = value.empty() ? (DMHandle->IndexHeaders().empty() ? -1 : 0) : DMHandle->InternalGetIndexNo(value);
  if (index < 0 && !value.empty()) {
    // Puts both names back, so that a failed choice does not leave the name of a missing index
    // behind.
    FIndexName = old;
    FIndexFieldNames = oldFieldNames;
    throw Exception("Error in TEasyDataSet.OpenIndex - index \"" + value + "\" not found!");
  }
  SelectIndex(index);
}

std::vector<std::string> TEasyDataset::GetIndexNames() {
  std::vector<std::string> names;
  if (!DMHandle) return names;
  for (const IndexHeaderType& header : DMHandle->IndexHeaders()) names.push_back(header.indexName);
  return names;
}

void TEasyDataset::UpdateIndexDefs() {
  TSessionLock lock(LockingSession());
  const bool opened = isTableOpened;
  if (!opened) {
    // The flag comes before OpenTable because it connects the database and sets DBMHandle, which
    // OpenTable needs.
    SetDBFlag(dbfTableOperation, true);
    try {
      OpenTable();
    } catch (...) {
      SetDBFlag(dbfTableOperation, false);
      throw;
    }
  }
  IndexDefs().Clear();
  for (const IndexHeaderType& header : DMHandle->IndexHeaders())
    if (!header.Temporary())
      IndexDefs().Add(IndexDefOf(header, DMHandle->Fields(), DMHandle->TableHeader().sequenceName));
  if (!opened) {
    // The table is closed before the flag goes, since clearing the last flag disconnects the
    // database the table belongs to.
    CloseTable();
    SetDBFlag(dbfTableOperation, false);
  }
}

void TEasyDataset::SetProjection(const std::vector<std::string>& fields, const std::vector<std::string>& aliases) {
  CheckInactive();
  // The names are not checked here; InternalInitFieldDefs resolves them into FProjectionMap when
  // the table opens.
  FProjection = true;
  FProjectionFields = fields;
  FProjectionAliases = aliases;
}

void TEasyDataset::ClearProjection() {
  CheckInactive();
  FProjection = false;
  FProjectionFields.clear();
  FProjectionAliases.clear();
  FProjectionMap.clear();
}

// ---------------------------------------------------------------- database

void TEasyDataset::SetDBFlag(uint16_t flag, bool value) {
  if (value) {
    // Connects before the flag is stored, so a failed connection leaves the flags at zero and the
    // next call tries again.
    if (FDBFlags == 0) OpenDatabase();
    FDBFlags |= flag;
  } else if (FDBFlags & flag) {
    FDBFlags &= static_cast<uint16_t>(~flag);
    // With both dbfCursor and dbfTableOperation set, clearing one keeps the connection and
    // clearing the other ends it. Clearing a flag that is not set does nothing.
    if (FDBFlags == 0) CloseDatabase();
  }
}

void TEasyDataset::OpenDatabase() {
  TEasySession& session = TEasySessionList::Instance().GetSession(FSessionName);
  TEasyDatabase& database = session.OpenDatabase(FDatabaseName, FDatabaseFileName, FOwner);
  FDatabase = &database;
  database.AddDataSet(this);
  DBMHandle = database.Handle();
  DBMHandle->ConnectDataset(*this);
}

void TEasyDataset::CloseDatabase() {
  TEasyDatabase* database = FDatabase;
  if (!database) return;
  // The handle may free itself when its last user leaves, so DBMHandle is nulled right after. The
  // local pointer keeps the database reachable once FDatabase is cleared.
  if (DBMHandle) DBMHandle->DisconnectDataset(*this);
  DBMHandle = nullptr;
  FDatabase = nullptr;
  database->RemoveDataSet(this);
  if (database->Session()) database->Session()->CloseDatabase(*database);
}

void TEasyDataset::DetachFromDatabase() {
  if (Active()) Close();
  // Close may already have left the database by clearing the cursor flag, so FDatabase is tested
  // again. Unlike CloseDatabase, this does not ask the session to close the database.
  if (!FDatabase) return;
  if (DBMHandle) DBMHandle->DisconnectDataset(*this);
  FDatabase->RemoveDataSet(this);
  FDatabase = nullptr;
  DBMHandle = nullptr;
  // Flags left set without a database would make SetDBFlag skip the next connection.
  FDBFlags = 0;
}

// ---------------------------------------------------------------- the table

std::shared_ptr<TEasyDataManager> TEasyDataset::TableManager() {
  std::shared_ptr<TEasyDataManager> manager = DBMHandle->Files().GetDataManager(FTableName);
  // The password is handed over only while the manager is not active, as an active manager has its
  // table open already.
  if (!Password.empty() && !manager->Active()) manager->SetPassword(Password);
  return manager;
}

void TEasyDataset::CheckTableNotBusy(const std::string& operation) {
  std::shared_ptr<TEasyDataManager> manager = DBMHandle->Files().GetDataManager(FTableName);
  // The dataset's own connection is allowed for. With this table open a count of 1 passes and 2 is
  // busy; with it closed, 1 is already busy.
  if (manager->GetDatasetCount() > (isTableOpened ? 1 : 0))
    throw Exception("TEasyDataSet.Internal" + operation + " - Table is busy, table " + FTableName);
}

void TEasyDataset::OpenTable() {
  TSessionLock lock(LockingSession());
  if (isTableOpened) return;
  const bool connected = FCreatedTemporary != nullptr;
  // A manager waiting in FCreatedTemporary is already connected to this dataset, so it is not
  // connected again. Moving it out means it serves one opening.
  std::shared_ptr<TEasyDataManager> manager = connected ? std::move(FCreatedTemporary) : TableManager();
  if (!connected) manager->ConnectDataset({this, FInMemory, false, [this] { Close(); }});
  // Runs only for a table on disk in a writable database, and only while the manager is not
  // active, so before its files are opened below.
  if (!connected && !manager->Active() && !FInMemory && !DBMHandle->Files().ReadOnly()) {
    try {
      FinishRestructure(DBMHandle->Files(), FTableName);
    } catch (...) {
      manager->DisconnectDataset(this);
      throw;
    }
  }
  const TOpenTableResult result = manager->Active() ? otOk : manager->OpenTable();
  if (result != otOk) {
    // The dataset was connected before the open was tried; left there, it would count as a user
    // and make the table look busy.
    manager->DisconnectDataset(this);
    const std::string quoted = "\"" + FTableName + "\"";
    switch (result) {
      case otFilesMissing:
        throw Exception("TEasyDataset.OpenTable - table " + quoted + " does not exist.");
      case otWrongPassword:
        throw Exception("TEasyDataset.OpenTable - invalid password.");
      case otNoPassword:
        throw Exception("TEasyDataset.OpenTable - no password specified.");
      case otCannotOpenFiles:
        throw Exception("TEasyDataset.OpenTable - table " + quoted +
                        " does not exist or some files of table are missed or locked.");
      case otBlobIndexCorrupt:
        throw Exception("TEasyDataset.OpenTable - table " + quoted + " has a corrupted blob headers.");
      default:
        throw Exception("TEasyDataset.OpenTable - error.");
    }
  }
  // Set only after success, so a failed open leaves DMHandle and isTableOpened as they were.
  DMHandle = std::move(manager);
  isTableOpened = true;
  BookmarkSize = 8;
  FVisible = nullptr;
  tablePosition = -1;
  FPositionID = kNoID;
  insertMode = false;
  blobFields.clear();
  // Sized by the number of fields, not of BLOB fields, so that a field number can index it
  // directly. It stays empty for a table without BLOBs.
  if (DMHandle->BlobFieldCount() > 0) blobFields.resize(DMHandle->Fields().size());
}

void TEasyDataset::CloseTable() {
  DropBlobCaches();
  FKeptRecords.reset();
  blobFields.clear();
  isTableOpened = false;
  FVisible = nullptr;
  FPhysicalOrder.clear();
  FVisibleRecords.clear();
  FVisibleIndexPositions.clear();
  FDistinctIndexNo = -1;
  FCurrentIndexName.clear();
  if (DMHandle) {
    // DMHandle becomes null before the disconnect, while the local pointer keeps the manager alive
    // until the call has returned.
    std::shared_ptr<TEasyDataManager> manager = std::move(DMHandle);
    manager->DisconnectDataset(this);
  }
}

void TEasyDataset::OpenCursor() {
  // The flag connects the database first, because opening the cursor reaches OpenTable.
  // CloseCursor goes the other way round.
  SetDBFlag(dbfCursor, true);
  TDataSet::OpenCursor();
}

void TEasyDataset::CloseCursor() {
  TDataSet::CloseCursor();
  SetDBFlag(dbfCursor, false);
}

void TEasyDataset::InternalOpen() {
  TSessionLock lock(LockingSession());
  // Choosing the index and the master-detail condition could each rebuild the visible list.
  // Freezing puts that off to the single build at the end.
  FreezeVisibleRecords();
  try {
    FCurrentRecordID = -1;
    OpenTable();
    InternalInitFieldDefs();
    CreateFields();
    BindFields(true);
    FRecInfoSize = DMHandle->Layout().recInfoBufferSize;
    // The bookmark ID sits at FRecInfoSize, its flag four bytes later, and the calculated fields
    // after the bookmark area. The sum is taken once the fields are bound, as they decide
    // CalcFieldsSize.
    FRecordSize = FRecInfoSize + kBookmarkAreaSize + CalcFieldsSize();
    OpenCurrentIndex();
    UpdateMasterDetailCondition();
  } catch (...) {
    // Without this the list would stay frozen after a failed open, and lookups by ID would raise
    // error 1089.
    FFreezeVisibleRecordCount = 0;
    throw;
  }
  UnfreezeVisibleRecords();
}

void TEasyDataset::InternalClose() {
  DropBlobCaches();
  DestroyFields();
  FMasterDetailActive = false;
  IsRanged = false;
  CloseTable();
  FFreezeVisibleRecordCount = 0;
}

void TEasyDataset::InternalInitFieldDefs() {
  const std::vector<TFieldHeader>& fields = DMHandle->Fields();
  const TableHeaderType& header = DMHandle->TableHeader();
  TFieldDefs& defs = FieldDefs();
  defs.Clear();
  auto addTableField = [&](int fieldNo, const std::string& name) {
    // Field number -1 stands for the record ID, shown as an auto-increment column named by the
    // alias or else by the table's sequence name.
    if (fieldNo < 0) return defs.Add(name.empty() ? header.sequenceName : name, ftAutoInc, 0, false), void();
    const TFieldHeader& field = fields[static_cast<size_t>(fieldNo)];
    int32_t size = 0;
    // The stored size includes the terminator, one byte for a string and two for a wide string: 21
    // becomes 20, and 42 becomes 40. Types not handled here get size 0.
    if (field.Type == ftString) size = field.Size - 1;
    if (field.Type == ftWideString) size = field.Size - 2;
    if (field.Type == ftBytes) size = field.Size;
    defs.Add(name.empty() ? field.Name : name, field.Type, size, field.Required);
  };
  if (FProjection) {
    FProjectionMap.clear();
    for (size_t i = 0; i < FProjectionFields.size(); ++i) {
      const int fieldNo = DMHandle->InternalGetFieldNo(FProjectionFields[i], false);
      // -1 is a valid answer, the record ID column; only smaller numbers mean that the name is
      // unknown.
      if (fieldNo < -1) DatabaseError(SFieldNotFound, {FProjectionFields[i]}, Name);
      // Entry i belongs to field definition i, which is what lets ColumnOf look it up by FieldNo
      // minus 1.
      FProjectionMap.push_back(fieldNo);
      addTableField(fieldNo, i < FProjectionAliases.size() ? FProjectionAliases[i] : std::string());
    }
    return;
  }
  for (size_t i = 0; i < fields.size(); ++i) addTableField(static_cast<int>(i), {});
  // The ID column must come last. With 3 table fields it gets FieldNo 4, and ColumnOf sees 3 as
  // outside the table's fields and returns -1.
  if (header.ShowAutoInc == kShowAutoInc) addTableField(-1, {});
}

// ---------------------------------------------------------------- the visible list

void TEasyDataset::UnfreezeVisibleRecords(bool force) {
  // Freezes nest: after two of them the first call only lowers the count to 1, and the second
  // rebuilds the list. Force drops all levels at once.
  if (force) FFreezeVisibleRecordCount = 0;
  else if (FFreezeVisibleRecordCount > 0) --FFreezeVisibleRecordCount;
  if (FFreezeVisibleRecordCount == 0) CreateVisibleRecordsList();
}

void TEasyDataset::CheckFreshness() {
  if (!isTableOpened || VisibleRecordsFreezed()) return;
  // A header state that differs from TableState means the list no longer matches the table.
  if (!FVisible || DMHandle->TableHeader().state != TableState) CreateVisibleRecordsList();
}

uint32_t TEasyDataset::RecordIDOf(const uint8_t* buffer) const { return DMHandle->Layout().RecordID(buffer); }

uint32_t TEasyDataset::BookmarkIDOf(const uint8_t* buffer) const {
  uint32_t id;
  std::memcpy(&id, buffer + FRecInfoSize, 4);
  return id;
}

int TEasyDataset::RecordIDIndex() const {
  const std::vector<IndexHeaderType>& headers = DMHandle->IndexHeaders();
  // Looks for an ascending index whose single column is -1, the record ID, so that a lookup by ID
  // can avoid reading the whole table.
  for (size_t k = 0; k < headers.size(); ++k)
    if (headers[k].indexFields.size() == 1 && headers[k].indexFields[0] == -1 && !headers[k].ColumnDescending(0))
      return static_cast<int>(k);
  return -1;
}

int64_t TEasyDataset::GetTablePositionByID(uint32_t id, bool returnPhysRecNo) {
  // While frozen, the list may not match the table, so a position taken from it could be wrong.
  if (VisibleRecordsFreezed()) throw ETblException(1089, Name);
  CheckFreshness();
  const TRecordLayout& layout = DMHandle->Layout();
  std::vector<uint8_t> image(static_cast<size_t>(layout.recInfoBufferSize));
  auto idAt = [&](int64_t recNo) {
    DMHandle->ReadRecord(recNo, image.data());
    return layout.RecordID(image.data());
  };
  int64_t recNo = -1;
  const int idIndex = RecordIDIndex();
  if (idIndex >= 0) {
    layout.SetRecordID(image.data(), id);
    // The range is half-open, so first equal to end means that the ID is not in the index.
    const auto [first, end] = DMHandle->FindKeyRange(idIndex, image.data());
    if (first < end) recNo = DMHandle->IndexOrder(idIndex)[static_cast<size_t>(first)];
  } else {
    // Without an ID index records are read one by one until the ID matches, so a lookup can cost a
    // full pass over the table.
    for (int64_t r = 0; r < DMHandle->RecordCount() && recNo < 0; ++r)
      if (idAt(r) == id) recNo = r;
  }
  if (recNo < 0 || returnPhysRecNo) return recNo;
  return VisiblePositionOf(recNo);
}

// Moves to the record of the ID. A record that is not there leaves the
// position where it is, or after the last one when its ID was never handed
// out (a record being inserted), or before the first with notFoundBefore.
void TEasyDataset::SetPositionToID(uint32_t id, bool notFoundBefore) {
  CheckFreshness();
  if (id == FPositionID && tablePosition >= 0 && tablePosition < VisibleCount()) return;
  const int64_t position = GetTablePositionByID(id);
  if (position >= 0) {
    tablePosition = position;
    FPositionID = id;
  } else if (notFoundBefore) {
    tablePosition = -1;
  } else if (id > static_cast<uint32_t>(DMHandle->TableHeader().sequenceValue)) {
    tablePosition = VisibleCount();
  }
}

// The framework's idea of the current record wins over the position: the
// record just posted, or the record of the ring row the cursor stands on.
void TEasyDataset::ResyncPosition() {
  if (FCurrentRecordID != -1) {
    const uint32_t id = static_cast<uint32_t>(FCurrentRecordID);
    // Cleared before use, so the pending record steers one resync and not the later ones.
    FCurrentRecordID = -1;
    return SetPositionToID(id, false);
  }
  TRecordBuffer buffer = CurrentRecordBuffer();
  if (!buffer) return;
  const TBookmarkFlag flag = GetBookmarkFlag(buffer);
  // Rows with other flags do not stand on a record, so their bookmark ID is not used.
  if (flag == bfCurrent || flag == bfInserted) SetPositionToID(BookmarkIDOf(buffer), false);
}

// ---------------------------------------------------------------- fetching

TRecordBuffer TEasyDataset::AllocRecordBuffer() {
  // Zero-filled and at least one byte long, even before FRecordSize is known. nothrow lets the
  // failure raise this class's own message.
  auto* buffer = new (std::nothrow) uint8_t[static_cast<size_t>(std::max(FRecordSize, 1))]();
  if (!buffer) throw Exception("Error in TEasyDataSet.AllocRecordBuffer - AllocMem returns 0 pointer.");
  return buffer;
}

void TEasyDataset::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

TGetResult TEasyDataset::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  TSessionLock lock(LockingSession());
  if (!isTableOpened) throw Exception("Error in TEasyDataSet.GetRecord - no table was opened.");
  CheckFreshness();
  const int64_t count = VisibleCount();
  if (count == 0) return grEOF;
  ResyncPosition();
  DropBlobCaches();
  // Repeats only when OnFilterRecord rejects a record while moving forwards or backwards.
  for (;;) {
    if (mode == gmNext) {
      // With 5 records, position 4 moves to 5 and reports the end, while -1, before the first,
      // moves to 0.
      if (tablePosition >= count - 1) {
        tablePosition = count;
        return grEOF;
      }
      ++tablePosition;
    } else if (mode == gmPrior) {
      if (tablePosition <= 0) {
        tablePosition = -1;
        return grBOF;
      }
      // The minimum pulls in a position left beyond a list that has shrunk: 9 with 5 records
      // becomes 5, then 4.
      tablePosition = std::min(tablePosition, count) - 1;
    } else if (tablePosition < 0 || tablePosition >= count) {
      break;
    }
    const int64_t recNo = PhysRecNoAt(tablePosition);
    // A kept copy is used only while the table state is the one it was kept under; otherwise, or
    // when the copy is not there, the record is read from the table.
    if (!FKeptRecords || FKeptState != DMHandle->TableHeader().state || !FKeptRecords->Take(recNo, buffer))
      DMHandle->ReadRecord(recNo, buffer);
    const uint32_t id = RecordIDOf(buffer);
    FPositionID = id;
    // Calculated fields are filled before the filter runs, so that OnFilterRecord can test them.
    // Clearing first removes values left by the buffer's previous record.
    ClearCalcFields(buffer);
    GetCalcFields(buffer);
    std::memcpy(buffer + FRecInfoSize, &id, 4);
    buffer[FRecInfoSize + 4] = bfCurrent;
    if (!Filtered() || !OnFilterRecord || FilterRecord(buffer)) return grOK;
    // A rejected current record has no next one to try, so it ends as an error, or as an exception
    // with doCheck.
    if (mode == gmCurrent) break;
  }
  if (doCheck) throw Exception("TEasyDataSet.GetRecord - No records");
  return grError;
}

// Going to an end overrides the record a post left to come back to.
void TEasyDataset::InternalFirst() {
  FCurrentRecordID = -1;
  tablePosition = -1;
}

void TEasyDataset::InternalLast() {
  FCurrentRecordID = -1;
  // The list is refreshed first, so that the position after the last record comes from the present
  // count.
  CheckFreshness();
  tablePosition = VisibleCount();
}

void TEasyDataset::InternalRefresh() {
  TSessionLock lock(LockingSession());
  // Rebuilds in any case, where CheckFreshness would skip a list whose state still matches.
  CreateVisibleRecordsList();
}

void TEasyDataset::InternalSetToRecord(TRecordBuffer buffer) {
  TSessionLock lock(LockingSession());
  SetPositionToID(BookmarkIDOf(buffer), false);
}

int TEasyDataset::RecordCount() {
  if (!isTableOpened) throw Exception("Error in TEasyDataSet.GetRecordCount - no table was opened.");
  TSessionLock lock(LockingSession());
  CheckFreshness();
  return static_cast<int>(VisibleCount());
}

int TEasyDataset::RecNo() {
  if (!isTableOpened) throw Exception("Error in TEasyDataSet.GetRecNo - no table was opened.");
  TSessionLock lock(LockingSession());
  CheckFreshness();
  DropBlobCaches();
  if (VisibleCount() == 0) return 0;
  TRecordBuffer buffer = ActiveBuffer();
  if (!buffer) return 1;
  const int64_t position = GetTablePositionByID(BookmarkIDOf(buffer));
  // A record being inserted has no position yet and is numbered after all physical records; any
  // other record not found gives 0.
  if (position < 0) return insertMode ? static_cast<int>(DMHandle->RecordCount()) + 1 : 0;
  tablePosition = position;
  return static_cast<int>(position) + 1;
}

void TEasyDataset::SetRecNo(int value) {
  if (!Active()) return;
  if (!isTableOpened) throw Exception("Error in TEasyDataSet.SetRecNo - no table was opened.");
  TSessionLock lock(LockingSession());
  // Numbers outside 1 to RecordCount, and the current number, are ignored without an error.
  if (value < 1 || value > RecordCount() || value == RecNo()) return;
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  // Set after CheckBrowseMode, which may post an edit and move the position.
  tablePosition = value - 1;
  // Forgets the old ID, so that SetPositionToID cannot take it for the record at the new position.
  FPositionID = kNoID;
  CursorPosChanged();
  Resync(false);
  if (AfterScroll) AfterScroll(*this);
}

// ---------------------------------------------------------------- bookmarks

void TEasyDataset::GetBookmarkData(TRecordBuffer buffer, uint8_t* data) {
  if (!buffer) throw Exception("Error in TEasyDataSet.GetBookmarkData - 0 pointer Buffer");
  if (!data) throw Exception("Error in TEasyDataSet.GetBookmarkData - 0 pointer Data");
  // A bookmark is 8 bytes with the ID in the first four. Zeroing the rest makes bookmarks of one
  // record equal byte for byte.
  std::memset(data, 0, 8);
  std::memcpy(data, buffer + FRecInfoSize, 4);
}

void TEasyDataset::SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) {
  if (!buffer) throw Exception("Error in TEasyDataSet.SetBookmarkData - 0 pointer to Buffer.");
  if (data) std::memcpy(buffer + FRecInfoSize, data, 4);
}

TBookmarkFlag TEasyDataset::GetBookmarkFlag(TRecordBuffer buffer) {
  if (!buffer) throw Exception("Error in TEasyDataSet.GetBookmarkFlag - 0 pointer Buffer");
  return static_cast<TBookmarkFlag>(buffer[FRecInfoSize + 4]);
}

void TEasyDataset::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  if (!buffer) throw Exception("Error in TEasyDataSet.SetBookmarkFlag - 0 pointer Buffer");
  buffer[FRecInfoSize + 4] = flag;
}

void TEasyDataset::InternalGotoBookmark(const uint8_t* bookmark) {
  if (!bookmark) throw Exception("Error in TEasyDataSet.InternalGoToBookmark - 0 pointer Bookmark");
  TSessionLock lock(LockingSession());
  uint32_t id;
  std::memcpy(&id, bookmark, 4);
  SetPositionToID(id, true);
  // Keeps the position off the end. A missing record has already given -1, which stays.
  tablePosition = std::min(tablePosition, VisibleCount() - 1);
}

bool TEasyDataset::BookmarkValid(const TBookmark& bookmark) {
  if (!isTableOpened || bookmark.size() < 4) return false;
  TSessionLock lock(LockingSession());
  uint32_t id;
  std::memcpy(&id, bookmark.data(), 4);
  return GetTablePositionByID(id) >= 0;
}

int TEasyDataset::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // An empty bookmark sorts after a filled one, and two empty ones are equal.
  if (a.empty() || b.empty()) return a.empty() && b.empty() ? 0 : a.empty() ? 1 : -1;
  uint32_t idA, idB;
  std::memcpy(&idA, a.data(), 4);
  std::memcpy(&idB, b.data(), 4);
  if (idA == idB) return 0;
  TSessionLock lock(LockingSession());
  // The order is that of the visible list, not of the IDs. A record that is not found has position
  // -1 and so sorts first.
  const int64_t pa = GetTablePositionByID(idA), pb = GetTablePositionByID(idB);
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// ---------------------------------------------------------------- reading fields

TRecordBuffer TEasyDataset::SourceBuffer() {
  // A direct insert reads its own buffer whatever the dataset state is.
  if (FDirectInsert) return FTemporaryRecordBuffer.data();
  switch (State()) {
    case dsBrowse:
      // Null makes GetFieldData report every field as null when there is no record.
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue:
      return ActiveBuffer();
    case dsSetKey:
      return KeyBuffer(FKeyBuffer).Record.data();
    case dsCalcFields:
      return CalcBuffer();
    case dsFilter:
      return FilterBuffer();
    default:
      return nullptr;
  }
}

int TEasyDataset::ColumnOf(const TField& field) const {
  if (field.FieldKind == fkCalculated) return kCalculatedField;
  const int n = field.FieldNo() - 1;
  if (n < 0) return kCalculatedField;
  // A projected column can itself be -1, the record ID, which callers must tell apart from
  // kCalculatedField.
  if (FProjection) return FProjectionMap[static_cast<size_t>(n)];
  return n < static_cast<int>(DMHandle->Fields().size()) ? n : -1;
}

void TEasyDataset::ClearCalcFields(TRecordBuffer buffer) {
  // Zeroing also clears the byte in front of each value, so GetFieldData reads the fields as null
  // until they are calculated.
  if (CalcFieldsSize() > 0) std::memset(buffer + FRecInfoSize + kBookmarkAreaSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

bool TEasyDataset::GetFieldData(TField& field, void* buffer) {
  TSessionLock lock(LockingSession());
  TRecordBuffer record = SourceBuffer();
  if (!record || !isTableOpened) return false;
  const int fieldNo = ColumnOf(field);
  if (fieldNo == kCalculatedField) {
    // A calculated value has a leading byte that is zero for null, and its data starts one byte
    // later.
    const uint8_t* slot = record + FRecInfoSize + kBookmarkAreaSize + field.Offset();
    if (!slot[0]) return false;
    if (buffer) std::memcpy(buffer, slot + 1, static_cast<size_t>(field.DataSize()));
    return true;
  }
  const TRecordLayout& layout = DMHandle->Layout();
  // The record ID column is never null.
  if (fieldNo == -1) {
    if (buffer) {
      const uint32_t id = layout.RecordID(record);
      std::memcpy(buffer, &id, 4);
    }
    return true;
  }
  if (fieldNo >= static_cast<int>(DMHandle->Fields().size()))
    throw Exception("Error in TEasyDataSet.GetFieldData - FieldNo=." + std::to_string(field.FieldNo()) + " 0 pointer!");
  if (layout.IsNull(record, fieldNo)) return false;
  const TFieldHeader& header = DMHandle->Fields()[static_cast<size_t>(fieldNo)];
  const uint8_t* slot = record + layout.fieldOffsets[static_cast<size_t>(fieldNo)];
  // Dates below 1 and date-times below one day in milliseconds count as null, even though the null
  // flag is not set.
  if (header.Type == ftDate && LoadValue<int32_t>(slot) < 1) return false;
  if (header.Type == ftDateTime && LoadValue<double>(slot) < static_cast<double>(kMSecsPerDay)) return false;
  // For a BLOB the answer is only whether it has a value; nothing is copied. A null buffer
  // likewise turns the call into a null test.
  if (IsBlobType(header.Type) || !buffer) return true;
  // The smaller size keeps the copy within both the caller's field and the stored column.
  const size_t size = std::min<size_t>(static_cast<size_t>(field.DataSize()), static_cast<size_t>(header.Size));
  std::memcpy(buffer, slot, size);
  // A value cut short still ends in a terminator: with size 10, byte 9 is overwritten.
  if (header.Type == ftString) static_cast<char*>(buffer)[size - 1] = '\0';
  // Rounds down to whole two-byte characters first: size 11 becomes 10, and bytes 8 and 9 are
  // zeroed.
  if (header.Type == ftWideString && size >= 2)
    std::memset(static_cast<char*>(buffer) + (size & ~size_t{1}) - 2, 0, 2);
  return true;
}

// The BLOB values cached for editing belong to the current record: they go
// when the dataset moves or closes.
void TEasyDataset::DropBlobCaches() {
  // Only the streams go; the entries stay, because they are found by field number.
  for (TBlobCache& cache : blobFields) cache.Stream.reset();
  FBlobPosition = -2;
}
