// TEasyDatabase: connecting and disconnecting, property rules, and the
// operations on the database as a whole.
#include "engine/access/easy_database.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "engine/access/easy_database_handle.h"
#include "engine/access/easy_dataset.h"
#include "engine/access/easy_session.h"
#include "engine/access/password_dialog.h"
#include "engine/access/rude_vivor.h"
#include "engine/errors/etbl_exception.h"
#include "engine/storage/container/page_file_manager.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/files/esfs_plain_file_system.h"
#include "engine/storage/files/pfs_manager.h"
#include "engine/storage/table/database_repair.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace fs = std::filesystem;

namespace {

// Tells a folder path from a plain name: "C:\dados" is a path, "cadastro" is not.
bool IsPath(const std::string& name) { return name.find_first_of(":\\/") != std::string::npos; }

// The store registry of the database's session; the default one while the
// database has no session yet.
TPFSManager& RegistryOf(const TEasySession* session) {
  return session ? session->Registry() : TPFSManager::Instance();
}

}  // namespace

// Connected for the length of an operation when it was not already.
class TEasyDatabase::TTemporaryConnection {
public:
  // Uses Connect rather than Open, so no open notification is sent and a missing file is not
  // created. CreateDatabase depends on this: Open calls it for a missing file, and going back
  // through Open would recurse.
  explicit TTemporaryConnection(TEasyDatabase& database) : FDatabase(database), FWasConnected(database.Connected()) {
    if (!FWasConnected) {
      FDatabase.ResolveSession(true);
      FDatabase.Connect();
    }
  }
  ~TTemporaryConnection() {
    // A connection that was there before is left alone, and FHandle is tested because the
    // operation may already have dropped the one made here.
    if (!FWasConnected && FDatabase.FHandle) FDatabase.Disconnect();
  }
  TTemporaryConnection(const TTemporaryConnection&) = delete;
  TTemporaryConnection& operator=(const TTemporaryConnection&) = delete;

private:
  TEasyDatabase& FDatabase;
  bool FWasConnected;
};

TEasyDatabase::TEasyDatabase(const void* owner, std::string name) : FOwner(owner), FName(std::move(name)) {
  TEasySessionList& list = TEasySessionList::Instance();
  // A database whose owner also has an automatically named session starts out in that session.
  if (TEasySession* session = list.AutoNamedSessionOf(owner)) FSessionName = session->SessionName();
  list.RegisterDatabase(this);
}

TEasyDatabase::~TEasyDatabase() {
  FDestroying = true;
  try {
    Close();
  } catch (const std::exception&) {
  }
  // Close does nothing without a handle and can stop halfway on an exception, so datasets may
  // still be listed. The loop walks a copy because detaching may change the list.
  for (TEasyDataset* dataset : std::vector<TEasyDataset*>(FDataSets)) dataset->DetachFromDatabase();
  if (FSession) FSession->RemoveDatabase(this);
  TEasySessionList::Instance().UnregisterDatabase(this);
}

void TEasyDatabase::SetConnected(bool value) {
  if (value) Open();
  else Close();
}

// Binds the database to the session its name stands for, moving it out of the former one. The
// session is set before the name is checked, because ValidateName accepts any name while there is
// none. On a clash the database name is cleared and the exception goes on, but the new session
// stays bound.
void TEasyDatabase::ResolveSession(bool activate) {
  TEasySession& session = TEasySessionList::Instance().GetSession(FSessionName);
  if (&session != FSession) {
    if (FSession) FSession->RemoveDatabase(this);
    FSession = &session;
    FSession->AddDatabase(this);
    try {
      ValidateName(FDatabaseName);
    } catch (...) {
      FDatabaseName.clear();
      throw;
    }
  }
  if (activate) FSession->SetActive(true);
}

