// The file operations of a database and the registry of its tables' data
// managers.
#include "engine/storage/table/easy_database_manager.h"

#include <filesystem>

#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/files/esfs_plain_file_system.h"
#include "engine/storage/files/pfs_manager.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace fs = std::filesystem;

// Settles once, on construction, which kind of store a database name stands for, and then serves
// the tables' file requests through it: the requested mode is resolved against that default, the
// registry hands out the store, and the store does the work. Opening the database file can turn
// FReadOnly on, which later writes respect. Operations on the database file as a whole go to the
// registry, several of them only after checking that no data manager is alive. Those managers are
// held weakly in a map under FTablesSection, so a table's users share one without the map keeping
// it open.
TEasyDatabaseManager::TEasyDatabaseManager(std::string databaseName, std::string password,
                                           TDatabaseFileMode fileMode, bool inMemory, bool readOnly,
                                           TPFSManager& registry)
    : FRegistry(registry),
      FDatabaseName(std::move(databaseName)),
      FPassword(std::move(password)),
      FFileMode(fileMode),
      FInMemory(inMemory),
      FReadOnly(readOnly),
      FDefaultStoreMode(DefaultStoreModeOf(FDatabaseName, registry.Environment())) {}

TEasyDatabaseManager::~TEasyDatabaseManager() = default;

// The name is tested before the disk, so "Memory" gives fsmInMemory even beside a folder of that
// name. A path that is not an existing directory counts as a database file, whether or not the
// file exists yet.
TaaFileStoreMode TEasyDatabaseManager::DefaultStoreModeOf(const std::string& databaseName, TEnvironment& env) {
  if (AnsiUpperCase(databaseName) == "MEMORY") return fsmInMemory;
  return env.DirectoryExists(databaseName) ? fsmDisk : fsmESFS;
}

// Never returns fsmDefault, as the default mode is always one of the three concrete ones. With
// FInMemory set, fsmInMemory becomes fsmESFS for a database file but stays fsmInMemory for a
// folder.
TaaFileStoreMode TEasyDatabaseManager::ResolveStoreMode(TaaFileStoreMode storeMode) const {
  if (storeMode == fsmDefault) return FDefaultStoreMode;
  // An in-memory database file keeps its in-memory tables itself.
  if (storeMode == fsmInMemory && FInMemory && FDefaultStoreMode == fsmESFS) return fsmESFS;
  return storeMode;
}

TAbstractPlainFileSystem* TEasyDatabaseManager::OpenStore(TaaFileStoreMode storeMode) {
  bool readOnly = FReadOnly;
  TAbstractPlainFileSystem* store =
      FRegistry.GetPFSHandle(FDatabaseName, FPassword, FFileMode, FInMemory, readOnly, storeMode);
  // Only the database file's answer is kept, and it can only turn the flag on: a caller who asked
  // for read-only stays read-only.
  if (storeMode == fsmESFS) FReadOnly = FReadOnly || readOnly;
  return store;
}

TAbstractPlainFileSystem* TEasyDatabaseManager::GetStore(TaaFileStoreMode storeMode) {
  try {
    return OpenStore(storeMode);
  } catch (const std::exception&) {
    return nullptr;
  }
}

TAbstractFile* TEasyDatabaseManager::OpenFile(const std::string& fileName, TaaFileStoreMode storeMode, bool readOnly,
                                              bool exclusive, bool create) {
  storeMode = ResolveStoreMode(storeMode);
  // The store is fetched before FReadOnly is tested below, because opening the database file may
  // be what sets it.
  TAbstractPlainFileSystem* store = GetStore(storeMode);
  // Memory and temporary files never touch the database: a read-only
  // database still has them.
  const bool persistent = storeMode == fsmDisk || storeMode == fsmESFS;
  if (!store || (create && FReadOnly && persistent)) return nullptr;
  // A table opened in memory starts as a copy of its stored files.
  if (storeMode == fsmInMemory && !create && !store->FileExists(fileName) && FDefaultStoreMode != fsmInMemory) {
    TAbstractPlainFileSystem* source = GetStore(FDefaultStoreMode);
    // A file that is already open in the default store is not copied; the request then falls
    // through to the plain open at the end.
    if (source && source->FileExists(fileName) && !source->GetOpenFile(fileName)) {
      TAbstractFile* from = source->OpenFile(fileName, false, true, false);
      TAbstractFile* to = store->OpenFile(fileName, true, false, false);
      try {
        to->CopyFrom(*from, 0);
      } catch (...) {
        // Both handles belong to this method until it returns, so they are given back before the
        // error goes on.
        source->CloseFile(from);
        store->CloseFile(to);
        throw;
      }
      source->CloseFile(from);
      to->SetPosition(0);
      return to;
    }
  }
  // A create that gets this far in a read-only database is for a memory or temporary file, so
  // FReadOnly must not make it read-only.
  return store->OpenFile(fileName, create, readOnly || (FReadOnly && !create), exclusive);
}

