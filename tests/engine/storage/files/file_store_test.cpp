// Inner files and their stores: the file interface over every kind of store,
// the store registry and the database manager's file operations.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/container/huge_file.h"
#include "engine/storage/container/single_file_system.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/files/memory_plain_file_system.h"
#include "engine/storage/files/pfs_manager.h"
#include "platform/sys/exception.h"
#include "tests/support/file_bytes.h"
#include "platform/sys/temp_dir.h"
#include "tests/support/killed_writer.h"
#include "tests/support/own_database.h"

namespace {

// A store of each mode, made in a fresh folder.
struct TStoreCase {
  const char* Name;
  TaaFileStoreMode Mode;
  // Error messages of a store start with its class name, so the tests build the expected text from
  // this field.
  const char* ClassName;
};

// Runs each test once per store mode. Store() builds the database on first use and then asks its
// registry for the store of the mode under test.
class StoreTest : public ::testing::TestWithParam<TStoreCase> {
protected:
  TTempDir Dir;
  std::string DatabaseName() const {
    // A database file for the container store, the folder for the others.
    return GetParam().Mode == fsmESFS ? Dir.File("db.edb") : Dir.Path().string();
  }
  // Built on first call and kept for the rest of the test. Only the container store needs
  // CreateDatabase, since its file must exist first; the other modes are given a folder that is
  // already there.
  TEasyDatabaseManager& Database() {
    if (!FDatabase) {
      FDatabase = std::make_unique<TOwnDatabase>(DatabaseName());
      if (GetParam().Mode == fsmESFS) FDatabase->CreateDatabase();
    }
    return *FDatabase;
  }
  TAbstractPlainFileSystem& Store() {
    // Called for its effect: it makes sure that FDatabase exists before its registry is used.
    Database();
    bool readOnly = false;
    TAbstractPlainFileSystem* store =
        FDatabase->Registry().GetPFSHandle(DatabaseName(), "", dfmNormal, false, readOnly, GetParam().Mode);
    EXPECT_NE(store, nullptr);
    return *store;
  }

private:
  std::unique_ptr<TOwnDatabase> FDatabase;
};

TEST_P(StoreTest, FilesReadWriteSeekResizeAndCopy) {
  TAbstractPlainFileSystem& store = Store();
  TAbstractFile* file = store.OpenFile("a.dat", true, false, false);
  const std::string text = "hello, inner file";
  file->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  EXPECT_EQ(file->GetSize(), static_cast<int64_t>(text.size()));
  // Writing moves the position along, so it stands at the end, 17, after the text is written.
  EXPECT_EQ(file->GetPosition(), static_cast<int64_t>(text.size()));
  // Index 7 is the "i" of "inner", behind "hello," and a space.
  file->SetPosition(7);
  char part[5] = {};
  file->ReadBuffer(part, 5);
  EXPECT_EQ(std::string(part, 5), "inner");
  // A short read raises.
  file->SetPosition(static_cast<int64_t>(text.size()) - 2);
  // Only two bytes are left from here and five are asked for. ReadBuffer has no count to return,
  // so it raises instead of handing back part of the data.
  EXPECT_EQ(MessageOf([&] { file->ReadBuffer(part, 5); }), "TAbstractFile.ReadBuffer - Stream read error");
  // Cuts the content to "hello". The position is set explicitly before the next write, so the test
  // doesn't depend on where a cut leaves it.
  file->SetSize(5);
  EXPECT_EQ(file->GetSize(), 5);
  // Writing beyond the end grows the file.
  file->SetPosition(5);
  file->WriteBuffer("!", 1);
  EXPECT_EQ(file->GetSize(), 6);

  TAbstractFile* copy = store.OpenFile("b.dat", true, false, false);
  // A count of 0 copies the whole source from its start: the source stands at its end after the
  // last write, and still all six bytes arrive.
  copy->CopyFrom(*file, 0);
  std::string back(6, '\0');
  copy->SetPosition(0);
  copy->ReadBuffer(back.data(), 6);
  EXPECT_EQ(back, "hello!");

  // Open files are looked up without regard to case in every kind of store, the disk one included.
  EXPECT_EQ(store.GetOpenFile("A.DAT"), file);
  // A file can be open only once per store. Even a plain open without creation is refused while
  // the first handle is in use.
  EXPECT_EQ(MessageOf([&] { store.OpenFile("a.dat", false, false, false); }),
            std::string(GetParam().ClassName) + ".OpenFile - File \"a.dat\" is already open.");
  // Handles are given back to the store that opened them; the tests never delete them.
  store.CloseFile(file);
  store.CloseFile(copy);
}

TEST_P(StoreTest, ListsRenamesAndDeletesFiles) {
  // Temporary files are gone once closed (below).
  if (GetParam().Mode == fsmTemporary) GTEST_SKIP();
  TAbstractPlainFileSystem& store = Store();
  // Each file is closed as soon as it is created, so the renames and deletions below meet no open
  // file.
  for (const char* name : {"A.dat", "A.idx", "B.dat", "C.idx"}) store.CloseFile(store.OpenFile(name, true, false, false));
  // Returns the names without their extension and leaves out files of other extensions, here A.idx
  // and C.idx. The order is not relied on, so the list is sorted before it is compared.
  std::vector<std::string> tables = store.GetFilesListByExt(".dat");
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(store.RenameFile("A.dat", "B.dat"));  // never over an existing file
  EXPECT_TRUE(store.RenameFile("A.dat", "D.dat"));
  EXPECT_FALSE(store.FileExists("A.dat"));
  EXPECT_TRUE(store.FileExists("D.dat"));
  EXPECT_TRUE(store.DeleteFile("D.dat"));
  EXPECT_FALSE(store.FileExists("D.dat"));
}

// The last argument names each run after its mode, so a failure shows the store at once and not
// just an index. Such names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, StoreTest,
                         ::testing::Values(TStoreCase{"Disk", fsmDisk, "TDiskPlainFileSystem"},
                                           TStoreCase{"ESFS", fsmESFS, "TESFSPlainFileSystem"},
                                           TStoreCase{"InMemory", fsmInMemory, "TMemoryPlainFileSystem"},
                                           TStoreCase{"Temporary", fsmTemporary, "TTemporaryPlainFileSystem"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Without the creation flag, a file the store has never held is refused. Once created, its content
// belongs to the store and not to the handle.
TEST(MemoryStoreTest, OnlyCreationOpensANewFileAndFilesOutliveTheirClose) {
  TMemoryPlainFileSystem store("memory-store-test");
  EXPECT_EQ(MessageOf([&] { store.OpenFile("never.dat", false, false, false); }),
            "TMemoryFile.Open - File cannot be open, only creation is available.");
  TAbstractFile* file = store.OpenFile("kept.dat", true, false, false);
  file->WriteBuffer("abc", 3);
  store.CloseFile(file);
  // Opened without creation this time, which works because the store still holds the file. The new
  // handle starts at position 0, so the read needs no seek.
  file = store.OpenFile("kept.dat", false, false, false);
  char back[3];
  file->ReadBuffer(back, 3);
  EXPECT_EQ(std::string(back, 3), "abc");
  store.CloseFile(file);
}

TEST(TemporaryStoreTest, FilesGoWhenClosed) {
  TTempDir dir;
  TPFSManager registry;
  bool readOnly = false;
  TAbstractPlainFileSystem* store =
      registry.GetPFSHandle(dir.Path().string(), "", dfmNormal, false, readOnly, fsmTemporary);
  ASSERT_NE(store, nullptr);
  TAbstractFile* file = store->OpenFile("t.dat", true, false, false);
  file->WriteBuffer("x", 1);
  // The file can be found through the store as long as it is open; closing it is what removes it.
  EXPECT_TRUE(store->FileExists("t.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("t.dat")));  // not in the database's folder
  store->CloseFile(file);
  EXPECT_FALSE(store->FileExists("t.dat"));
}

// Both managers are given the same registry and file name, so the registry hands them one store
// instead of opening the container twice.
TEST(PFSManagerTest, TwoDatabasesOnOneFileShareTheContainer) {
  TTempDir dir;
  const std::string name = dir.File("shared.edb");
  TPFSManager registry;
  TEasyDatabaseManager first(name, "", dfmNormal, false, false, registry);
  first.CreateDatabase();
  TEasyDatabaseManager second(name, "", dfmNormal, false, false, registry);
  TAbstractFile* file = first.OpenFile("x.dat", fsmDefault, false, false, true);
  // FindPFS only looks up a store that is already registered, so this proves that the file belongs
  // to the shared one.
  EXPECT_EQ(file->PFSHandle(), registry.FindPFS(name, fsmESFS));
  // The second database sees the open file of the first through the same store.
  EXPECT_EQ(MessageOf([&] { second.OpenFile("x.dat", fsmDefault, false, false, false); }),
            "TESFSPlainFileSystem.OpenFile - File \"x.dat\" is already open.");
  first.CloseFile(file);
}

TEST(PFSManagerTest, ReadOnlyDatabaseFileOpensReadOnly) {
  TTempDir dir;
  const std::string name = dir.File("ro.edb");
  {
    TOwnDatabase db(name);
    db.CreateDatabase();
    db.CloseFile(db.OpenFile("t.dat", fsmDefault, false, false, true));
  }
  // Takes away the write permission after the database is closed, so the next open meets a file
  // that can only be read.
  ASSERT_EQ(chmod(name.c_str(), 0444), 0);
  TOwnDatabase db(name);
  // Nothing in this call asks for read-only access. The open still succeeds, and both the file and
  // the database report the state they ended up with.
  TAbstractFile* file = db.OpenFile("t.dat", fsmDefault, false, false, false);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->ReadOnly());
  EXPECT_TRUE(db.ReadOnly());
  db.CloseFile(file);
  // A refused deletion is told by a false result, not by an exception.
  EXPECT_FALSE(db.aaDeleteFile("t.dat", fsmDefault));
}

// A store that cannot be had raises its cause, with the kind a caller acts
// on and the engine's own message.
TEST(PFSManagerTest, StoresThatCannotBeHadRaiseTheirCause) {
  struct TCase {
    const char* Name;
    const char* Password;       // the one the file is created with; none for no file
    const char* OpenPassword;
    bool Damage;
    TaaFileStoreMode Mode;
    TErrorKind Kind;
    const char* MessageStart;
  };
  // A null password means that no file is created, while an empty one creates a file without a
  // password, which the damaged case needs. The registry does not resolve fsmDefault to a store
  // itself, so that mode is an error here.
  const TCase cases[] = {
      {"missing", nullptr, "", false, fsmESFS, ekMissingFile, "File '"},
      {"wrong password", "secret", "other", false, fsmESFS, ekWrongPassword,
       "TESingleFileSystem.Create - invalid password specified"},
      {"damaged header", "", "", true, fsmESFS, ekDamagedFile, "TESingleFileSystem.LoadHeader - Invalid ESFS file"},
      {"unknown store mode", nullptr, "", false, fsmDefault, ekOther,
       "TPFSManager.GetPFSHandle - Unsuuported file store mode."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string name = dir.File("db.edb");
    // The temporary creates the container and closes it again within the statement.
    if (c.Password) TESingleFileSystem(name, kOpenCreate, c.Password);
    if (c.Damage) {
      TBytes bytes = ReadFileBytes(name);
      // Overwrites the start of the container header and leaves the part header before it intact,
      // so the file is still recognised and the refusal comes from LoadHeader.
      std::fill(bytes.begin() + TESFSHugeFile::kPartHeaderSize,
                bytes.begin() + TESFSHugeFile::kPartHeaderSize + 16, 0x55);
      WriteFileBytes(name, bytes);
    }
    TPFSManager registry;
    bool readOnly = false;
    try {
      registry.GetPFSHandle(name, c.OpenPassword, dfmNormal, false, readOnly, c.Mode);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Kind(), c.Kind);
      // rfind with position 0 tests for a prefix. Only the start is compared because some messages
      // go on with the path of the temporary folder.
      EXPECT_EQ(e.Message().rfind(c.MessageStart, 0), 0u) << e.Message();
    }
    // A store that failed to open must not stay registered, or a later request would find it.
    EXPECT_EQ(registry.FindPFS(name, c.Mode), nullptr);
  }
  TTempDir dir;
  TPFSManager registry;
  // The last argument marks the database as in memory, and the call is refused on that ground
  // although neither file exists.
  EXPECT_EQ(MessageOf([&] { registry.RenamePhysESFS(dir.File("a.edb"), dir.File("b.edb"), true); }),
            "TPFSManager.RenamePhysESFS - Cannot rename in-memory database.");
}

TEST(DatabaseManagerTest, ListsTheTablesOfItsDefaultStore) {
  TTempDir dir;
  const std::string file = dir.File("db.edb");
  // The same steps run on a folder and on a database file inside it. Only the file has to be
  // created first, and its tables go into the container, so the folder's own files do not mix with
  // them.
  for (const std::string& name : {dir.Path().string(), file}) {
    TOwnDatabase db(name);
    if (name == file) db.CreateDatabase();
    for (const char* inner : {"A.dat", "A.idx", "B.dat", "B.bif"})
      db.CloseFile(db.OpenFile(inner, fsmDefault, false, false, true));
    std::vector<std::string> tables = db.GetNonTempTablesList();
    std::sort(tables.begin(), tables.end());
    // Only .dat files count as tables; A.idx and B.bif add nothing to the list.
    EXPECT_EQ(tables, (std::vector<std::string>{"A", "B"})) << name;
  }
}

// Database files hold the customers' CPFs and salaries: a new database file
// and a new table file of a folder database are their owner's alone, even
// where the umask would let every local user read them.
TEST(DatabaseManagerTest, NewDatabaseFilesAreTheirOwnersAlone) {
  namespace fs = std::filesystem;
  TTempDir dir;
  const std::string file = dir.File("db.edb");
  // With this mask a file created with mode 0666 would come out as 0644, readable by everyone, so
  // a pass can't be owed to a strict mask of the environment. The mask belongs to the whole
  // process, so the old one is kept and restored.
  const mode_t umask = ::umask(022);
  {
    TPFSManager registry;
    TEasyDatabaseManager folder(dir.Path().string(), "", dfmNormal, false, false, registry);
    folder.CloseFile(folder.OpenFile("A.dat", fsmDefault, false, false, true));
    TEasyDatabaseManager database(file, "", dfmNormal, false, false, registry);
    database.CreateDatabase();
  }
  ::umask(umask);
  // Compares the full set of permission bits, so one extra bit for group or others fails as surely
  // as a missing one for the owner.
  for (const std::string& path : {dir.File("A.dat"), file})
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write)
        << path;
}

TEST(DatabaseManagerTest, CreatingNeedsAnExistingDirectory) {
  TTempDir dir;
  const std::string name = dir.File("nowhere") + "/db.edb";
  // Constructing the manager for a path that can't exist raises nothing; the directory is checked
  // when the file is to be created.
  TOwnDatabase db(name);
  EXPECT_EQ(MessageOf([&] { db.CreateDatabase(); }),
            "TEasyDatabaseManager.CreateDatabase - Cannot create database file \"" + name + "\" as the directory \"" +
                dir.File("nowhere") + "\" does not exist");
}

// A creation the volume has no room for keeps its message and says why by
// its kind; the process's file-size limit stands in for a full disk.
TEST(DatabaseManagerTest, ACreationWithoutRoomIsADiskFull) {
  TTempDir dir;
  const std::string name = dir.File("full.edb");
  // Runs in a child process because the lowered limit and the ignored signal would otherwise stay
  // in force for the tests that follow.
  const int status = InChild([&] {
    // By default this signal ends a process that writes past its file-size limit. Ignored, it lets
    // the write fail with an error that the engine can report.
    signal(SIGXFSZ, SIG_IGN);
    // 512 bytes hold the 280-byte part header but not the first 4096-byte page, so the creation
    // breaks off partway.
    const rlimit limit{512, 512};
    setrlimit(RLIMIT_FSIZE, &limit);
    TOwnDatabase db(name);
    try {
      db.CreateDatabase();
    } catch (const Exception& e) {
      const bool expected = e.Kind() == ekDiskFull &&
                            e.Message() == "TEasyDatabaseManager.CreateDatabase - Cannot create database file \"" +
                                               name + "\"";
      // Exit code 0 is the expected error, 2 a different one, and 1 no error at all. _exit ends
      // the child without running the test framework's own cleanup.
      _exit(expected ? 0 : 2);
    }
    _exit(1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(DatabaseManagerTest, WholeDatabaseOperationsWaitForTablesToBeReleased) {
  TTempDir dir;
  const std::string name = dir.File("busy.edb");
  TOwnDatabase db(name);
  db.CreateDatabase();
  {
    // Holding this manager is what makes the table count as connected. The end of the block
    // releases it, and only then do the operations below go through.
    auto table = db.GetDataManager("T");
    EXPECT_EQ(table, db.GetDataManager("t"));  // one manager per table, case ignored
    EXPECT_EQ(MessageOf([&] { db.CreateDatabase(); }),
              "TEasyDatabaseManager.CreateDatabase - Some datasets are connected.");
    EXPECT_EQ(MessageOf([&] { db.DeleteDatabase(); }),
              "TEasyDatabaseManager.DeleteDatabase - Some datasets are connected.");
  }
  EXPECT_TRUE(db.RenameDatabase(dir.File("moved.edb")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("moved.edb")));
  // The manager follows the rename, so this deletes moved.edb, and GetExists then answers for that
  // name.
  EXPECT_TRUE(db.DeleteDatabase());
  EXPECT_FALSE(db.GetExists());
}

TEST(DatabaseManagerTest, InMemoryFilesStartAsCopiesOfTheStoredOnes) {
  TTempDir dir;
  TOwnDatabase db(dir.Path().string());
  TAbstractFile* stored = db.OpenFile("m.dat", fsmDefault, false, false, true);
  stored->WriteBuffer("stored", 6);
  db.CloseFile(stored);
  // A bare memory store refuses to open a file it has never held. Here it works without the
  // creation flag because the database manager first fills the memory file from the stored one.
  TAbstractFile* memory = db.OpenFile("m.dat", fsmInMemory, false, false, false);
  ASSERT_NE(memory, nullptr);
  char back[6];
  memory->ReadBuffer(back, 6);
  EXPECT_EQ(std::string(back, 6), "stored");
  memory->SetPosition(0);
  // The text has the same length as the stored one, so only the content can tell whether the write
  // reached the disk file.
  memory->WriteBuffer("MEMORY", 6);
  db.CloseFile(memory);
  // The stored file is untouched.
  stored = db.OpenFile("m.dat", fsmDefault, true, false, false);
  stored->ReadBuffer(back, 6);
  EXPECT_EQ(std::string(back, 6), "stored");
  db.CloseFile(stored);
}

// ---------------------------------------------------------------- a database file in parts

constexpr int kSplitRecords = 40;

// The single source of the expected names, used both to fill the table and to check it. The
// longest, "CLIENTE 39", has 10 characters and fits the field of 20.
std::string SplitRecordName(int i) { return "CLIENTE " + std::to_string(i); }

// A database file in parts of 4096 bytes holding table T of kSplitRecords
// records.
std::string CreateSplitDatabase(const TTempDir& dir) {
  const std::string name = dir.File("db.edb");
  { TESingleFileSystem container(name, kOpenCreate, {}, {}, {}, false, 4096, 8, 4096); }
  {
    TOwnDatabase db(name);
    TEasyDataManager table("T", db);
    table.CreateTable({{"NOME", ftString, 20}});
    EXPECT_EQ(table.OpenTable(), otOk);
    std::vector<uint8_t> record(table.Layout().recInfoBufferSize);
    for (int i = 0; i < kSplitRecords; ++i) {
      // Clears the whole buffer so that nothing of the previous record stays and the name ends in
      // a zero byte. HoldsTheSplitTable reads it back as a C string and depends on that.
      std::fill(record.begin(), record.end(), 0);
      const std::string text = SplitRecordName(i);
      std::copy(text.begin(), text.end(), record.begin());
      // Record IDs start at 1 while the loop and ReadRecord count from 0.
      table.Layout().SetRecordID(record.data(), static_cast<uint32_t>(i + 1));
      table.aaAddRecord(record.data(), -1);
    }
    table.CloseTable();
  }
  return name;
}

// The part files of a database file, sorted; none when it does not open.
std::vector<std::string> PartsOf(const std::string& name) {
  TESFSHugeFile file(name, -1, false, false, true);
  std::vector<std::string> parts = file.Open(false) ? file.PartFileNames() : std::vector<std::string>();
  std::sort(parts.begin(), parts.end());
  return parts;
}

// Whether the database opens read-only and its table T holds every record.
bool HoldsTheSplitTable(const std::string& name) {
  bool whole = false;
  {
    TOwnDatabase db(name, "", dfmNormal, false, true);
    TEasyDataManager table("T", db);
    // The conditions run from left to right: a missing file is never opened, and records are read
    // only when the count is exactly 40. A lost or doubled record therefore gives false before any
    // name is compared.
    if (std::filesystem::exists(name) && table.OpenTable() == otOk && table.RecordCount() == kSplitRecords) {
      std::vector<uint8_t> record(table.Layout().recInfoBufferSize);
      whole = true;
      for (int i = 0; i < kSplitRecords; ++i) {
        table.ReadRecord(i, record.data());
        // Once false, the result stays false, but the loop still reads the remaining records and
        // the table is closed in the normal way.
        whole = whole && reinterpret_cast<const char*>(record.data()) == SplitRecordName(i);
      }
      table.CloseTable();
    }
  }
  return whole;
}

// Returns full paths in sorted order, the same form as PartsOf, so the two lists can be compared
// directly. Directory iteration has no fixed order of its own.
std::vector<std::string> FilesIn(const TTempDir& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Copying, renaming and deleting take every part along: a copy has parts of
// its own, so that it outlives the original.
TEST(DatabaseManagerTest, ASplitDatabaseFileIsCopiedRenamedAndDeletedWithAllItsParts) {
  TTempDir dir;
  const std::string name = CreateSplitDatabase(dir);
  const size_t parts = PartsOf(name).size();
  // With more than two parts, an operation that handled just the first file, or just one more,
  // would be caught.
  ASSERT_GT(parts, 2u);
  const std::string copy = dir.File("copy.edb");
  ASSERT_TRUE(TEasyDatabaseManager(name).CopyDatabase(copy));
  EXPECT_EQ(PartsOf(copy).size(), parts);
  // Every part of the copy must carry the copy's own path as a prefix; one that still pointed at
  // db.edb would be lost with the original.
  for (const std::string& part : PartsOf(copy)) EXPECT_EQ(part.rfind(copy, 0), 0u) << part;
  ASSERT_TRUE(TEasyDatabaseManager(name).DeleteDatabase());
  // Whatever is left in the folder must belong to the copy, so a forgotten part of the original
  // shows up here.
  for (const std::string& file : FilesIn(dir)) EXPECT_EQ(file.rfind(copy, 0), 0u) << file;
  EXPECT_TRUE(HoldsTheSplitTable(copy));

  const std::string moved = dir.File("moved.edb");
  ASSERT_TRUE(TEasyDatabaseManager(copy).RenameDatabase(moved));
  // The folder holds exactly the parts of the renamed database, with no file left under the old
  // name and no stray one from the rename.
  EXPECT_EQ(FilesIn(dir), PartsOf(moved));
  EXPECT_EQ(PartsOf(moved).size(), parts);
  EXPECT_TRUE(HoldsTheSplitTable(moved));
  ASSERT_TRUE(TEasyDatabaseManager(moved).DeleteDatabase());
  EXPECT_TRUE(FilesIn(dir).empty());
}

// A process killed at any point of renaming a database file in parts leaves
// one that opens whole under the old name or the new.
TEST(DatabaseManagerTest, ARenameKilledAtAnyPointLeavesTheDatabaseUnderOneOfItsNames) {
  // Built once and copied in each round, so that every rename starts from the same files.
  const TTempDir pristine;
  ASSERT_GT(PartsOf(CreateSplitDatabase(pristine)).size(), 2u);
  bool killed = true;
  // Each round kills the rename one file change later than the last, until a run gets through
  // unharmed. The bound of 200 keeps a rename that never completes from looping forever.
  for (int change = 1; killed && change < 200; ++change) {
    SCOPED_TRACE("killed at change " + std::to_string(change));
    TTempDir dir;
    for (const auto& part : std::filesystem::directory_iterator(pristine.Path()))
      std::filesystem::copy_file(part.path(), dir.Path() / part.path().filename());
    const std::string name = dir.File("db.edb");
    const std::string moved = dir.File("moved.edb");
    killed = RunKilledAtFileChange(change, [] {}, [&] {
      // Inside the child a failed rename can only be told by an exit code, as an expectation there
      // would not reach the parent's results.
      if (!TEasyDatabaseManager(name).RenameDatabase(moved)) _exit(5);
    });
    if (killed) {
      EXPECT_TRUE(HoldsTheSplitTable(name) || HoldsTheSplitTable(moved));
    } else {
      // A rename that ran to its end has no choice of names left: the table must be whole under
      // the new one.
      EXPECT_TRUE(HoldsTheSplitTable(moved));
    }
  }
  // If the loop stopped at its bound, the final state was never tested, so that counts as a
  // failure too.
  EXPECT_FALSE(killed) << "the rename never got through";
}

}  // namespace
