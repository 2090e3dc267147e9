// TRudeVivor's operations on the table as a whole. Each checks everything
// it can refuse before it changes anything.
#include "engine/access/rude_vivor.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "engine/access/easy_database.h"
#include "engine/access/easy_database_handle.h"
#include "engine/access/easy_session.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/record/table_format.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/table_repair.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace {

// The data manager takes the store of a table's files from the datasets
// connected to it. A closed dataset connects for the length of an operation
// on the whole table, so that an in-memory one creates, deletes or empties
// the table's in-memory copy and leaves the stored table alone.
class TConnectedForOperation {
public:
  // A constructor that throws from ConnectDataset leaves nothing to undo, because the destructor
  // runs only for a fully built object.
  TConnectedForOperation(std::shared_ptr<TEasyDataManager> manager, const TRudeVivor& table, bool inMemory)
      : FManager(std::move(manager)), FTable(&table) {
    FManager->ConnectDataset({FTable, inMemory, false, nullptr});
  }
  // Disconnecting can happen while another exception unwinds, and an exception leaving a
  // destructor would end the process, so a failure here is swallowed.
  ~TConnectedForOperation() {
    try {
      FManager->DisconnectDataset(FTable);
    } catch (const std::exception&) {
    }
  }
  // A copy would disconnect the same dataset a second time, so copying is ruled out.
  TConnectedForOperation(const TConnectedForOperation&) = delete;
  TConnectedForOperation& operator=(const TConnectedForOperation&) = delete;

  TEasyDataManager* operator->() const { return FManager.get(); }

private:
  // Shared ownership keeps the manager alive until the destructor has disconnected the dataset
  // from it.
  std::shared_ptr<TEasyDataManager> FManager;
  const TRudeVivor* FTable;
};

// The column types a table can store.
const TFieldType kSupportedFieldTypes[] = {ftString,   ftSmallint, ftInteger, ftWord,    ftBoolean,
                                           ftFloat,    ftCurrency, ftBCD,     ftDate,    ftTime,
                                           ftDateTime, ftBytes,    ftAutoInc, ftBlob,    ftMemo,
                                           ftGraphic,  ftFmtMemo,  ftWideString, ftLargeint};

}  // namespace

void TRudeVivor::CheckClosed(const std::string& operation) const {
  if (Active()) throw Exception("Error in TEasyDataset.Internal" + operation + " - table is opened.");
}

// Looks in the store that StoreMode picks, so an in-memory dataset asks for the memory copy and
// not for the stored file. Callers construct their TTableOperation first, so that the database is
// held when DBMHandle is used.
void TRudeVivor::CheckExists(const std::string& operation) {
  if (!DBMHandle->Files().aaFileExists(TableName() + GetTableFileExtension(), StoreMode()))
    throw Exception("Error in TEasyDataset.Internal" + operation + " - table \"" + TableName() + "\" does not exist.");
}

// The lock, the operation and the connection are declared in that order and destroyed in reverse:
// the dataset disconnects first, then the database flag is cleared, and the session lock goes
// last. The other operations on a closed table rely on the same order.
void TRudeVivor::CreateTable() {
  if (Active()) throw Exception("TEasyDataSet.InternalCreateTable - Cannot perform this operation on an open DataSet.");
  if (BLOBBlockSize < 1) throw Exception("TEasyDataSet.InternalCreateTable - BlobBlockSize must be > 0");
  // An in-memory table needs no database of its own; with neither a name nor a file it goes to the
  // database "MEMORY". This has to precede TTableOperation, which takes hold of the dataset's
  // database.
  if (FInMemory && DatabaseName().empty() && DatabaseFileName().empty()) SetDatabaseName("MEMORY");
  TSessionLock lock(LockingSession());
  TTableOperation operation(*this, dbfTableOperation);
  CheckTableNotBusy("CreateTable");
  // Only data fields count, and IndexOf skips the ones already defined, so calling CreateTable
  // again adds no duplicates.
  for (int i = 0; i < FieldCount(); ++i) {
    TField& field = Fields(i);
    if (field.FieldKind == fkData && FieldDefs().IndexOf(field.FieldName) < 0)
      FieldDefs().Add(field.FieldName, field.DataType(), field.Size(), field.Required);
  }
  TConnectedForOperation manager(TableManager(), *this, FInMemory);
  // The settings go to the manager before its CreateTable, which receives only the definitions and
  // the automatic index choice as arguments.
  manager->SetPassword(Password);
  manager->SetEncrypted(Encrypted);
  manager->SetBlobCompression(BLOBCompression);
  manager->SetBlobBlockSize(BLOBBlockSize);
  manager->CreateTable(FieldDefs().Items(), IndexDefs().Items(), FAutoIndexes);
}

