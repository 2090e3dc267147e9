// The open database handles of the process and their lists of databases
// and datasets.
#include "engine/access/easy_database_handle.h"

#include <algorithm>
#include <mutex>

#include "engine/access/easy_database.h"
#include "engine/access/easy_dataset.h"
#include "engine/access/easy_session.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace {

// Keeps the process's open databases as shared handles, so that components with the same registry
// and key work through one file manager. A component enters through Connect, which finds or
// creates a handle and opens the container when the first component arrives; datasets and acquired
// references are further users. Leaving in any of these ways ends in CheckToDestroy, which frees
// the handle once no user of the three kinds remains. The list and the counts change under the
// database-manager lock, which the private helpers expect their caller to hold.
std::vector<std::unique_ptr<TEasyDatabaseHandle>>& OpenHandles() {
  return TEasySessionList::Instance().DatabaseHandles();
}

// The key of a database component: its directory, else its file name, or
// "MEMORY" for a database of that name.
std::string KeyOf(const TEasyDatabase& database) {
  // A directory wins over a file name, and the name "MEMORY" counts only while no file name is
  // set. "memory" gives the key "MEMORY", since case is ignored.
  if (!database.Directory().empty()) return database.Directory();
  if (AnsiSameText(database.DatabaseName(), "MEMORY") && database.DatabaseFileName().empty()) return "MEMORY";
  return database.DatabaseFileName();
}

// Opens the database file's container. Its failure keeps the component's own
// message and carries the cause's kind (a wrong password, a damaged file, a
// file in use), for callers that act on it.
void OpenContainer(TEasyDatabaseManager& files) {
  try {
    files.OpenESFSFile();
  } catch (const Exception& e) {
    throw Exception("TEasyDatabase.Open - Invalid password or corrupted database file.", e.Kind());
  }
}

}  // namespace

// bDatabaseFile is worked out from FDatabaseName, not from key, which has been moved from by then.
// This relies on FDatabaseName and FRegistry being declared before it.
TEasyDatabaseHandle::TEasyDatabaseHandle(std::string key, TEasySessionManager* sessionManager,
                                         TPFSManager& registry)
    : FDatabaseName(std::move(key)),
      FRegistry(registry),
      bDatabaseFile(TEasyDatabaseManager::DefaultStoreModeOf(FDatabaseName, registry.Environment()) == fsmESFS),
      FSMHandle(sessionManager) {}

TEasyDatabaseHandle& TEasyDatabaseHandle::Connect(TEasyDatabase& database) {
  std::lock_guard lock(TEasySessionList::Instance().DatabaseManagerLock());
  const std::string key = KeyOf(database);
  // Components share a handle only within one registry: another registry's
  // database of the same name is another database (its files may be in
  // another environment altogether).
  TPFSManager& registry = database.Session()->Registry();
  auto& handles = OpenHandles();
  TEasyDatabaseHandle* handle = nullptr;
  // The newest handle is tried first. It matches by its own key or by the name of a component
  // connected to it.
  for (auto it = handles.rbegin(); it != handles.rend() && !handle; ++it)
    if (&(*it)->FRegistry == &registry && (AnsiSameText((*it)->FDatabaseName, key) || (*it)->HasDatabaseName(key)))
      handle = it->get();
  if (!handle) {
    handles.push_back(
        std::unique_ptr<TEasyDatabaseHandle>(new TEasyDatabaseHandle(key, database.Session()->Handle(), registry)));
    handle = handles.back().get();
  }
  try {
    handle->ConnectDatabase(database);
  } catch (...) {
    // A handle made just now has no users and is freed here; one that others use stays.
    CheckToDestroy(*handle);
    throw;
  }
  return *handle;
}

