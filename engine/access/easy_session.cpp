// Sessions and the session list: naming, activation, the session lock, and
// finding or opening databases on behalf of datasets.
#include "engine/access/easy_session.h"

#include <algorithm>

#include "engine/access/easy_database.h"
#include "engine/access/easy_database_handle.h"
#include "engine/access/easy_dataset.h"
#include "engine/errors/etbl_exception.h"
#include "engine/storage/files/pfs_manager.h"
#include "platform/text/ansi.h"

// ------------------------------------------------------------ session list

TEasySessionList& TEasySessionList::Instance() {
  // Built on the first call and destroyed at process exit; the language makes that first
  // construction thread-safe.
  static TEasySessionList list;
  return list;
}

TEasySessionList::TEasySessionList() {
  // The store registry is made first so that it outlives the sessions,
  // whose databases still close their files when the process ends.
  TPFSManager::Instance();
  // The default session is the first one ever added.
  FDefault = new TEasySession(*this);
}

// Each session's destructor erases itself from FSessions, which is what ends the loop. Deleting
// from the back leaves the default session, added first, until last, because closing any other
// session still reads the default session's handle.
TEasySessionList::~TEasySessionList() {
  while (!FSessions.empty()) delete FSessions.back();
}

TEasySession* TEasySessionList::FindSession(const std::string& sessionName) {
  if (sessionName.empty()) return FDefault;
  std::lock_guard lock(FListLock);
  for (TEasySession* session : FSessions)
    if (AnsiSameText(session->FSessionName, sessionName)) return session;
  return nullptr;
}

TEasySession& TEasySessionList::GetSession(const std::string& sessionName) {
  TEasySession* session = FindSession(sessionName);
  if (!session) throw ETblException(1072, "", {sessionName});
  return *session;
}

TEasySession& TEasySessionList::OpenSession(const std::string& sessionName) {
  TEasySession* session = FindSession(sessionName);
  if (!session) {
    session = new TEasySession();  // owner-less: the list frees it
    // Naming has to come before activation: SetActive refuses an empty name (1076) and
    // SetSessionName refuses an active session (1073).
    session->SetSessionName(sessionName);
  }
  session->SetActive(true);
  return *session;
}

std::vector<std::string> TEasySessionList::GetSessionNames() {
  std::lock_guard lock(FListLock);
  std::vector<std::string> names;
  for (const TEasySession* session : FSessions) names.push_back(session->FSessionName);
  return names;
}

int TEasySessionList::GetCount() {
  std::lock_guard lock(FListLock);
  return static_cast<int>(FSessions.size());
}

// FCurrent points to a session's manager, not to the session, so the owner is found by comparing
// handles. The null test keeps a closed session from matching when FCurrent is null as well.
TEasySession* TEasySessionList::GetCurrentSession() {
  std::lock_guard lock(FListLock);
  for (TEasySession* session : FSessions)
    if (session->FHandle && session->FHandle == FCurrent) return session;
  return nullptr;
}

void TEasySessionList::SetCurrentSession(TEasySession& session) { FCurrent = session.FHandle; }

// Hands out the lowest free number, which is an index into FSessionNumbers. With {true, false,
// true} the result is 1; with three taken slots a fourth is appended and the result is 3.
int TEasySessionList::TakeSessionNumber() {
  std::lock_guard lock(FListLock);
  auto free = std::find(FSessionNumbers.begin(), FSessionNumbers.end(), false);
  // Computed before push_back, which may invalidate the iterator.
  const int number = static_cast<int>(free - FSessionNumbers.begin());
  if (free == FSessionNumbers.end()) FSessionNumbers.push_back(true);
  else *free = true;
  return number;
}

// The slot is only marked free and the vector never shrinks, so numbers held by other sessions
// stay valid. A number out of range, such as the -1 of a session without one, is ignored.
void TEasySessionList::ReleaseSessionNumber(int number) {
  std::lock_guard lock(FListLock);
  if (number >= 0 && number < static_cast<int>(FSessionNumbers.size())) FSessionNumbers[number] = false;
}

// A null owner means "none" and must not match, or unrelated owner-less sessions would be taken
// for one another's.
TEasySession* TEasySessionList::AutoNamedSessionOf(const void* owner) {
  if (!owner) return nullptr;
  std::lock_guard lock(FListLock);
  for (TEasySession* session : FSessions)
    if (session->FOwner == owner && session->FAutoSessionName) return session;
  return nullptr;
}

// The list keeps a plain pointer and does not own the component, so it must be unregistered before
// it is destroyed.
void TEasySessionList::RegisterDatabase(TEasyDatabase* database) {
  std::lock_guard lock(FListLock);
  FAllDatabases.push_back(database);
}