// The dataset stays on the new name afterwards, so a later Open refers to the table just created.
void TRudeVivor::CreateTable(const std::string& newTableName) {
  SetTableName(newTableName);
  CreateTable();
}

void TRudeVivor::DeleteTable() {
  CheckClosed("DeleteTable");
  TSessionLock lock(LockingSession());
  TTableOperation operation(*this, dbfDeleting);
  CheckTableNotBusy("DeleteTable");
  // The temporary lives until the end of the full expression, so the dataset is connected
  // throughout DeleteTable and disconnected before the operation releases the database.
  TConnectedForOperation(TableManager(), *this, FInMemory)->DeleteTable();
}

// An open table is emptied through the manager it already uses, then refreshed because its current
// rows are gone. A closed one has to be opened in the manager for the emptying and closed again,
// while the dataset itself stays inactive.
void TRudeVivor::EmptyTable() {
  TSessionLock lock(LockingSession());
  if (Active()) {
    CheckTableNotBusy("EmptyTable");
    DataManager()->EmptyTable();
    Refresh();
    return;
  }
  TTableOperation operation(*this, dbfTableOperation);
  CheckTableNotBusy("EmptyTable");
  TConnectedForOperation manager(TableManager(), *this, FInMemory);
  if (manager->OpenTable() != otOk) throw Exception("TEasyDataset.OpenTable - table \"" + TableName() + "\" does not exist.");
  manager->EmptyTable();
  manager->CloseTable();
}

// An open dataset answers without touching the files; a closed one holds the database just long
// enough to look for the .dat file.
bool TRudeVivor::Exists() {
  if (Active()) return true;
  TSessionLock lock(LockingSession());
  TTableOperation operation(*this, dbfTableOperation);
  return DBMHandle->Files().aaFileExists(TableName() + GetTableFileExtension(), StoreMode());
}

void TRudeVivor::RenameTable(const std::string& newTableName) {
  CheckClosed("RenameTable");
  TSessionLock lock(LockingSession());
  TTableOperation operation(*this, dbfTableOperation);
  CheckTableNotBusy("RenameTable");
  CheckExists("RenameTable");
  TableManager()->RenameTable(newTableName);
  // The dataset takes the new name only after the files are renamed; if the manager throws, it
  // still refers to the existing table.
  SetTableName(newTableName);
}

void TRudeVivor::CopyTable(const std::string& newTableName, const std::string& newDatabaseName) {
  CheckClosed("CopyTable");
  TSessionLock lock(LockingSession());
  TTableOperation operation(*this, dbfTableOperation);
  CheckTableNotBusy("CopyTable");
  CheckExists("CopyTable");
  TEasySession& session = LockingSession();
  // The other database stays open while its files are written.
  TEasyDatabase* target = newDatabaseName.empty() ? nullptr : &session.OpenDatabase(newDatabaseName, "", nullptr);
  try {
    std::string targetKey;
    // An empty key means the same database. Comparing handles also catches a newDatabaseName that
    // leads back to this database, so the check below still applies: copying "Orders" to "ORDERS"
    // is refused there, but allowed into another database.
    if (target && target->Handle() != DBMHandle) targetKey = target->Handle()->Key();
    // A table copied onto itself would be emptied by the copy.
    if (targetKey.empty() && AnsiSameText(newTableName, TableName()))
      throw Exception("Error in TEasyDataset.CopyTable - " + newTableName + GetTableFileExtension() +
                      " file cannot be copied.");
    TableManager()->CopyTable(newTableName, targetKey);
  } catch (...) {
    // The target database was opened for this copy alone, so it is closed on failure as well as on
    // success.
    if (target) session.CloseDatabase(*target);
    throw;
  }
  if (target) session.CloseDatabase(*target);
}

