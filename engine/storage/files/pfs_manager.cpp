// The store registry: finding, creating and releasing stores under one lock.
#include "engine/storage/files/pfs_manager.h"

#include <algorithm>

#include "engine/storage/container/huge_file.h"
#include "engine/storage/files/disk_plain_file_system.h"
#include "engine/storage/files/esfs_plain_file_system.h"
#include "engine/storage/files/memory_plain_file_system.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace {

constexpr uint32_t kContainerReadWrite = 0x22;

}  // namespace

TPFSManager::TPFSManager(TEnvironment& env) : FEnv(env) {}

// FStores is declared last, so the stores are destroyed before the mutex. FEnv is only a
// reference: the environment must outlive the registry and its stores.
TPFSManager::~TPFSManager() = default;

TPFSManager& TPFSManager::Instance() {
  // Built on the first call, with the system environment as the default argument; the language
  // makes this first construction thread-safe.
  static TPFSManager manager;
  return manager;
}

// Both mode and name must match, so one name can stand for a disk store and a memory store at
// once. The registry keeps ownership: the pointer is valid until the store is unregistered or the
// registry goes, and the lock does not protect it after the return.
TAbstractPlainFileSystem* TPFSManager::FindPFS(const std::string& databaseName, TaaFileStoreMode storeMode) {
  std::lock_guard lock(FSection);
  for (const auto& store : FStores)
    if (store->StoreMode() == storeMode && AnsiSameText(store->Name(), databaseName)) return store.get();
  return nullptr;
}

TAbstractPlainFileSystem* TPFSManager::GetPFSHandle(const std::string& databaseName, const std::string& password,
                                                    TDatabaseFileMode fileMode, bool inMemory, bool& readOnly,
                                                    TaaFileStoreMode storeMode) {
  // FindPFS takes the same lock again, which works because FSection is recursive. Holding it from
  // the search to the push_back keeps two threads from registering the same store twice.
  std::lock_guard lock(FSection);
  if (TAbstractPlainFileSystem* store = FindPFS(databaseName, storeMode)) {
    // For a container already open, the caller's readOnly is overwritten with the state it was
    // opened in.
    if (storeMode == fsmESFS) readOnly = store->ReadOnly();
    return store;
  }
  // NewStore runs before the list is touched, so when it throws nothing is registered.
  FStores.push_back(NewStore(databaseName, password, fileMode, inMemory, readOnly, storeMode));
  return FStores.back().get();
}

std::unique_ptr<TAbstractPlainFileSystem> TPFSManager::NewStore(const std::string& databaseName,
                                                                const std::string& password,
                                                                TDatabaseFileMode fileMode, bool inMemory,
                                                                bool& readOnly, TaaFileStoreMode storeMode) {
  switch (storeMode) {
    case fsmDisk:
      return std::make_unique<TDiskPlainFileSystem>(databaseName, FEnv);
    case fsmESFS: {
      if (!FEnv.FileExists(databaseName)) throw EInOutError("File '" + databaseName + "' not found", ekMissingFile);
      // A file that cannot be written turns a read-write request into a read-only one instead of
      // failing.
      if (!readOnly) readOnly = !FEnv.FileWritable(databaseName);
      const TContainerGeometry geometry = GeometryOf(fileMode);
      auto container = std::make_unique<TESingleFileSystem>(
          databaseName, readOnly ? kOpenReadOnly : kContainerReadWrite, password, std::string_view(),
          std::string_view(), inMemory, geometry.PageSize, geometry.ExtentPageCount, -1, FEnv);
      // The container has the last word on readOnly, and it must be asked before the next line
      // moves it away.
      readOnly = container->ReadOnly();
      return std::make_unique<TESFSPlainFileSystem>(databaseName, std::move(container));
    }
    case fsmInMemory:
      return std::make_unique<TMemoryPlainFileSystem>(databaseName);
    case fsmTemporary:
      return std::make_unique<TTemporaryPlainFileSystem>(databaseName, FEnv);
    // fsmDefault ends up here too, so the caller has to settle on a real store mode first.
    default:
      throw Exception("TPFSManager.GetPFSHandle - Unsuuported file store mode.");
  }
}

// Erasing a store destroys it, and with it the file objects it owns, so pointers from GetPFSHandle
// or OpenFile must not be used afterwards. A name that is not registered is no error.
void TPFSManager::Unregister(const std::string& databaseName, TaaFileStoreMode storeMode) {
  std::lock_guard lock(FSection);
  std::erase_if(FStores, [&](const auto& store) {
    return store->StoreMode() == storeMode && AnsiSameText(store->Name(), databaseName);
  });
}

void TPFSManager::ClosePhysESFS(const std::string& databaseName) {
  Unregister(databaseName, fsmESFS);
}

void TPFSManager::CreatePhysESFS(const std::string& databaseName, const std::string& password,
                                 TDatabaseFileMode fileMode, bool inMemory) {
  std::lock_guard lock(FSection);
  // The old store must let go of the file before it is created anew. If creation then throws, the
  // name stays unregistered.
  Unregister(databaseName, fsmESFS);
  const TContainerGeometry geometry = GeometryOf(fileMode);
  auto container = std::make_unique<TESingleFileSystem>(databaseName, kOpenCreate, password, std::string_view(),
                                                        std::string_view(), inMemory, geometry.PageSize,
                                                        geometry.ExtentPageCount, -1, FEnv);
  FStores.push_back(std::make_unique<TESFSPlainFileSystem>(databaseName, std::move(container)));
}

bool TPFSManager::DeletePhysESFS(const std::string& databaseName) {
  std::lock_guard lock(FSection);
  // The registered container goes first, even when the file turns out to be missing and the result
  // is false.
  Unregister(databaseName, fsmESFS);
  if (!FEnv.FileExists(databaseName)) return false;
  return TESFSHugeFile(databaseName, -1, false, false, false, FEnv).DeleteFile();
}

bool TPFSManager::RenamePhysESFS(const std::string& databaseName, const std::string& newName, bool inMemory) {
  if (inMemory) throw Exception("TPFSManager.RenamePhysESFS - Cannot rename in-memory database.");
  std::lock_guard lock(FSection);
  Unregister(databaseName, fsmESFS);
  // A taken newName fails the rename, but by now the old container is already closed and has to be
  // opened again through GetPFSHandle.
  if (FEnv.FileExists(newName)) return false;
  // A file of one part (or none that opens as a container) is renamed as it
  // is; later parts are renamed with it and the chain rewritten.
  bool split = false;
  {
    // This object lives only inside the block, so it is gone before the file is renamed or opened
    // again below.
    TESFSHugeFile parts(databaseName, -1, false, false, true, FEnv);
    // If Open fails, split stays false and the file gets the plain rename.
    split = parts.Open(false) && parts.PartFileNames().size() > 1;
  }
  if (split) {
    TESFSHugeFile parts(databaseName, -1, false, false, false, FEnv);
    return parts.Open(false) && parts.RenameFile(newName);
  }
  return FEnv.RenameFile(databaseName, newName);
}

bool TPFSManager::CopyPhysESFS(const std::string& databaseName, const std::string& newName) {
  std::lock_guard lock(FSection);
  // Unlike deleting and renaming, copying leaves a registered store in place.
  TESFSHugeFile source(databaseName, -1, false, false, true, FEnv);
  try {
    // A failed open and an exception from either call both come back as false.
    return source.Open(false) && source.CopyFile(newName);
  } catch (const std::exception&) {
    return false;
  }
}