void TEasySessionList::UnregisterDatabase(TEasyDatabase* database) {
  std::lock_guard lock(FListLock);
  std::erase(FAllDatabases, database);
}

void TEasySessionList::RegisterDataset(TEasyDataset* dataset) {
  std::lock_guard lock(FListLock);
  FAllDatasets.push_back(dataset);
}

void TEasySessionList::UnregisterDataset(TEasyDataset* dataset) {
  std::lock_guard lock(FListLock);
  std::erase(FAllDatasets, dataset);
}

// ------------------------------------------------------------ session

TEasySession::TEasySession(TEasySessionList& list)
    : FRegistry(&TPFSManager::Instance()), FOwner(nullptr), FName("Session") {
  // The list comes in as a parameter because its constructor is still running here; calling
  // Instance() would re-enter the initialization of the static. No lock is taken, as nobody else
  // can reach the list yet.
  FDefault = true;
  FSessionName = "Default";
  list.FSessions.push_back(this);
}

TEasySession::TEasySession(const void* owner, std::string name)
    : TEasySession(owner, std::move(name), std::unique_ptr<TPFSManager>()) {}

// FOwnRegistry is declared before FRegistry and so is initialized first, which lets FRegistry test
// it after the argument has been moved away. Being the first member it is also destroyed last,
// after the temporary databases that use it.
TEasySession::TEasySession(const void* owner, std::string name, std::unique_ptr<TPFSManager> registry)
    : FOwnRegistry(std::move(registry)),
      FRegistry(FOwnRegistry ? FOwnRegistry.get() : &TPFSManager::Instance()),
      FOwner(owner),
      FName(std::move(name)) {
  // If this is the first use of the list, the call also creates the default session, which
  // therefore precedes this one in FSessions.
  TEasySessionList& list = TEasySessionList::Instance();
  std::lock_guard lock(list.FListLock);
  // An owner with an automatically named session may hold no second session; error 1079 names the
  // existing one. The throw comes before push_back, so the list never sees the failed session.
  if (owner)
    for (const TEasySession* other : list.FSessions)
      if (other->FOwner == owner && other->FAutoSessionName) throw ETblException(1079, "", {other->FName});
  list.FSessions.push_back(this);
}

TEasySession::~TEasySession() {
  // An exception leaving a destructor would end the process, so errors from closing databases are
  // dropped and the session still leaves the list.
  try {
    SetActive(false);
  } catch (const std::exception&) {
  }
  TEasySessionList& list = TEasySessionList::Instance();
  if (FAutoSessionName) list.ReleaseSessionNumber(FSessionNumber);
  std::lock_guard lock(list.FListLock);
  std::erase(list.FSessions, this);
}

void TEasySession::SetName(const std::string& name) {
  FName = name;
  // The automatic name is built from FName and has to follow it. For an active session a changed
  // name raises 1073.
  if (FAutoSessionName) UpdateAutoSessionName();
}

void TEasySession::SetActive(bool value) {
  if (value == Active()) return;
  TEasySessionList& list = TEasySessionList::Instance();
  std::lock_guard lock(list.SessionLock());
  if (value) {
    // Runs before the name is checked, so the handler can still supply a session name.
    if (OnStartup) OnStartup(*this);
    if (FSessionName.empty()) throw ETblException(1076, "");
    // Any other session relies on the default one being active: when it closes, the default
    // session's handle becomes current. The nested call takes the session lock again, which works
    // because the lock is recursive.
    if (!FDefault) list.DefaultSession().SetActive(true);
    if (FDefault) {
      // The default session borrows the manager that lives in the list, while the others own
      // theirs.
      FHandle = &list.FDefaultManager;
    } else {
      FOwnHandle = std::make_unique<TEasySessionManager>();
      FHandle = FOwnHandle.get();
    }
    // Opening a session does not displace one that is already current.
    if (!list.FCurrent) list.FCurrent = FHandle;
    return;
  }
  list.FCurrent = FHandle;
  // A copy, because RemoveDatabase erases from FDatabases and would upset a loop over the member
  // itself. The databases are closed in reverse order of their attachment.
  const std::vector<TEasyDatabase*> databases(FDatabases);
  for (auto it = databases.rbegin(); it != databases.rend(); ++it) {
    // The session owns its temporary databases, so erasing the owning pointer destroys them; the
    // others belong to somebody else and are only closed.
    if ((*it)->FTemporary) std::erase_if(FTemporaryDatabases, [&](const auto& owned) { return owned.get() == *it; });
    else (*it)->Close();
  }
  if (FDefault) {
    // This manager outlives the session's activity, so the passwords must be cleared by hand; the
    // other sessions lose theirs with the manager.
    list.FDefaultManager.FPasswords.clear();
  } else {
    FOwnHandle.reset();
    // FCurrent must not keep pointing to the manager just freed. If the default session is closed
    // too, this stores null and the next session activated becomes current.
    list.FCurrent = list.DefaultSession().FHandle;
  }
  FHandle = nullptr;
}

