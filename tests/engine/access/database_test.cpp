// Tests of sessions and the database component: opening and creating
// database files, sharing one open database, compaction and its refusals,
// in-memory databases, session names, and the table list.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/access/easy_database_handle.h"
#include "engine/access/easy_session.h"
#include "engine/storage/container/huge_file.h"
#include "engine/storage/container/single_file_system.h"
#include "engine/storage/files/pfs_manager.h"
#include "engine/errors/etbl_exception.h"
#include "platform/db/database_error.h"
#include "platform/sys/memory_environment.h"
#include "tests/engine/access/access_fixture.h"

namespace {

using TDatabaseTest = TAccessTest;

// Exercises sessions and database components through their public calls, mostly by comparing
// results and exact error texts. MessageOf runs an action and returns the text of the exception it
// raises, or an empty string when none comes, so a refusal that does not happen fails the
// comparison too. The fixture tests start with Database already open under the name "Test"; the
// others build what they need. Datasets find their database by name through a session, and the
// default session is shared by the whole program, so what a test changes there has to be put back.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST_F(TDatabaseTest, OpeningCreatesAMissingFileButNotAMissingDirectory) {
  TEasyDatabase other;
  other.SetDatabaseName("Other");
  other.SetDatabaseFileName(Dir.File("new.edb"));
  other.Open();
  EXPECT_TRUE(std::filesystem::exists(Dir.File("new.edb")));
  EXPECT_TRUE(other.GetTablesList().empty());
  other.Close();

  TEasyDatabase lost;
  lost.SetDatabaseName("Lost");
  // The folder "no" is not there: opening makes a missing file but no missing folder, and the
  // component stays unconnected.
  lost.SetDatabaseFileName(Dir.File("no/such.edb"));
  EXPECT_EQ(MessageOf([&] { lost.Open(); }),
            "TEasyDatabaseManager.CreateDatabase - Cannot create database file \"" + Dir.File("no/such.edb") +
                "\" as the directory \"" + Dir.File("no") + "\" does not exist");
  EXPECT_FALSE(lost.Connected());

  TEasyDatabase folder;
  // Without a file name the database name is taken as a directory, which has to exist already.
  folder.SetDatabaseName(Dir.File("nofolder"));
  EXPECT_EQ(MessageOf([&] { folder.Open(); }),
            "TEasyDatabase.Open - Directory \"" + Dir.File("nofolder") + "\" doesn't exist.");
  TEasyDatabase nameless;
  EXPECT_NE(MessageOf([&] { nameless.Open(); }).find("Database name missing"), std::string::npos);
}

// A database file that does not open keeps the component's message and
// carries the cause's kind, so that a caller can ask for the password again
// or offer a repair.
TEST(DatabaseOpenTest, AFileThatDoesNotOpenCarriesTheKindOfItsCause) {
  struct TCase {
    const char* Name;
    bool Damage;
    const char* Password;
    TErrorKind Kind;
  };
  // Both causes give the same message, so Kind is the only thing that tells them apart. The
  // damaged case uses the right password, which leaves the damage as the sole reason for the
  // failure.
  const TCase cases[] = {
      {"wrong password", false, "errada", ekWrongPassword},
      {"damaged header", true, "segredo", ekDamagedFile},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string name = dir.File("db.edb");
    // The unnamed object creates the file and is destroyed at the end of the statement, so the
    // file is closed before it is damaged or opened below.
    TESingleFileSystem(name, kOpenCreate, "segredo");
    if (c.Damage) {
      std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
      // The write starts just past the part header and replaces the 16 bytes that follow it.
      file.seekp(TESFSHugeFile::kPartHeaderSize);
      file << "damaged damaged!";
    }
    TEasyDatabase database;
    database.SetDatabaseName("Kinds");
    database.SetDatabaseFileName(name);
    database.Password = c.Password;
    try {
      database.Open();
      // Without this line an Open that succeeds would skip the checks in the handler unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "TEasyDatabase.Open - Invalid password or corrupted database file.");
      EXPECT_EQ(e.Kind(), c.Kind);
    }
    EXPECT_FALSE(database.Connected());
  }
}