void TEasyDatabaseManager::CloseFile(TAbstractFile* file) {
  // The file knows its own store, so no mode is needed here, and null is ignored.
  if (file) file->PFSHandle()->CloseFile(file);
}

// The recursion goes one level at most: the second call resolves to the default mode, which is
// then not fsmInMemory.
bool TEasyDatabaseManager::aaFileExists(const std::string& fileName, TaaFileStoreMode storeMode) {
  storeMode = ResolveStoreMode(storeMode);
  TAbstractPlainFileSystem* store = GetStore(storeMode);
  if (store && store->FileExists(fileName)) return true;
  // A memory file that opening would copy from the default store is there
  // too.
  return storeMode == fsmInMemory && FDefaultStoreMode != fsmInMemory && aaFileExists(fileName, fsmDefault);
}

bool TEasyDatabaseManager::aaDeleteFile(const std::string& fileName, TaaFileStoreMode storeMode) {
  TAbstractPlainFileSystem* store = GetStore(ResolveStoreMode(storeMode));
  return store && !FReadOnly && store->DeleteFile(fileName);
}

bool TEasyDatabaseManager::aaRenameFile(const std::string& oldName, const std::string& newName,
                                        TaaFileStoreMode storeMode) {
  TAbstractPlainFileSystem* store = GetStore(ResolveStoreMode(storeMode));
  return store && !FReadOnly && store->RenameFile(oldName, newName);
}

bool TEasyDatabaseManager::aaCopyFile(const std::string& oldName, const std::string& newName,
                                      const std::string& newDatabase, TaaFileStoreMode storeMode) {
  TAbstractPlainFileSystem* store = GetStore(ResolveStoreMode(storeMode));
  if (!store) return false;
  if (newDatabase.empty()) return !FReadOnly && aaCopyFileBetween(*store, oldName, *store, newName);
  // A short-lived manager resolves the target name, with this database's password and file mode.
  // It shares the registry, so a target that is already open there can be found.
  TEasyDatabaseManager other(newDatabase, FPassword, FFileMode, false, false, FRegistry);
  TAbstractPlainFileSystem* target = other.GetStore(other.FDefaultStoreMode);
  // The target's read-only flag is read after its store was fetched, which may have set it. The
  // source database may be read-only, as it is only read.
  return target && !other.FReadOnly && aaCopyFileBetween(*store, oldName, *target, newName);
}

// A file that is open already is copied through its open handle, which keeps
// its position.
bool TEasyDatabaseManager::aaCopyFileBetween(TAbstractPlainFileSystem& from, const std::string& oldName,
                                             TAbstractPlainFileSystem& to, const std::string& newName) {
  TAbstractFile* source = from.GetOpenFile(oldName);
  // Only a handle opened here is closed at the end; one found open belongs to someone else.
  const bool openedHere = source == nullptr;
  TAbstractFile* copy = nullptr;
  bool copied = false;
  try {
    if (openedHere) source = from.OpenFile(oldName, false, true, false);
    const int64_t position = source->GetPosition();
    copy = to.OpenFile(newName, true, false, false);
    copy->CopyFrom(*source, 0);
    source->SetPosition(position);
    copied = true;
  } catch (const std::exception&) {
    copied = false;
  }
  if (copy) to.CloseFile(copy);
  // The source is still null when opening it raised.
  if (openedHere && source) from.CloseFile(source);
  return copied;
}

bool TEasyDatabaseManager::SaveFile(const std::string& fileName) {
  TAbstractPlainFileSystem* memory = GetStore(ResolveStoreMode(fsmInMemory));
  TAbstractPlainFileSystem* target = GetStore(FDefaultStoreMode);
  // Both modes can resolve to the same store, also for a "MEMORY" database; copying a file onto
  // itself must not be tried.
  if (memory && memory == target) return true;  // an in-memory database file keeps its own
  if (!memory || !target || FReadOnly) return false;
  if (!memory->FileExists(fileName)) return true;  // nothing was taken into memory
  return aaCopyFileBetween(*memory, fileName, *target, fileName);
}

bool TEasyDatabaseManager::DiscardMemoryFile(const std::string& fileName) {
  TAbstractPlainFileSystem* memory = GetStore(ResolveStoreMode(fsmInMemory));
  // Where both stores are the same, the memory file is the only copy, and deleting it would lose
  // the table.
  if (!memory || memory == GetStore(FDefaultStoreMode) || !memory->FileExists(fileName)) return true;
  return memory->DeleteFile(fileName);
}

// Counts managers that someone still holds, whether or not their table is open; expired entries
// stay in the map and are skipped. The mutex is not re-entrant, so callers must not hold
// FTablesSection.
void TEasyDatabaseManager::CheckNoTablesInUse(const char* operation) {
  std::lock_guard lock(FTablesSection);
  for (const auto& [name, manager] : FDataManagers)
    if (!manager.expired())
      throw Exception(std::string("TEasyDatabaseManager.") + operation + " - Some datasets are connected.");
}