// Tries the sources in order: the handle of an open shared database with the same name, then a
// directory, then a database file, which is created when missing. A second call while open does
// nothing.
void TEasyDatabase::Open() {
  if (FHandle) return;
  if (FDatabaseName.empty() && !FTemporary) throw ETblException(1081, FName);
  ResolveSession(true);
  if (HandleShared)
    for (TEasyDatabase* other : FSession->FDatabases)
      if (other != this && other->HandleShared && other->FHandle && AnsiSameText(other->FDatabaseName, FDatabaseName)) {
        // The handle is borrowed, not made here. FAcquiredHandle records that, so Close releases
        // the reference instead of disconnecting the handle. This path returns before the open
        // notification.
        TEasyDatabaseHandle::Acquire(*other->FHandle);
        FHandle = other->FHandle;
        FAcquiredHandle = true;
        return;
      }
  TSessionLock lock(*FSession);
  // A name that is itself a path serves as the directory, unless a database file is set.
  if (IsPath(FDatabaseName) && FDatabaseFileName.empty()) FDirectory = FDatabaseName;
  TPFSManager& registry = FSession->Registry();
  if (!FDirectory.empty()) {
    if (!registry.Environment().DirectoryExists(FDirectory))
      throw Exception("TEasyDatabase.Open - Directory \"" + FDirectory + "\" doesn't exist.");
    Connect();
  } else if (!FDatabaseFileName.empty()) {
    // CreateDatabase ends its own temporary connection, so Connect is still needed after it.
    if (!FInMemory && !registry.Environment().FileExists(FDatabaseFileName)) CreateDatabase();
    if (FInMemory && !registry.FindPFS(FDatabaseFileName, fsmESFS)) CreateDatabase();
    Connect();
    if (!Encrypted()) Password.clear();
  } else {
    Connect();
  }
  if (FSession->OnDBNotify) FSession->OnDBNotify(dbOpen, this);
}

// Takes over a handle opened elsewhere. The present connection is closed first, so a null handle
// amounts to a plain Close, and a handle from another session is refused with error 1084 after
// that close.
void TEasyDatabase::SetHandle(TEasyDatabaseHandle* handle) {
  Close();
  if (!handle) return;
  ResolveSession(true);
  if (handle->SMHandle() != FSession->Handle()) throw ETblException(1084, FName);
  TEasyDatabaseHandle::Acquire(*handle);
  FHandle = handle;
  FAcquiredHandle = true;
  if (FSession->OnDBNotify) FSession->OnDBNotify(dbOpen, this);
}

void TEasyDatabase::Connect() {
  FHandle = &TEasyDatabaseHandle::Connect(*this);
  FAcquiredHandle = false;
}

void TEasyDatabase::Disconnect() {
  TEasyDatabaseHandle* handle = FHandle;
  // Cleared before the call, so code reached from the disconnect no longer finds the handle
  // through this database.
  FHandle = nullptr;
  TEasyDatabaseHandle::Disconnect(*handle, *this);
}

// The close notification goes out while the handle is still set. Datasets are detached before the
// handle goes; if one of them throws, the database stays open and FClosing is reset.
void TEasyDatabase::Close() {
  if (!FHandle) return;
  if (FSession && FSession->OnDBNotify) FSession->OnDBNotify(dbClose, this);
  FClosing = true;
  try {
    CloseDataSets();
  } catch (...) {
    FClosing = false;
    throw;
  }
  FClosing = false;
  if (FAcquiredHandle) {
    TEasyDatabaseHandle* handle = FHandle;
    FHandle = nullptr;
    FAcquiredHandle = false;
    TEasyDatabaseHandle::Release(*handle);
  } else {
    Disconnect();
  }
  FRefCount = 0;
}

void TEasyDatabase::CloseDataSets() {
  while (!FDataSets.empty()) {
    TEasyDataset* dataset = FDataSets.back();
    dataset->DetachFromDatabase();
    // Erasing here makes the loop advance even if the dataset did not take itself off the list.
    std::erase(FDataSets, dataset);
  }
}

void TEasyDatabase::AddDataSet(TEasyDataset* dataset) {
  if (std::find(FDataSets.begin(), FDataSets.end(), dataset) == FDataSets.end()) FDataSets.push_back(dataset);
}

void TEasyDatabase::RemoveDataSet(TEasyDataset* dataset) { std::erase(FDataSets, dataset); }

// Properties.

void TEasyDatabase::SetDatabaseName(const std::string& value) {
  if (value == FDatabaseName) return;
  if (Connected()) throw ETblException(1080, FName);
  // Checked before the assignment, so a refused name leaves the old one in place.
  ValidateName(value);
  FDatabaseName = value;
}