// On a closed table this only sets the flag for the next opening. On an open one the steps depend
// on their order: save, close, discard, switch, reopen.
void TRudeVivor::SetInMemory(bool value) {
  if (value == FInMemory) return;
  if (!Active()) {
    FInMemory = value;
    return;
  }
  TSessionLock lock(LockingSession());
  TTableOperation operation(*this, dbfTableOperation);
  const bool leavingMemory = FInMemory;
  // SaveTable demands an open table in in-memory mode, so it comes before Close and before the
  // flag changes. If it throws, the table is still open in memory with its data.
  if (leavingMemory) SaveTable();
  Close();
  // The memory files are dropped only after Close, when this dataset no longer uses them, and only
  // after the save has succeeded.
  if (leavingMemory)
    for (const char* ext : kTableFileExts) DBMHandle->Files().DiscardMemoryFile(TableName() + ext);
  // StoreMode reads this flag, so it must change between Close and Open.
  FInMemory = value;
  Open();
}

void TRudeVivor::SaveTable() {
  if (!Active()) throw Exception("TEasyDataset.InternalSaveTable - table is not opened.");
  if (!FInMemory) throw Exception("TEasyDataset.InternalSaveTable - table is not in in-memory mode.");
  TSessionLock lock(LockingSession());
  DataManager()->SaveTable();
}

// Does nothing when the table is not open, so callers need not test first.
void TRudeVivor::FlushBuffers() {
  TSessionLock lock(LockingSession());
  if (IsTableOpened()) DataManager()->FlushBuffers();
}

bool TRudeVivor::RepairTable(std::string& log) {
  CheckClosed("RepairTable");
  TSessionLock lock(LockingSession());
  TTableOperation operation(*this, dbfTableOperation);
  CheckExists("RepairTable");
  CheckTableNotBusy("RepairTable");
  // The leading :: reaches the free function; without it the member of the same name would hide
  // it.
  return ::RepairTable(DBMHandle->Files(), TableName(), Password, log);
}

void TRudeVivor::AddIndex(const std::string& name, const std::string& fields, uint8_t options,
                          const std::string& descFields, const std::string& caseInsFields) {
  if (!Active()) throw Exception("Error in TEasyDataset.InternalAddIndex - table is not opened.");
  TSessionLock lock(LockingSession());
  // The case-insensitive list is passed before the descending list, the reverse of this method's
  // own parameters. Both are strings, so the compiler would not notice a swap.
  DataManager()->AddIndex(name, fields, false, caseInsFields, descFields, options);
  IndexesChanged();
}

void TRudeVivor::DeleteIndex(const std::string& name) {
  if (!Active()) throw Exception("Error in TEasyDataset.InternalDeleteIndex - table is not opened.");
  TSessionLock lock(LockingSession());
  CheckTableNotBusy("DeleteTable");
  DataManager()->DeleteIndex(name, false);
  // Reached only when the deletion succeeded; an exception skips it.
  IndexesChanged();
}

void TRudeVivor::DeleteAllIndexes() {
  if (!Active()) throw Exception("Error in TEasyDataset.InternalDeleteAllIndexes - table is not opened.");
  TSessionLock lock(LockingSession());
  CheckTableNotBusy("DeleteTable");
  DataManager()->DeleteAllIndexes();
  // The indexes are saved before IndexesChanged lets the dataset react to their removal.
  DataManager()->SaveIndexesToDisk();
  IndexesChanged();
}

// Exactly one "@" name gives false on an open table, whatever FAutoIndexes holds; two give true.
// The empty-name test guards the access to the first character.
bool TRudeVivor::AutoIndexes() {
  if (!Active()) return FAutoIndexes;
  TSessionLock lock(LockingSession());
  const std::vector<IndexHeaderType>& headers = DataManager()->IndexHeaders();
  return std::count_if(headers.begin(), headers.end(),
                       [](const IndexHeaderType& h) { return !h.indexName.empty() && h.indexName[0] == '@'; }) > 1;
}

// Works on an open or closed dataset, since the operation holds the database while the list is
// read.
std::vector<std::string> TRudeVivor::GetTableNameList() {
  TSessionLock lock(LockingSession());
  TTableOperation operation(*this, dbfTableOperation);
  return DBMHandle->Files().GetNonTempTablesList();
}

// Returns a fresh copy that the caller may change; IsFieldTypeSupported searches the same array,
// so the two agree.
std::vector<TFieldType> TRudeVivor::GetSupportedFieldTypes() {
  return {std::begin(kSupportedFieldTypes), std::end(kSupportedFieldTypes)};
}

bool TRudeVivor::IsFieldTypeSupported(TFieldType type) {
  return std::find(std::begin(kSupportedFieldTypes), std::end(kSupportedFieldTypes), type) !=
         std::end(kSupportedFieldTypes);
}