TEST_F(TDatabaseTest, ComponentsOnOneFileShareOneHandle) {
  TEasyDatabase second;
  second.SetDatabaseName("Second");
  second.SetDatabaseFileName(Database.DatabaseFileName());
  second.Open();
  EXPECT_EQ(second.Handle(), Database.Handle());
  // Closing one component gives up only its own hold on the shared handle; the first stays
  // connected.
  second.Close();
  EXPECT_TRUE(Database.Connected());

  TEasyDatabase inMemory;
  inMemory.SetDatabaseName("Third");
  inMemory.SetDatabaseFileName(Database.DatabaseFileName());
  // The in-memory setting belongs to the open database, so a component that joins it must ask for
  // the same value.
  inMemory.SetInMemory(true);
  EXPECT_EQ(MessageOf([&] { inMemory.Open(); }),
            "TEasyDatabaseManager.ConnectDatabase - database is already open with other in-memory mode value.");
  EXPECT_FALSE(inMemory.Connected());
}

// A database handed the open handle of another works on the same database;
// closing it only lets the handle go, and the handle outlives its maker
// while it is held. A handle of another session is refused.
TEST_F(TDatabaseTest, AnOpenHandleCanBeHandedOver) {
  // The table returned by OpenTable lives until the end of this statement, so it is open for the
  // new row and closed right after.
  AddRow(*OpenTable(), 1, "Ana");
  TEasyDatabase taker;
  taker.SetDatabaseName("Taker");
  std::vector<TETblDatabaseEvent> events;
  // The session reports on all its databases, so the events are filtered down to those of taker.
  // The callback refers to local variables and the session outlives the test, so it is removed
  // again below.
  TEasySessionList::Instance().DefaultSession().OnDBNotify = [&](TETblDatabaseEvent event, TEasyDatabase* database) {
    if (database == &taker) events.push_back(event);
  };
  // Taking over an open handle connects the component by itself: the event list checked below has
  // one dbOpen, though Open is not called on taker.
  taker.SetHandle(Database.Handle());
  EXPECT_EQ(taker.Handle(), Database.Handle());
  TRudeVivor table;
  table.SetDatabaseName("Taker");
  table.SetTableName("CUSTOMERS");
  table.Open();
  EXPECT_EQ(table.RecordCount(), 1);
  table.Close();

  // The maker closes: the handle and its database stay for the taker.
  Database.Close();
  ASSERT_TRUE(taker.Connected());
  table.Open();
  EXPECT_EQ(Names(table), std::vector<std::string>{"Ana"});
  table.Close();
  taker.Close();
  EXPECT_EQ(events, (std::vector<TETblDatabaseEvent>{dbAdd, dbOpen, dbClose}));
  TEasySessionList::Instance().DefaultSession().OnDBNotify = nullptr;
  // The maker closed earlier, so taker was the last holder and its Close removes the handle from
  // the list.
  EXPECT_TRUE(TEasySessionList::Instance().DatabaseHandles().empty());

  // A handle made under another session.
  TEasySession other(nullptr, "Other");
  other.SetSessionName("OtherSession");
  TEasyDatabase elsewhere;
  elsewhere.SetSessionName("OtherSession");
  elsewhere.SetDatabaseName("Elsewhere");
  elsewhere.SetDatabaseFileName(Database.DatabaseFileName());
  elsewhere.Open();
  // At this point taker is closed, so the refusal concerns the handle's session alone and must
  // leave taker unconnected.
  EXPECT_EQ(MessageOf([&] { taker.SetHandle(elsewhere.Handle()); }),
            "Database handle owned by a different session - Native error: 01084");
  EXPECT_FALSE(taker.Connected());
  elsewhere.Close();
}

TEST_F(TDatabaseTest, ClosingTheDatabaseClosesItsDatasets) {
  auto table = OpenTable();
  AddRow(*table, 1, "Ana");
  // The dataset object stays usable after this; it only becomes inactive, although nobody closed
  // it directly.
  Database.Close();
  EXPECT_FALSE(table->Active());
  // Reopening the dataset reconnects through the session by name.
  table->Open();
  EXPECT_EQ(table->RecordCount(), 1);
}