void TEasyDatabase::SetDatabaseFileName(const std::string& value) {
  if (value == FDatabaseFileName) return;
  // Unlike the database name, which is refused while connected, a new file name closes the
  // connection. A file and a directory exclude each other, hence the clearing below.
  Close();
  FDatabaseFileName = value;
  if (!value.empty()) FDirectory.clear();
}

void TEasyDatabase::SetSessionName(const std::string& value) {
  if (value == FSessionName) return;
  if (Connected()) throw ETblException(1080, FName);
  FSessionName = value;
  // Before any session is bound the name is only stored; Open looks it up later.
  if (FSession) ResolveSession(false);
}

void TEasyDatabase::SetInMemory(bool value) {
  if (value == FInMemory) return;
  if (Connected()) throw ETblException(1080, FName);
  FInMemory = value;
}

void TEasyDatabase::SetKeepConnection(bool value) {
  FKeepConnection = value;
  if (!value && FRefCount == 0) Close();
}

// A name may be used once per session, except between databases that both share their handles. An
// unused temporary database gives way and is removed from the session's list; any other holder of
// the name causes error 1082.
void TEasyDatabase::ValidateName(const std::string& name) {
  if (name.empty() || !FSession) return;
  TEasyDatabase* other = FSession->FindDatabase(name, FDatabaseFileName);
  if (!other || other == this || (other->HandleShared && HandleShared)) return;
  if (other->FTemporary && other->FRefCount == 0) {
    std::erase_if(FSession->FTemporaryDatabases, [&](const auto& owned) { return owned.get() == other; });
    return;
  }
  throw ETblException(1082, FName, {name});
}

bool TEasyDatabase::Exists() {
  // An open handle answers for itself. Otherwise an in-memory file exists only if the registry
  // knows it, a disk file is looked up on disk, and without a file name the directory or database
  // name is tested.
  if (FHandle) return FHandle->Files().GetExists();
  TPFSManager& registry = RegistryOf(FSession);
  if (!FDatabaseFileName.empty())
    return FInMemory ? registry.FindPFS(FDatabaseFileName, fsmESFS) != nullptr
                     : registry.Environment().FileExists(FDatabaseFileName);
  return registry.Environment().DirectoryExists(FDirectory.empty() ? FDatabaseName : FDirectory);
}

bool TEasyDatabase::Encrypted() {
  if (FDatabaseFileName.empty()) return false;
  // A store already open in the registry answers directly, which also covers in-memory databases.
  // Only otherwise is the disk file opened, read-only, to ask it; a missing file counts as not
  // encrypted.
  if (auto* store = dynamic_cast<TESFSPlainFileSystem*>(RegistryOf(FSession).FindPFS(FDatabaseFileName, fsmESFS)))
    return store->Container().GetEncrypted();
  TEnvironment& env = RegistryOf(FSession).Environment();
  if (!env.FileExists(FDatabaseFileName)) return false;
  try {
    TESingleFileSystem container(FDatabaseFileName, kOpenReadOnly, {}, {}, {}, false, 4096, 8, -1, env);
    return container.GetEncrypted();
  } catch (const std::exception&) {
    return true;  // a header that cannot be read without a password
  }
}

// The database as a whole.

void TEasyDatabase::CreateDatabase() {
  if (FDatabaseFileName.empty()) throw Exception("DatabaseFileName property is blank.");
  if (Connected()) throw Exception("CreateDatabase error. Database is connected.");
  TTemporaryConnection connection(*this);
  FHandle->Files().CreateDatabase();
}

void TEasyDatabase::CreateDatabase(const std::string& newDatabaseFileName) {
  SetDatabaseFileName(newDatabaseFileName);
  CreateDatabase();
}

void TEasyDatabase::DeleteDatabase() {
  if (FDatabaseFileName.empty()) throw Exception("DatabaseFileName property is blank.");
  if (Connected()) throw Exception("DeleteDatabase error. Database is connected.");
  TTemporaryConnection connection(*this);
  FHandle->Files().DeleteDatabase();
}

// FCancel keeps its value between calls, so a cancel request lasts until an operation resets it.
// The long operations therefore clear it before they start.
bool TEasyDatabase::ReportProgress(double percent, TaaProgressProcess process) {
  if (OnProgress) OnProgress(*this, percent, process, FCancel);
  return !FCancel;
}

