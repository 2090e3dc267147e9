// TEasyDatabaseManager: one database as the table layer sees it. It resolves
// store modes to stores through the registry, opens, closes, copies, renames
// and deletes the tables' files, works on the database file as a whole, and
// keeps the data managers of the database's open tables so that every user of
// a table shares one.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/storage/files/abstract_file.h"
#include "engine/storage/files/file_store_mode.h"
#include "engine/storage/files/pfs_manager.h"
#include "engine/storage/files/plain_file_system.h"
#include "engine/storage/container/single_file_system.h"

class TEasyDataManager;

class TEasyDatabaseManager {
public:
  // databaseName: "MEMORY" (any case) for a database in memory, an existing
  // directory for plain files, otherwise a database file. inMemory keeps a
  // database file's container in memory. The stores come from registry.
  explicit TEasyDatabaseManager(std::string databaseName, std::string password = {},
                                TDatabaseFileMode fileMode = dfmNormal, bool inMemory = false,
                                bool readOnly = false, TPFSManager& registry = TPFSManager::Instance());
  ~TEasyDatabaseManager();
  TEasyDatabaseManager(const TEasyDatabaseManager&) = delete;
  TEasyDatabaseManager& operator=(const TEasyDatabaseManager&) = delete;

  // The store a database name stands for, in env: memory, a folder or a
  // database file.
  static TaaFileStoreMode DefaultStoreModeOf(const std::string& databaseName, TEnvironment& env);

  const std::string& DatabaseName() const { return FDatabaseName; }
  TPFSManager& Registry() const { return FRegistry; }
  // What the database's files, clock and memory come from.
  TEnvironment& Environment() const { return FRegistry.Environment(); }
  TaaFileStoreMode DefaultStoreMode() const { return FDefaultStoreMode; }
  bool ReadOnly() const { return FReadOnly; }
  bool InMemory() const { return FInMemory; }

  // Opens a file of the store; null when the store cannot be had (or a file
  // is to be created in a read-only database's directory or file), raising
  // when the file cannot be opened.
  TAbstractFile* OpenFile(const std::string& fileName, TaaFileStoreMode storeMode, bool readOnly, bool exclusive,
                          bool create);
  void CloseFile(TAbstractFile* file);
  // For the memory store, a file of the default store counts: opening it in
  // memory starts from a copy.
  bool aaFileExists(const std::string& fileName, TaaFileStoreMode storeMode);
  bool aaDeleteFile(const std::string& fileName, TaaFileStoreMode storeMode);
  bool aaRenameFile(const std::string& oldName, const std::string& newName, TaaFileStoreMode storeMode);
  // Copies a file, into another database when newDatabase is not empty.
  bool aaCopyFile(const std::string& oldName, const std::string& newName, const std::string& newDatabase,
                  TaaFileStoreMode storeMode);

  // Copies a file of the memory store back to the default store; true too
  // when memory holds no such file.
  bool SaveFile(const std::string& fileName);
  // Drops a file's copy in the memory store, leaving the default store's
  // file; nothing to drop when the memory store is the database's own.
  bool DiscardMemoryFile(const std::string& fileName);

  // The database file as a whole; creating, deleting and renaming are
  // refused while tables are in use.
  void CreateDatabase();
  bool DeleteDatabase();
  bool RenameDatabase(const std::string& newName);
  bool CopyDatabase(const std::string& newName);
  // Opens or releases the database file's container; opening raises the
  // cause when it cannot (see Exception::Kind).
  void OpenESFSFile();
  void CloseESFSFile();
  bool GetExists();
  // Moves the database file's container into memory or back to disk.
  void SetInMemory(bool inMemory);
  // Names of the tables: the ".dat" files of the default store.
  std::vector<std::string> GetNonTempTablesList();

  // The data manager of a table, shared while anyone holds it.
  std::shared_ptr<TEasyDataManager> GetDataManager(const std::string& tableName);

private:
  TaaFileStoreMode ResolveStoreMode(TaaFileStoreMode storeMode) const;
  // The store of a mode; raises the cause when it cannot be had.
  TAbstractPlainFileSystem* OpenStore(TaaFileStoreMode storeMode);
  // The same for the questions that answer "no" without a store (does a file
  // exist, which tables are there): null when it cannot be had.
  TAbstractPlainFileSystem* GetStore(TaaFileStoreMode storeMode);
  void CheckNoTablesInUse(const char* operation);
  static bool aaCopyFileBetween(TAbstractPlainFileSystem& from, const std::string& oldName,
                                TAbstractPlainFileSystem& to, const std::string& newName);

  TPFSManager& FRegistry;
  std::string FDatabaseName;
  std::string FPassword;
  TDatabaseFileMode FFileMode;
  bool FInMemory;
  bool FReadOnly;
  TaaFileStoreMode FDefaultStoreMode;
  bool FESFSOpen = false;
  std::mutex FTablesSection;
  std::map<std::string, std::weak_ptr<TEasyDataManager>> FDataManagers;
};