void TEasyDatabaseManager::CreateDatabase() {
  CheckNoTablesInUse("CreateDatabase");
  if (FDefaultStoreMode != fsmESFS) return;
  const fs::path directory = fs::path(FDatabaseName).parent_path();
  // A bare file name has an empty parent path and means the current directory, so it skips this
  // check.
  if (!directory.empty() && !Environment().DirectoryExists(directory.string()))
    throw Exception("TEasyDatabaseManager.CreateDatabase - Cannot create database file \"" + FDatabaseName +
                    "\" as the directory \"" + directory.string() + "\" does not exist");
  FRegistry.ClosePhysESFS(FDatabaseName);
  try {
    FRegistry.CreatePhysESFS(FDatabaseName, FPassword, FFileMode, FInMemory);
  } catch (const std::exception& e) {
    // The message callers know, with the kind of the cause (a full disk, a
    // read-only folder) for them to act on.
    const auto* cause = dynamic_cast<const Exception*>(&e);
    throw Exception("TEasyDatabaseManager.CreateDatabase - Cannot create database file \"" + FDatabaseName + "\"",
                    cause ? cause->Kind() : ekOther);
  }
  // Cleared only after success, so a failed creation leaves the flag as it was.
  FReadOnly = false;
  if (!FInMemory) FRegistry.ClosePhysESFS(FDatabaseName);
}

bool TEasyDatabaseManager::DeleteDatabase() {
  CheckNoTablesInUse("DeleteDatabase");
  return FDefaultStoreMode == fsmESFS && FRegistry.DeletePhysESFS(FDatabaseName);
}

bool TEasyDatabaseManager::RenameDatabase(const std::string& newName) {
  CheckNoTablesInUse("RenameDatabase");
  if (FDefaultStoreMode != fsmESFS || !FRegistry.RenamePhysESFS(FDatabaseName, newName, FInMemory))
    return false;
  // Changed only once the registry has renamed the file, since later lookups go by this name.
  FDatabaseName = newName;
  return true;
}

bool TEasyDatabaseManager::CopyDatabase(const std::string& newName) {
  return FDefaultStoreMode == fsmESFS && FRegistry.CopyPhysESFS(FDatabaseName, newName);
}

void TEasyDatabaseManager::OpenESFSFile() {
  // Uses OpenStore, not GetStore, so that the cause of a failure reaches the caller.
  if (FDefaultStoreMode == fsmESFS) OpenStore(fsmESFS);
}

void TEasyDatabaseManager::CloseESFSFile() {
  if (FDefaultStoreMode != fsmESFS || FInMemory) return;
  CheckNoTablesInUse("CloseESFSFile");
  FRegistry.ClosePhysESFS(FDatabaseName);
}

bool TEasyDatabaseManager::GetExists() {
  switch (FDefaultStoreMode) {
    case fsmESFS:
      // The registry is asked too, because a database held in memory need not have a file on disk.
      return Environment().FileExists(FDatabaseName) || FRegistry.FindPFS(FDatabaseName, fsmESFS);
    case fsmDisk:
      return Environment().DirectoryExists(FDatabaseName);
    default:
      return true;
  }
}

// With no container open only the flag changes, and the next OpenStore passes it on. The flag is
// set last, so it keeps its old value if moving the container raises.
void TEasyDatabaseManager::SetInMemory(bool inMemory) {
  if (FDefaultStoreMode == fsmESFS)
    if (auto* store = dynamic_cast<TESFSPlainFileSystem*>(FRegistry.FindPFS(FDatabaseName, fsmESFS)))
      store->Container().SetInMemory(inMemory);
  FInMemory = inMemory;
}

std::vector<std::string> TEasyDatabaseManager::GetNonTempTablesList() {
  TAbstractPlainFileSystem* store = GetStore(FDefaultStoreMode);
  return store ? store->GetFilesListByExt(".dat") : std::vector<std::string>();
}

// The lower-case key makes "Orders" and "orders" one table, and the manager keeps the spelling of
// the first request. The lock spans lookup and creation, so two threads cannot each make a
// manager. Each manager refers back to this object, which must outlive it.
std::shared_ptr<TEasyDataManager> TEasyDatabaseManager::GetDataManager(const std::string& tableName) {
  std::lock_guard lock(FTablesSection);
  std::weak_ptr<TEasyDataManager>& slot = FDataManagers[AnsiLowerCase(tableName)];
  // Taking the strong reference in one step keeps the manager from dying between a test and its
  // use.
  std::shared_ptr<TEasyDataManager> manager = slot.lock();
  if (!manager) {
    manager = std::make_shared<TEasyDataManager>(tableName, *this);
    slot = manager;
  }
  return manager;
}