// Opens the file's store through the registry with the current password. When that fails,
// Encrypted() picks the wording, and the kind of the first exception is kept.
TESingleFileSystem* TEasyDatabase::Container(const char* operation) {
  bool readOnly = false;
  try {
    auto& store = dynamic_cast<TESFSPlainFileSystem&>(*RegistryOf(FSession).GetPFSHandle(
        FDatabaseFileName, Password, DatabaseFileMode, FInMemory, readOnly, fsmESFS));
    return &store.Container();
  } catch (const Exception& e) {
    throw Exception(std::string("TEasyDatabase.") + operation +
                        (Encrypted() ? " - Invalid password." : " - PFSHandle = nil."),
                    e.Kind());
  }
}

bool TEasyDatabase::CompactDatabase(std::string& log) {
  log.clear();
  FCancel = false;
  if (FDatabaseFileName.empty())
    throw Exception("TEasyDatabase.CompactDatabase - DatabaseFileName property is blank.");
  if (Connected()) throw Exception("TEasyDatabase.CompactDatabase -  Database is connected.");
  ReportProgress(0, aappCompactDB);
  TTemporaryConnection connection(*this);
  // A database that is not a single file has no container to compact, which counts as success.
  if (!FHandle->IsDatabaseFile()) return true;
  if (!FHandle->DataSetList().empty())
    throw Exception("TEasyDatabase.CompactDatabase - Some datasets are connected.");
  TESingleFileSystem* container = Container("CompactDatabase");
  // The callback refers to this database, so it is taken off again on both the normal and the
  // throwing path; otherwise the container would go on reporting to an operation that has ended.
  container->OnProgress = [this](int percent, bool& cancel) {
    ReportProgress(percent, aappCompactDB);
    cancel = FCancel;
  };
  bool result = false;
  try {
    result = container->Repair(log, false);
  } catch (...) {
    container->OnProgress = nullptr;
    throw;
  }
  container->OnProgress = nullptr;
  ReportProgress(100, aappCompactDB);
  // A cancel request overrides the result of the repair call.
  if (FCancel) {
    log += "\r\nCompactDatabase cancelled. Original database file restored.";
    return false;
  }
  return result;
}

bool TEasyDatabase::RepairDatabase(std::string& log, bool deleteCorruptedFiles) {
  FCancel = false;
  if (Connected()) throw Exception("TEasyDatabase.RepairDatabase -  Database is connected.");
  TTemporaryConnection connection(*this);
  if (FHandle->IsDatabaseFile()) {
    if (!FHandle->DataSetList().empty())
      throw Exception("TEasyDatabase.RepairDatabase - Some datasets are connected.");
    // Opens the container with the database's password, or says why not.
    Container("RepairDatabase");
  }
  TDatabaseRepairOptions options;
  options.DropDamaged = deleteCorruptedFiles;
  options.OnProgress = [this](double percent, bool& cancel) {
    ReportProgress(percent, aappRepairDB);
    cancel = FCancel;
  };
  // No dialog, or one the operator declines, gives nullopt, which differs from an empty password.
  options.OnTablePassword = [](const std::string& table) -> std::optional<std::string> {
    TPassDialog* dialog = TPassDialog::Instance();
    std::string password;
    if (!dialog || !dialog->Execute("\"" + table + "\"", password)) return std::nullopt;
    return password;
  };
  // The :: selects the free function, which the member of the same name would hide.
  return ::RepairDatabase(FHandle->Files(), Password, options, log).Done;
}

// An unchanged password returns at once, before the file name is checked. Unlike CompactDatabase,
// this accepts an open database: it closes it, works over a temporary connection and opens it
// again at the end.
bool TEasyDatabase::ChangeEncryption(const std::string& newPassword) {
  if (newPassword == Password) return true;
  if (FDatabaseFileName.empty())
    throw Exception("TEasyDatabase.ChangeEncryption - DatabaseFileName property is blank.");
  const bool wasConnected = Connected();
  Close();
  FCancel = false;
  bool result = false;
  {
    // The inner block ends this connection before the password changes and the database is
    // reopened.
    TTemporaryConnection connection(*this);
    TESingleFileSystem* container = Container("ChangeEncryption");
    ReportProgress(0, aappChangeEncryptionDB);
    container->OnProgress = [this](int percent, bool& cancel) {
      ReportProgress(percent, aappChangeEncryptionDB);
      cancel = FCancel;
    };
    try {
      result = container->ChangeEncryption(newPassword, {}, {});
    } catch (...) {
      container->OnProgress = nullptr;
      throw;
    }
    container->OnProgress = nullptr;
    ReportProgress(100, aappChangeEncryptionDB);
    // The container keeps the old password's registration: let it go so
    // that the next connection opens it with the new one.
    RegistryOf(FSession).ClosePhysESFS(FDatabaseFileName);
  }
  // Only success replaces the password, so after a failure the reopening below still uses the old
  // one.
  if (result) Password = newPassword;
  if (wasConnected) Open();
  return result;
}