void TEasySession::SetSessionName(const std::string& value) {
  if (value == FSessionName) return;
  // UpdateAutoSessionName sets the flag around its own call; anyone else is refused while the name
  // is automatic.
  if (FAutoSessionName && !FUpdatingAutoSessionName) throw ETblException(1074, "");
  if (Active()) throw ETblException(1073, "");
  // An empty value makes FindSession return the default session, hence the test for it below. A
  // session may change only the case of its name, "main" to "MAIN", since the match found is then
  // itself.
  TEasySession* other = TEasySessionList::Instance().FindSession(value);
  if (!value.empty() && other && other != this) throw ETblException(1075, "", {value});
  FSessionName = value;
}

void TEasySession::SetAutoSessionName(bool value) {
  if (value == FAutoSessionName) return;
  TEasySessionList& list = TEasySessionList::Instance();
  // Switching off frees the number but keeps the current name, which from then on can be changed
  // by hand.
  if (!value) {
    list.ReleaseSessionNumber(FSessionNumber);
    FSessionNumber = -1;
    FAutoSessionName = false;
    return;
  }
  if (Active()) throw ETblException(1073, "");
  {
    std::lock_guard lock(list.FListLock);
    // An automatic name spreads to everything of the same owner, so the owner may have no other
    // session. Sessions without an owner are exempt.
    for (const TEasySession* other : list.FSessions)
      if (other != this && FOwner && other->FOwner == FOwner) throw ETblException(1078, "");
  }
  std::lock_guard lock(list.SessionLock());
  FSessionNumber = list.TakeSessionNumber();
  FAutoSessionName = true;
  UpdateAutoSessionName();
}

// The name "Name_N", N the session's number plus one; the databases and
// datasets of the same owner follow it.
void TEasySession::UpdateAutoSessionName() {
  // Must be reset on both paths, or SetSessionName would go on accepting outside changes to an
  // automatic name.
  FUpdatingAutoSessionName = true;
  try {
    SetSessionName(FName + "_" + std::to_string(FSessionNumber + 1));
  } catch (...) {
    FUpdatingAutoSessionName = false;
    throw;
  }
  FUpdatingAutoSessionName = false;
  TEasySessionList& list = TEasySessionList::Instance();
  // A null owner would match every owner-less database and dataset in the process.
  if (!FOwner) return;
  for (TEasyDatabase* database : list.Databases())
    if (database->Owner() == FOwner && !AnsiSameText(database->SessionName(), FSessionName))
      database->SetSessionName(FSessionName);
  for (TEasyDataset* dataset : list.Datasets())
    if (dataset->Owner() == FOwner && !AnsiSameText(dataset->SessionName(), FSessionName))
      dataset->SetSessionName(FSessionName);
}

// Only the outermost call takes the process-wide lock, activates the session and makes it current;
// nested calls just raise the count. Each call needs one matching UnlockSession.
void TEasySession::LockSession() {
  TEasySessionList& list = TEasySessionList::Instance();
  if (FLockCount++ > 0) return;
  list.SessionLock().lock();
  try {
    SetActive(true);
    list.FCurrent = FHandle;
  } catch (...) {
    // Puts the count back and releases the lock. TSessionLock cannot do it, because its destructor
    // does not run when its constructor throws.
    UnlockSession();
    throw;
  }
}

void TEasySession::UnlockSession() {
  // A call without a matching lock is ignored; with a count of 2 the first call leaves 1 and keeps
  // the lock.
  if (FLockCount == 0 || --FLockCount > 0) return;
  TEasySessionList::Instance().SessionLock().unlock();
}

void TEasySession::AddDatabase(TEasyDatabase* database) {
  // A database is listed once however often it is added, but the handler hears of each call.
  if (std::find(FDatabases.begin(), FDatabases.end(), database) == FDatabases.end()) FDatabases.push_back(database);
  if (OnDBNotify) OnDBNotify(dbAdd, database);
}

void TEasySession::RemoveDatabase(TEasyDatabase* database) {
  std::erase(FDatabases, database);
  if (OnDBNotify) OnDBNotify(dbRemove, database);
}

TEasyDatabase* TEasySession::FindDatabase(const std::string& databaseName, const std::string& databaseFileName) {
  for (TEasyDatabase* database : FDatabases) {
    // Unnamed databases are considered only if temporary. Among those the file name decides,
    // whereas for a named database the file name is not compared.
    if (database->DatabaseName().empty() && !database->Temporary()) continue;
    if (!AnsiSameText(database->DatabaseName(), databaseName)) continue;
    if (databaseName.empty() && database->DatabaseFileName() != databaseFileName) continue;
    return database;
  }
  return nullptr;
}