TEST_F(TDatabaseTest, CompactionRules) {
  std::string log;
  EXPECT_EQ(MessageOf([&] { Database.CompactDatabase(log); }),
            "TEasyDatabase.CompactDatabase -  Database is connected.");
  {
    auto table = OpenTable();
    AddRow(*table, 1, "Ana");
    Database.Close();
    // A dataset through another component keeps the file in use.
    TEasyDatabase other;
    other.SetDatabaseName("Other");
    other.SetDatabaseFileName(Database.DatabaseFileName());
    other.Open();
    // Being declared last, this dataset is destroyed first at the end of the block, then its
    // database component; with both gone the file is free for the compaction that must succeed.
    TRudeVivor through;
    through.SetDatabaseName("Other");
    through.SetTableName("CUSTOMERS");
    through.Open();
    EXPECT_EQ(MessageOf([&] { Database.CompactDatabase(log); }),
              "TEasyDatabase.CompactDatabase - Some datasets are connected.");
  }
  Database.Close();
  EXPECT_TRUE(Database.CompactDatabase(log));
  Database.OnProgress = [](TEasyDatabase&, double percent, TaaProgressProcess process, bool& cancel) {
    EXPECT_EQ(process, aappCompactDB);
    // The report at 0 percent passes and the first one above 0 cancels, so the operation has begun
    // when it is stopped.
    cancel = percent > 0;
  };
  EXPECT_FALSE(Database.CompactDatabase(log));
  EXPECT_TRUE(log.ends_with("CompactDatabase cancelled. Original database file restored."));
  Database.OnProgress = nullptr;
  Database.Open();
  auto table = OpenTable();
  // The row has come through one finished compaction and one cancelled one.
  EXPECT_EQ(table->RecordCount(), 1);
  EXPECT_TRUE(Database.ChangeEncryption(""));  // the current password: nothing to do
}

TEST_F(TDatabaseTest, InMemoryDatabaseByName) {
  TEasyDatabase memory;
  // This name alone selects an in-memory database, without a file name or SetInMemory. Case does
  // not matter: the key is "MEMORY", and the table below finds it under that spelling.
  memory.SetDatabaseName("memory");
  memory.Open();
  EXPECT_EQ(memory.Handle()->Key(), "MEMORY");
  TRudeVivor table;
  table.SetDatabaseName("MEMORY");
  table.SetTableName("T");
  table.FieldDefs().Add("A", ftInteger);
  table.CreateTable();
  table.Open();
  table.AppendRecord({int64_t{42}});
  EXPECT_EQ(table.FieldByName("A").AsInteger(), 42);
  EXPECT_EQ(memory.GetTablesList(), (std::vector<std::string>{"T"}));
  EXPECT_EQ(MessageOf([&] { table.DeleteTable(); }), "Error in TEasyDataset.InternalDeleteTable - table is opened.");
}

TEST(TemporaryDatabaseTest, ADatasetOpensItsDatabaseByName) {
  TRudeVivor table;
  table.SetDatabaseName("Memory");
  table.SetTableName("T");
  table.FieldDefs().Add("A", ftInteger);
  table.CreateTable();
  table.Open();
  // No database component was declared, so the dataset had one made for it, marked temporary and
  // in memory.
  TEasyDatabase* database = table.Database();
  ASSERT_NE(database, nullptr);
  EXPECT_TRUE(database->Temporary());
  EXPECT_TRUE(database->InMemory());
  table.AppendRecord({int64_t{1}});
  EXPECT_EQ(table.RecordCount(), 1);
  table.Close();
  TEasySession& session = TEasySessionList::Instance().DefaultSession();
  EXPECT_EQ(session.FindDatabase("MEMORY", ""), database);  // kept for the next user
  // Closing the table left the temporary database in the session; this call removes it. The
  // pointer above must not be used from here on, which is why the last check searches by name.
  session.DropConnections();
  EXPECT_EQ(session.FindDatabase("MEMORY", ""), nullptr);
}

TEST_F(TDatabaseTest, TablesAreListedEmptiedAndDeleted) {
  EXPECT_EQ(Database.GetTablesList(), (std::vector<std::string>{"CUSTOMERS"}));
  EXPECT_TRUE(Database.TableExists("CUSTOMERS"));
  {
    auto table = OpenTable();
    AddRow(*table, 1, "Ana");
    TRudeVivor other;
    other.SetDatabaseName("Test");
    other.SetTableName("CUSTOMERS");
    // Another dataset has the table open, so deleting it is refused. Once that dataset is closed,
    // EmptyTable works through a component that was never opened itself.
    EXPECT_EQ(MessageOf([&] { other.DeleteTable(); }),
              "TEasyDataSet.InternalDeleteTable - Table is busy, table CUSTOMERS");
    table->Close();
    other.EmptyTable();
    table->Open();
    EXPECT_EQ(table->RecordCount(), 0);
  }
  // The datasets of the block above are gone, so nothing keeps the table busy any more.
  Database.DeleteTable("CUSTOMERS");
  EXPECT_FALSE(Database.TableExists("CUSTOMERS"));
  TRudeVivor missing;
  missing.SetDatabaseName("Test");
  missing.SetTableName("CUSTOMERS");
  EXPECT_EQ(MessageOf([&] { missing.Open(); }), "TEasyDataset.OpenTable - table \"CUSTOMERS\" does not exist.");
  EXPECT_FALSE(missing.Active());
}