bool TEasyDatabase::RenameDatabase(const std::string& newDatabaseName) {
  if (FDatabaseFileName.empty()) throw Exception("DatabaseFileName property is blank.");
  if (Connected()) throw Exception("RenameDatabase error. Database is connected.");
  if (FInMemory) throw Exception("Cannot rename in-memory database. Only disk database can be renamed.");
  bool renamed = false;
  {
    TTemporaryConnection connection(*this);
    renamed = FHandle->Files().RenameDatabase(newDatabaseName);
  }
  if (renamed)
    FDatabaseFileName = (fs::path(FDatabaseFileName).parent_path() / fs::path(newDatabaseName).filename()).string();
  return renamed;
}

// Needs a connected handle, which the callers ensure with a temporary connection. It walks the
// handle's datasets, not just this object's own, and skips read-only ones, which have nothing to
// write.
void TEasyDatabase::FlushDataSets() {
  for (TEasyDataset* dataset : FHandle->DataSetList())
    if (dataset->DataManager() && !dataset->ReadOnly()) {
      dataset->DataManager()->FlushBuffers();
      dataset->DataManager()->FlushIndexesToDisk();
    }
}

bool TEasyDatabase::CopyDatabase(const std::string& newDatabaseName) {
  if (FDatabaseFileName.empty()) throw Exception("DatabaseFileName property is blank.");
  TTemporaryConnection connection(*this);
  // The database may be open here, so changes still in memory must reach the file before it is
  // copied.
  FlushDataSets();
  return !FHandle->IsDatabaseFile() || FHandle->Files().CopyDatabase(newDatabaseName);
}

void TEasyDatabase::MakeExeDatabase(const std::string& exeFileName, const std::string& exeDatabaseFileName) {
  if (FDatabaseFileName.empty()) throw Exception("DatabaseFileName property is blank.");
  TTemporaryConnection connection(*this);
  FlushDataSets();
  Container("MakeExeDatabase")->MakeSFX(exeFileName, exeDatabaseFileName);
}

bool TEasyDatabase::IsRudeVivorDatabaseFile(const std::string& fileName) {
  return TPageFileManager::IsContainerFile(fileName);
}

std::vector<std::string> TEasyDatabase::GetTablesList() {
  // The connection opened here stays open, in contrast to TableExists and DeleteTable.
  if (!Connected()) Open();
  return FHandle->Files().GetNonTempTablesList();
}

bool TEasyDatabase::TableExists(const std::string& tableName) {
  // Noted before the helper table is used, because its work may connect this database, which it
  // names by session, name and file. The block destroys the table first, so Close does not run
  // with it alive; a database that was open stays open.
  const bool wasConnected = Connected();
  bool exists = false;
  {
    TRudeVivor table;
    table.SetSessionName(FSessionName);
    table.SetDatabaseName(FDatabaseName);
    table.SetDatabaseFileName(FDatabaseFileName);
    table.SetTableName(tableName);
    exists = table.Exists();
  }
  if (!wasConnected) Close();
  return exists;
}

void TEasyDatabase::DeleteTable(const std::string& tableName) {
  // Follows the same pattern as TableExists: the earlier state is noted, the helper table goes out
  // of scope, and only then is a database that was closed before closed again.
  const bool wasConnected = Connected();
  {
    TRudeVivor table;
    table.SetSessionName(FSessionName);
    table.SetDatabaseName(FDatabaseName);
    table.SetDatabaseFileName(FDatabaseFileName);
    table.SetTableName(tableName);
    table.DeleteTable();
  }
  if (!wasConnected) Close();
}
