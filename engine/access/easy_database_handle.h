// TEasyDatabaseHandle: one open database of the process, shared by every
// database component and dataset that works on it (the database manager of
// the components). It holds the table layer's TEasyDatabaseManager for the
// database's key (a database file, a directory or "MEMORY") and the lists of
// the components and datasets connected to it, and frees itself when the
// last of them has left. The list of open handles is guarded by the
// database-manager lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/table/easy_database_manager.h"

class TEasyDatabase;
class TEasyDataset;
class TEasySessionManager;

class TEasyDatabaseHandle {
public:
  // The open handle for the database's key, or a new one.
  static TEasyDatabaseHandle& Connect(TEasyDatabase& database);
  // Leaves the handle, closing the database's active datasets; the handle
  // goes when nobody is left.
  static void Disconnect(TEasyDatabaseHandle& handle, TEasyDatabase& database);
  // A database component that took this handle from another (a shared
  // handle, or one handed to it) holds a reference: the handle stays while
  // any is held, and releasing the last one frees a handle nobody else uses.
  static void Acquire(TEasyDatabaseHandle& handle);
  static void Release(TEasyDatabaseHandle& handle);

  TEasyDatabaseManager& Files() { return *FFiles; }
  const std::string& Key() const { return FDatabaseName; }
  bool IsDatabaseFile() const { return bDatabaseFile; }
  bool ReadOnly() const { return FReadOnly; }
  bool InMemory() const { return FInMemory; }
  TEasySessionManager* SMHandle() const { return FSMHandle; }
  const std::vector<TEasyDatabase*>& DatabaseList() const { return FDatabaseList; }
  const std::vector<TEasyDataset*>& DataSetList() const { return FDataSetList; }

  void ConnectDataset(TEasyDataset& dataset);
  void DisconnectDataset(TEasyDataset& dataset);
  // A connected database component has this name (case ignored).
  bool HasDatabaseName(const std::string& name) const;

private:
  TEasyDatabaseHandle(std::string key, TEasySessionManager* sessionManager, TPFSManager& registry);
  void ConnectDatabase(TEasyDatabase& database);
  void DisconnectDatabase(TEasyDatabase& database);
  // Frees the handle when neither databases, datasets nor references are
  // left.
  static void CheckToDestroy(TEasyDatabaseHandle& handle);

  std::string FDatabaseName;
  TPFSManager& FRegistry;  // the registry of the session that opened it
  bool bDatabaseFile;
  bool FReadOnly = false;
  bool FInMemory = false;
  TEasySessionManager* FSMHandle;
  std::unique_ptr<TEasyDatabaseManager> FFiles;
  std::vector<TEasyDatabase*> FDatabaseList;
  std::vector<TEasyDataset*> FDataSetList;
  int FAcquiredCount = 0;
};