TEST(SessionTest, NamesAndActivation) {
  TEasySessionList& sessions = TEasySessionList::Instance();
  // An empty name means the default session, while GetSession raises an error for a name it does
  // not know.
  EXPECT_EQ(sessions.FindSession(""), &sessions.DefaultSession());
  EXPECT_EQ(sessions.DefaultSession().SessionName(), "Default");
  EXPECT_EQ(MessageOf([&] { sessions.GetSession("Nope"); }), "Invalid session name 'Nope' - Native error: 01072");

  const int formA = 0, formB = 0;
  // Both sessions are called "S", so the automatic names differ by number, given in the order the
  // option is switched on: S_1 for a, then S_2 for b.
  TEasySession a(&formA, "S"), b(&formB, "S");
  a.SetAutoSessionName(true);
  b.SetAutoSessionName(true);
  EXPECT_EQ(a.SessionName(), "S_1");
  EXPECT_EQ(b.SessionName(), "S_2");
  EXPECT_NE(MessageOf([&] { a.SetSessionName("X"); }).find("AutoSessionName"), std::string::npos);
  // The automatic name has to be switched off before a name can be set by hand; the attempt above
  // was refused for that reason.
  a.SetAutoSessionName(false);
  a.SetSessionName("Renamed");
  TEasySession c(nullptr, "C");
  // Session names are compared without regard to case: "s_2" collides with the S_2 of b, and the
  // message quotes the name as it was given.
  EXPECT_EQ(MessageOf([&] { c.SetSessionName("s_2"); }), "Duplicate session name 's_2' - Native error: 01075");
  const int formC = 0;
  TEasySession d(&formC, "S");
  // S_2 still belongs to b, so the lowest free number is 1 and not 3.
  d.SetAutoSessionName(true);
  EXPECT_EQ(d.SessionName(), "S_1");  // the number a gave back

  TEasySession e(nullptr, "E");
  EXPECT_NE(MessageOf([&] { e.Open(); }).find("Session name missing"), std::string::npos);
  e.SetSessionName("Extra");
  e.Open();
  EXPECT_NE(MessageOf([&] { e.SetSessionName("Other"); }).find("active session"), std::string::npos);
  EXPECT_NE(MessageOf([&] {
              // The session is made inside the action and goes when the exception leaves it, so no
              // half-named session stays behind.
              TEasySession f(nullptr, "F");
              f.SetSessionName("extra");
            }).find("Duplicate session name 'extra'"),
            std::string::npos);
}

// A session with a store registry of its own keeps its databases' files
// there, in the registry's environment; whatever the session leaves open
// closes when it goes, with nothing to clean up by hand.
TEST(SessionTest, ASessionsOwnRegistryHoldsItsDatabasesFiles) {
  TTempDir dir;
  TMemoryEnvironment env;
  // The folder has to be known to the environment first, since opening a database makes a missing
  // file but not a missing folder.
  env.AddFolder(dir.Path().string());
  const std::string file = dir.File("own.edb");
  {
    // The session owns the registry it is given. It is declared before the database, so the
    // database, still open at the end of the block, is destroyed first; env lies outside the block
    // and can be examined afterwards.
    TEasySession session(nullptr, "Own", std::make_unique<TPFSManager>(env));
    session.SetSessionName("Own");
    TEasyDatabase database;
    database.SetSessionName("Own");
    database.SetDatabaseName("OwnDb");
    database.SetDatabaseFileName(file);
    database.Open();  // the missing file is made, in the environment
    EXPECT_TRUE(database.Connected());
    // The file must be found in the session's own registry and not in the one shared by the whole
    // program.
    EXPECT_NE(session.Registry().FindPFS(file, fsmESFS), nullptr);
    EXPECT_EQ(TPFSManager::Instance().FindPFS(file, fsmESFS), nullptr);
  }
  // The session gone, nothing of its registry holds the file, and nothing
  // reached the disk.
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_TRUE(env.FileExists(file));
  EXPECT_TRUE(env.OpenFile(file, TOpenMode::omReadWrite)->TryLock(true)) << "no open of the file is left";
}

}  // namespace