void TEasyDatabaseHandle::ConnectDatabase(TEasyDatabase& database) {
  // The first component fixes the read-only and in-memory modes. FFiles may already exist, because
  // datasets or references can keep a handle alive without components.
  if (FDatabaseList.empty()) {
    FReadOnly = database.ReadOnly();
    FInMemory = database.InMemory();
    if (!FFiles)
      FFiles = std::make_unique<TEasyDatabaseManager>(FDatabaseName, database.Password, database.DatabaseFileMode,
                                                      FInMemory, FReadOnly, FRegistry);
    FDatabaseList.push_back(&database);
    try {
      // A database file that does not exist yet is connected without opening, so that it can still
      // be created.
      if (bDatabaseFile && !FInMemory && FFiles->GetExists()) OpenContainer(*FFiles);
    } catch (...) {
      // Left in the list, the failed component would count as a user and keep CheckToDestroy from
      // freeing the handle.
      std::erase(FDatabaseList, &database);
      throw;
    }
    FReadOnly = FReadOnly || FFiles->ReadOnly();
    database.FReadOnly = database.FReadOnly || FReadOnly;
    return;
  }
  if (std::find(FDatabaseList.begin(), FDatabaseList.end(), &database) != FDatabaseList.end()) return;
  if (FReadOnly) database.FReadOnly = true;
  if (database.InMemory() != FInMemory)
    throw Exception(
        "TEasyDatabaseManager.ConnectDatabase - database is already open with other in-memory mode value.");
  FDatabaseList.push_back(&database);
}

void TEasyDatabaseHandle::Disconnect(TEasyDatabaseHandle& handle, TEasyDatabase& database) {
  std::lock_guard lock(TEasySessionList::Instance().DatabaseManagerLock());
  handle.DisconnectDatabase(database);
  CheckToDestroy(handle);
}

void TEasyDatabaseHandle::DisconnectDatabase(TEasyDatabase& database) {
  // Closing a dataset can change FDataSetList, so the loop runs over a copy. The component is
  // still listed meanwhile, which keeps the handle alive if the last dataset leaves through
  // DisconnectDataset.
  for (TEasyDataset* dataset : std::vector<TEasyDataset*>(FDataSetList))
    if (dataset->Database() == &database && dataset->Active()) dataset->Close();
  std::erase(FDatabaseList, &database);
}

void TEasyDatabaseHandle::Acquire(TEasyDatabaseHandle& handle) {
  std::lock_guard lock(TEasySessionList::Instance().DatabaseManagerLock());
  ++handle.FAcquiredCount;
}

void TEasyDatabaseHandle::Release(TEasyDatabaseHandle& handle) {
  std::lock_guard lock(TEasySessionList::Instance().DatabaseManagerLock());
  --handle.FAcquiredCount;
  CheckToDestroy(handle);
}

void TEasyDatabaseHandle::CheckToDestroy(TEasyDatabaseHandle& handle) {
  if (!handle.FDatabaseList.empty() || !handle.FDataSetList.empty() || handle.FAcquiredCount > 0) return;
  if (handle.FFiles && handle.bDatabaseFile && !handle.FInMemory) handle.FFiles->CloseESFSFile();
  // This destroys the handle, so callers must not use their reference after CheckToDestroy.
  std::erase_if(OpenHandles(), [&](const auto& open) { return open.get() == &handle; });
}

void TEasyDatabaseHandle::ConnectDataset(TEasyDataset& dataset) {
  std::lock_guard lock(TEasySessionList::Instance().DatabaseManagerLock());
  if (std::find(FDataSetList.begin(), FDataSetList.end(), &dataset) == FDataSetList.end())
    FDataSetList.push_back(&dataset);
}

void TEasyDatabaseHandle::DisconnectDataset(TEasyDataset& dataset) {
  std::lock_guard lock(TEasySessionList::Instance().DatabaseManagerLock());
  std::erase(FDataSetList, &dataset);
  // The object may be gone after this call, so it has to stay the last use of it.
  CheckToDestroy(*this);
}

bool TEasyDatabaseHandle::HasDatabaseName(const std::string& name) const {
  if (name.empty()) return false;
  return std::any_of(FDatabaseList.begin(), FDatabaseList.end(),
                     [&](const TEasyDatabase* database) { return AnsiSameText(database->DatabaseName(), name); });
}