// Looks first for a shared-handle database of the same owner, in whatever session, then in this
// session, and finally creates a temporary one. Each successful call adds a reference that
// CloseDatabase must give back.
TEasyDatabase& TEasySession::OpenDatabase(const std::string& databaseName, const std::string& databaseFileName,
                                          const void* owner) {
  TSessionLock lock(*this);
  TEasyDatabase* database = nullptr;
  if (owner)
    for (TEasyDatabase* candidate : TEasySessionList::Instance().Databases())
      if (candidate->HandleShared && candidate->Owner() == owner &&
          AnsiSameText(candidate->DatabaseName(), databaseName)) {
        database = candidate;
        break;
      }
  if (!database) database = FindDatabase(databaseName, databaseFileName);
  if (database) {
    database->Open();
    // Counted only after Open succeeded, so a failed opening leaves no reference behind.
    ++database->FRefCount;
    return *database;
  }
  auto created = std::make_unique<TEasyDatabase>(nullptr, "");
  created->FTemporary = true;
  created->SetSessionName(FSessionName);
  created->FDatabaseName = databaseName;
  created->FDatabaseFileName = databaseFileName;
  // With KeepConnections set, CloseDatabase leaves the database open at zero references, until
  // DropConnections or the closing of the session frees it.
  created->FKeepConnection = KeepConnections;
  created->FInMemory = AnsiSameText(databaseName, "MEMORY");
  // Taken before the move, after which created is empty.
  TEasyDatabase& temporary = *created;
  FTemporaryDatabases.push_back(std::move(created));
  try {
    temporary.Open();
  } catch (...) {
    // The session already owns the database at this point, so a failed opening has to remove it
    // again or FindDatabase could meet a half-made one.
    std::erase_if(FTemporaryDatabases, [&](const auto& owned) { return owned.get() == &temporary; });
    throw;
  }
  ++temporary.FRefCount;
  return temporary;
}

void TEasySession::CloseDatabase(TEasyDatabase& database) {
  TSessionLock lock(*this);
  // The count stops at zero; a database opened without a reference still goes on to the closing
  // steps.
  if (database.FRefCount > 0) --database.FRefCount;
  if (database.FRefCount > 0 || database.FKeepConnection) return;
  if (database.FTemporary) {
    // Erasing the pointer runs the destructor, which must not happen while the database is already
    // closing or being destroyed.
    if (!database.FDestroying && !database.FClosing)
      std::erase_if(FTemporaryDatabases, [&](const auto& owned) { return owned.get() == &database; });
  } else {
    database.Close();
  }
}

void TEasySession::DropConnections() {
  TSessionLock lock(*this);
  // Looks at the reference count alone, so databases held open by KeepConnections are freed here
  // too.
  std::erase_if(FTemporaryDatabases, [](const auto& database) { return database->FRefCount == 0; });
}

std::vector<std::string> TEasySession::GetDatabaseNames() const {
  std::vector<std::string> names;
  for (const TEasyDatabase* database : FDatabases) {
    const std::string& name = database->DatabaseName();
    // A name such as "sales" is listed, one such as "C:\data\sales" is not. The sort compares
    // bytes, which puts "B" before "a".
    if (!name.empty() && name.find_first_of(":\\/") == std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> TEasySession::GetTableNames(const std::string& databaseName,
                                                     const std::string& databaseFileName) {
  TEasyDatabase& database = OpenDatabase(databaseName, databaseFileName);
  std::vector<std::string> names;
  try {
    names = database.GetTablesList();
  } catch (...) {
    // Gives back the reference taken by OpenDatabase on the failing path as well.
    CloseDatabase(database);
    throw;
  }
  CloseDatabase(database);
  return names;
}

void TEasySession::AddPassword(const std::string& password) {
  TSessionLock lock(*this);
  // The lock has activated the session, so FHandle is not null here. Duplicates are kept.
  FHandle->FPasswords.push_back(password);
}

void TEasySession::RemovePassword(const std::string& password) {
  TSessionLock lock(*this);
  auto& passwords = FHandle->FPasswords;
  // Removes one occurrence only: a password added twice must be removed twice. An unknown one is
  // ignored.
  auto it = std::find(passwords.begin(), passwords.end(), password);
  if (it != passwords.end()) passwords.erase(it);
}

void TEasySession::RemoveAllPasswords() {
  TSessionLock lock(*this);
  FHandle->FPasswords.clear();
}

bool TEasySession::GetPassword() {
  if (OnPassword) {
    // Opening goes on only if the handler sets this to true.
    bool continueOpening = false;
    OnPassword(*this, continueOpening);
    return continueOpening;
  }
  // The window needs a table to ask for; without a handler nobody is asked.
  return false;
}
