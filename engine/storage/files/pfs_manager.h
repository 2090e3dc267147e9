// TPFSManager: a registry of stores. Each database file's container,
// directory, memory store and temporary store is opened once and shared by
// every database and table that uses the registry. A session owns one; the
// default registry (Instance) serves the default session and the code that
// has none. A registry's stores reach their files through its environment,
// and close when it goes.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/storage/files/file_store_mode.h"
#include "engine/storage/files/plain_file_system.h"
#include "engine/storage/container/single_file_system.h"
#include "platform/sys/environment.h"

class TPFSManager {
public:
  explicit TPFSManager(TEnvironment& env = SystemEnvironment());
  ~TPFSManager();
  TPFSManager(const TPFSManager&) = delete;
  TPFSManager& operator=(const TPFSManager&) = delete;

  // The process-wide default registry, over the operating system.
  static TPFSManager& Instance();
  TEnvironment& Environment() const { return FEnv; }

  // The registered store of that name (case ignored) and mode, or null.
  TAbstractPlainFileSystem* FindPFS(const std::string& databaseName, TaaFileStoreMode storeMode);
  // The registered store, or a new one registered now; raises the cause when
  // it cannot be had (a missing file, a wrong password, a damaged container:
  // see Exception::Kind). For a database file, readOnly comes back true when
  // its container is read-only.
  TAbstractPlainFileSystem* GetPFSHandle(const std::string& databaseName, const std::string& password,
                                         TDatabaseFileMode fileMode, bool inMemory, bool& readOnly,
                                         TaaFileStoreMode storeMode);
  // Unregisters and frees the database file's container.
  void ClosePhysESFS(const std::string& databaseName);
  // A new database file (an in-memory one stays registered); raises the
  // container's failure.
  void CreatePhysESFS(const std::string& databaseName, const std::string& password, TDatabaseFileMode fileMode,
                      bool inMemory);
  // The whole database file, every part of its chain: deleting, renaming
  // (the chain rewritten to the new part names) and copying (into a new
  // chain of the same part size). False when the file cannot be had so.
  bool DeletePhysESFS(const std::string& databaseName);
  bool RenamePhysESFS(const std::string& databaseName, const std::string& newName, bool inMemory);
  bool CopyPhysESFS(const std::string& databaseName, const std::string& newName);

  void LockSection() { FSection.lock(); }
  void UnlockSection() { FSection.unlock(); }

private:
  std::unique_ptr<TAbstractPlainFileSystem> NewStore(const std::string& databaseName, const std::string& password,
                                                     TDatabaseFileMode fileMode, bool inMemory, bool& readOnly,
                                                     TaaFileStoreMode storeMode);
  void Unregister(const std::string& databaseName, TaaFileStoreMode storeMode);

  TEnvironment& FEnv;
  std::recursive_mutex FSection;
  std::vector<std::unique_ptr<TAbstractPlainFileSystem>> FStores;
};
