// Sessions: TEasySession, the named scope in which database components and
// datasets meet, and TEasySessionList, the process-wide list of sessions
// whose first member is the default session "Default". Also the
// process-wide session lock that every dataset operation holds: one
// recursive lock shared by all sessions, taken before the database-manager
// and table-manager locks whenever they nest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TEasyDatabase;
class TEasyDatabaseHandle;
class TEasyDataset;
class TEasySessionList;
class TPFSManager;

// The passwords added to an active session.
class TEasySessionManager {
public:
  std::vector<std::string> FPasswords;
};

enum TETblDatabaseEvent { dbOpen, dbClose, dbAdd, dbRemove };

class TEasySession {
public:
  using TDBNotifyEvent = std::function<void(TETblDatabaseEvent event, TEasyDatabase* database)>;
  using TPasswordEvent = std::function<void(TEasySession& sender, bool& continueOpening)>;

  // owner: the form or module holding the session (null for none); name:
  // its component name, the stem of an automatic session name.
  explicit TEasySession(const void* owner = nullptr, std::string name = {});
  // A session with a store registry of its own: its databases open their
  // files there (in the registry's environment), and whatever they left
  // open closes when the session goes.
  TEasySession(const void* owner, std::string name, std::unique_ptr<TPFSManager> registry);
  ~TEasySession();
  TEasySession(const TEasySession&) = delete;
  TEasySession& operator=(const TEasySession&) = delete;

  const void* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name);

  bool Active() const { return FHandle != nullptr; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& value);
  bool AutoSessionName() const { return FAutoSessionName; }
  void SetAutoSessionName(bool value);
  bool KeepConnections = true;
  bool IsDefault() const { return FDefault; }
  TEasySessionManager* Handle() const { return FHandle; }

  TDBNotifyEvent OnDBNotify;
  TPasswordEvent OnPassword;
  std::function<void(TEasySession&)> OnStartup;

  // A database of the session by name (and, for an empty name, file name),
  // or a temporary one opened on a dataset's behalf.
  TEasyDatabase* FindDatabase(const std::string& databaseName, const std::string& databaseFileName);
  TEasyDatabase& OpenDatabase(const std::string& databaseName, const std::string& databaseFileName,
                              const void* owner = nullptr);
  void CloseDatabase(TEasyDatabase& database);
  // Frees the temporary databases nobody uses.
  void DropConnections();
  // Sorted names of the attached databases, leaving out paths.
  std::vector<std::string> GetDatabaseNames() const;
  std::vector<std::string> GetTableNames(const std::string& databaseName, const std::string& databaseFileName);

  void LockSession();
  void UnlockSession();
  void AddPassword(const std::string& password);
  void RemovePassword(const std::string& password);
  void RemoveAllPasswords();
  // Asks OnPassword, or else the password dialog, whether to go on.
  bool GetPassword();

  // The registry the session's databases get their stores from: its own,
  // or the process-wide default one.
  TPFSManager& Registry() const { return *FRegistry; }

private:
  friend class TEasyDatabase;
  friend class TEasySessionList;
  // The default session, made by the list.
  explicit TEasySession(TEasySessionList& list);
  void AddDatabase(TEasyDatabase* database);
  void RemoveDatabase(TEasyDatabase* database);
  void UpdateAutoSessionName();

  std::unique_ptr<TPFSManager> FOwnRegistry;
  TPFSManager* FRegistry;
  const void* FOwner;
  std::string FName;
  TEasySessionManager* FHandle = nullptr;
  std::unique_ptr<TEasySessionManager> FOwnHandle;
  std::vector<TEasyDatabase*> FDatabases;
  std::vector<std::unique_ptr<TEasyDatabase>> FTemporaryDatabases;
  bool FDefault = false;
  bool FAutoSessionName = false;
  bool FUpdatingAutoSessionName = false;
  std::string FSessionName;
  int FSessionNumber = -1;
  int FLockCount = 0;
};

// Holds the session lock for a scope.
class TSessionLock {
public:
  explicit TSessionLock(TEasySession& session) : FSession(session) { FSession.LockSession(); }
  ~TSessionLock() { FSession.UnlockSession(); }
  TSessionLock(const TSessionLock&) = delete;
  TSessionLock& operator=(const TSessionLock&) = delete;

private:
  TEasySession& FSession;
};

class TEasySessionList {
public:
  static TEasySessionList& Instance();

  // An empty name gives the default session; names compare without case.
  TEasySession* FindSession(const std::string& sessionName);
  // As FindSession, raising native error 1072 for an unknown name.
  TEasySession& GetSession(const std::string& sessionName);
  // Finds or creates the session and makes it active.
  TEasySession& OpenSession(const std::string& sessionName);
  std::vector<std::string> GetSessionNames();
  int GetCount();
  TEasySession& DefaultSession() { return *FDefault; }
  TEasySession* GetCurrentSession();
  void SetCurrentSession(TEasySession& session);

  std::recursive_mutex& SessionLock() { return FSessionLock; }
  // The database-manager lock: the list of open database managers and
  // their lists of databases and datasets.
  std::recursive_mutex& DatabaseManagerLock() { return FDatabaseManagerLock; }

  // Components register here so that automatic session names reach every
  // database and dataset of the session's owner.
  void RegisterDatabase(TEasyDatabase* database);
  void UnregisterDatabase(TEasyDatabase* database);
  void RegisterDataset(TEasyDataset* dataset);
  void UnregisterDataset(TEasyDataset* dataset);
  const std::vector<TEasyDatabase*>& Databases() const { return FAllDatabases; }
  const std::vector<TEasyDataset*>& Datasets() const { return FAllDatasets; }
  // The open database handles, guarded by the database-manager lock.
  std::vector<std::unique_ptr<TEasyDatabaseHandle>>& DatabaseHandles() { return FDatabaseHandles; }
  // The session of that owner whose name is automatic, or null.
  TEasySession* AutoNamedSessionOf(const void* owner);

private:
  friend class TEasySession;
  TEasySessionList();
  ~TEasySessionList();
  int TakeSessionNumber();
  void ReleaseSessionNumber(int number);

  std::recursive_mutex FListLock;
  std::recursive_mutex FSessionLock;
  std::recursive_mutex FDatabaseManagerLock;
  std::vector<TEasySession*> FSessions;
  std::vector<std::unique_ptr<TEasyDatabaseHandle>> FDatabaseHandles;
  std::vector<bool> FSessionNumbers;
  std::vector<TEasyDatabase*> FAllDatabases;
  std::vector<TEasyDataset*> FAllDatasets;
  TEasySession* FDefault = nullptr;
  TEasySessionManager* FCurrent = nullptr;
  TEasySessionManager FDefaultManager;
};
