// The maintenance commands of edb, run as a separate program: compact a
// container that has dead pages, repair one with a damaged page (keeping the
// file with a zeroed page or dropping it), compact a database with a damaged
// table page, a cut-off file or a damaged directory element (each fails,
// says what it met, and check names it afterwards), repair the tables of a
// database (a damaged one kept with its backup or dropped, an enciphered one
// with its password), and change the password from each of the places a new
// password may come from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "engine/storage/container/page_file_manager.h"
#include "engine/storage/container/single_file_system.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "tests/support/small_table.h"
#include "tests/tools/edb/edb_runner.h"
#include "tests/support/own_database.h"

namespace {

class EdbMaintenanceTest : public EdbTest {
 protected:
  // A compact-mode container with a file of three pages, a small file, and
  // the pages of a removed file.
  void Sample(const std::string& password = {}) {
    ASSERT_EQ(Edb("create db.edb --force --mode compact", password).Status, 0);
    Write("big.bin", FBig);
    Write("small.bin", "pequeno");
    Write("gone.bin", std::string(20000, 'g'));
    for (const char* args : {"put db.edb Dados/big.bin big.bin", "put db.edb small.bin small.bin",
                             "put db.edb gone.bin gone.bin", "rm db.edb gone.bin"})
      ASSERT_EQ(Edb(args, password).Status, 0) << args;
  }
  int64_t Size() const { return static_cast<int64_t>(std::filesystem::file_size(FDir.File("db.edb"))); }
  bool Leftover() const {
    return std::filesystem::exists(FDir.File("db.edb_new")) || std::filesystem::exists(FDir.File("db.edb0"));
  }
  // What compact and repair print before their closing size line.
  static std::string LogOf(const std::string& out) { return out.substr(0, out.rfind("size: ")); }
  // The file's size before and after, from the closing line.
  static std::pair<long long, long long> SizesOf(const std::string& out) {
    long long before = -1, after = -1;
    const size_t at = out.rfind("size: ");
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "size: %lld bytes before, %lld bytes after", &before, &after);
    return {before, after};
  }

  // Three pages of 512 bytes, each different.
  const std::string FBig = [] {
    std::string bytes(1536, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 23 + i / 512);
    return bytes;
  }();
};

TEST_F(EdbMaintenanceTest, CompactDropsDeadPages) {
  Sample();
  const int64_t before = Size();
  const TRun run = Edb("compact db.edb");
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "size: " + std::to_string(before) + " bytes before, " + std::to_string(Size()) +
                         " bytes after\n");
  EXPECT_LT(Size(), before);
  EXPECT_FALSE(Leftover());
  EXPECT_EQ(Edb("get db.edb Dados/big.bin -").Out, FBig);
  EXPECT_EQ(Edb("get db.edb small.bin -").Out, "pequeno");
  EXPECT_NE(Edb("compact").Status, 0);
  EXPECT_NE(Edb("compact missing.edb").Status, 0);
}

// Compact, repair and passwd put a rebuilt file in the old one's place: it
// keeps the old one's permissions and owner, a symbolic link stays a link to
// the rebuilt file, and a file with other hard links is refused, since they
// would go on naming the old file.
TEST_F(EdbMaintenanceTest, TheRebuiltFileTakesThePlaceOfTheOldOne) {
  namespace fs = std::filesystem;
  Sample();
  const std::string db = FDir.File("db.edb");
  const char* const commands[] = {"compact", "repair", "passwd"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(chown(db.c_str(), 1234, 5678), 0);
    fs::create_symlink(db, FDir.File("link.edb"));
    const TRun run = Edb(std::string(command) + " link.edb", {}, "segredo");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(fs::is_symlink(FDir.File("link.edb")));
    EXPECT_EQ(fs::status(db).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct stat st;
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    fs::remove(FDir.File("link.edb"));
    // passwd enciphered the file with "segredo"; the other two keep it plain.
    const std::string password = command == std::string("passwd") ? "segredo" : "";
    EXPECT_EQ(Edb("get db.edb small.bin -", password).Out, "pequeno");
    EXPECT_FALSE(Leftover());
  }
  fs::create_hard_link(db, FDir.File("other.edb"));
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const TRun run = Edb(std::string(command) + " db.edb", "segredo", "outro");
    EXPECT_NE(run.Status, 0);
    EXPECT_NE((run.Out + run.Err).find("hard links"), std::string::npos) << run.Out << run.Err;
    EXPECT_TRUE(fs::equivalent(db, FDir.File("other.edb")));
    EXPECT_EQ(Edb("get other.edb small.bin -", "segredo").Out, "pequeno");
  }
}

TEST_F(EdbMaintenanceTest, RepairOfADamagedPage) {
  struct TCase {
    const char* Options;
    const char* Log;
    bool Kept;
  };
  for (const TCase& c :
       {TCase{"", "File \"\\Dados\\big.bin\": bytes 512-1023 cannot be read and are replaced by zeros.\r\n", true},
        TCase{" --drop-damaged", "File \"\\Dados\\big.bin\" deleted. \r\n", false}}) {
    SCOPED_TRACE(c.Options);
    Sample();
    std::string raw = ReadFile(FDir.File("db.edb"));
    const size_t at = raw.find(FBig.substr(512, 512));
    ASSERT_NE(at, std::string::npos);
    raw[at + 3] ^= 1;
    Write("db.edb", raw);

    // The damage met makes the repair fail, whether it kept the file or not.
    const TRun run = Edb(std::string("repair db.edb") + c.Options);
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_EQ(LogOf(run.Out), c.Log);
    EXPECT_FALSE(Leftover());
    std::string zeroed = FBig;
    std::fill(zeroed.begin() + 512, zeroed.begin() + 1024, '\0');
    const TRun get = Edb("get db.edb Dados/big.bin -");
    EXPECT_EQ(get.Status == 0, c.Kept);
    if (c.Kept) {
      EXPECT_TRUE(get.Out == zeroed);
    }
    EXPECT_EQ(Edb("get db.edb small.bin -").Out, "pequeno");
  }
}

// What a table of db.edb holds, read in this process, which lets the file go
// again before edb runs next.
struct TTableSummary {
  int64_t Records = -1;  // -1: the table does not open
  int BlobValues = 0;    // values that are not empty
};

class EdbTableRepairTest : public EdbMaintenanceTest {
 protected:
  TTableSummary Summary(const std::string& table, const std::string& password = {}) {
    TTableSummary summary;
    TOwnDatabase db(FDir.File("db.edb"));
    {
      db.OpenESFSFile();
      TEasyDataManager data(table, db);
      data.SetPassword(password);
      if (data.OpenTable() == otOk) {
        summary.Records = data.RecordCount();
        for (int64_t r = 0; r < data.RecordCount(); ++r)
          for (int f = 0; f < static_cast<int>(data.Fields().size()); ++f)
            if (IsBlobType(data.Fields()[f].Type) && !data.aaReadBLOBValue(f, r).empty()) ++summary.BlobValues;
      }
    }
    db.CloseESFSFile();
    return summary;
  }

  // Overwrites bytes of an inner file of db.edb.
  void Damage(const std::string& innerFile, int64_t at) {
    TESingleFileSystem fs(FDir.File("db.edb"), kOpenReadWrite);
    const int32_t h = fs.FileOpen(innerFile, kFileOpenReadWrite);
    ASSERT_GE(h, 0);
    const std::string garbage(16, '\xAB');
    ASSERT_EQ(fs.FileSeek(h, 0, at), at);
    ASSERT_EQ(fs.FileWrite(h, garbage.data(), 16), 16);
    fs.FileClose(h);
  }
};

// A sample database repairs without a word, into a file no larger than it
// was (the tables' copies leave no dead pages behind); with its BLOB index damaged the
// customers come back without their notes, the original stays as the backup,
// and with --drop-damaged the repaired table goes.
TEST_F(EdbTableRepairTest, ASampleWithADamagedTable) {
  struct TCase {
    const char* Options;
    const char* Tail;
    const char* Tables;
  };
  for (const TCase& c : {TCase{"", "", "SOLVARIS\nSOLVARIS_backup\n"},
                         TCase{" --drop-damaged", "Table deleted.\r\n", "SOLVARIS_backup\n"}}) {
    SCOPED_TRACE(c.Options);
    std::filesystem::remove(FDir.File("db.edb"));
    ASSERT_EQ(Edb("sample db.edb --customers 40").Status, 0);
    const TTableSummary sound = Summary("SOLVARIS");
    ASSERT_EQ(sound.Records, 40);
    ASSERT_GT(sound.BlobValues, 0);
    const auto sizeBefore = std::filesystem::file_size(FDir.File("db.edb"));
    TRun run = Edb(std::string("repair db.edb") + c.Options);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(LogOf(run.Out), "");
    EXPECT_EQ(SizesOf(run.Out).first, static_cast<long long>(sizeBefore));
    EXPECT_LE(std::filesystem::file_size(FDir.File("db.edb")), sizeBefore);
    EXPECT_EQ(Edb("tables db.edb").Out, "SOLVARIS\n");
    EXPECT_EQ(Summary("SOLVARIS").BlobValues, sound.BlobValues);

    Damage("SOLVARIS.bif", 4);
    run = Edb(std::string("repair db.edb") + c.Options);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(LogOf(run.Out), std::string("Table \"SOLVARIS\" repaired with errors. Error log:\r\n"
                                   "Error in TEasyDataset.RepairTable - BLOB index is damaged, BLOB values are lost.\r\n"
                                   "Errors occured while repairing table. Original table is copied as "
                                   "\"SOLVARIS_backup\"\r\n") +
                           c.Tail);
    EXPECT_FALSE(Leftover());
    EXPECT_EQ(Edb("tables db.edb").Out, c.Tables);
    if (!*c.Tail) {
      const TTableSummary repaired = Summary("SOLVARIS");
      EXPECT_EQ(repaired.Records, 40);
      EXPECT_EQ(repaired.BlobValues, 0);
    }
  }
}

// An enciphered table opens with the database's password; without one that
// fits, the repair stops there and the table stays as it was.
TEST_F(EdbTableRepairTest, AnEncipheredTableNeedsItsPassword) {
  {
    TOwnDatabase db(FDir.File("db.edb"));
    db.CreateDatabase();
    {
      TEasyDataManager table("SEGREDO", db);
      table.SetPassword("senha");
      table.SetEncrypted(true);
      table.CreateTable(kCustomerFields);
      ASSERT_EQ(table.OpenTable(), otOk);
      for (uint32_t id = 1; id <= 3; ++id) table.aaAddRecord(CustomerRecord(table, id, 7, "Sigilo", 1).data(), -1);
    }
    db.CloseESFSFile();
  }
  TRun run = Edb("repair db.edb");
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(LogOf(run.Out), "\r\nRepairDatabase cancelled. Original database file restored.");
  EXPECT_EQ(Summary("SEGREDO", "senha").Records, 3);
  EXPECT_EQ(Edb("tables db.edb").Out, "SEGREDO\n");

  run = Edb("repair db.edb", "senha");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(LogOf(run.Out), "");
  EXPECT_EQ(Summary("SEGREDO", "senha").Records, 3);
  EXPECT_EQ(Edb("tables db.edb").Out, "SEGREDO\n");
}

// Damage a compaction meets fails it, is named in its log, and is named by
// check afterwards; the database still opens with every record it had.
class EdbDamagedCompactionTest : public EdbTableRepairTest {
 protected:
  // A sample database of so many customers; its bytes.
  std::string MakeSample(int customers) {
    std::filesystem::remove(FDir.File("db.edb"));
    EXPECT_EQ(Edb("sample db.edb --customers " + std::to_string(customers)).Status, 0);
    return ReadFile(FDir.File("db.edb"));
  }
  // Where page pageNo of db.edb starts in the file.
  static size_t PageAt(int32_t pageNo) { return 280 + static_cast<size_t>(pageNo) * 4096; }
  // A data page of an inner file of db.edb.
  int32_t DataPage(const std::string& inner, int index) {
    TESingleFileSystem fs(FDir.File("db.edb"), kOpenReadOnly);
    const TDirectoryElement& element = fs.Directory().ReadItem(fs.Directory().FindByName(inner));
    TFFPage map = fs.PageManager().AllocPageBuffer();
    EXPECT_TRUE(fs.PageManager().ReadPage(map, element.FirstMapPageNo));
    int32_t pageNo;
    std::memcpy(&pageNo, map.Data.data() + 4 * index, 4);
    return pageNo;
  }
  // Changes the directory element of an inner file behind a valid checksum.
  void EditElement(const std::string& inner, const std::function<void(TDirectoryElement&)>& edit) {
    TPageFileManager pages(FDir.File("db.edb"), kOpenReadWrite, "", "", "", false, 0, 0, -1);
    TFFPage page = pages.AllocPageBuffer();
    const size_t perPage = page.Data.size() / sizeof(TDirectoryElement);
    for (int32_t p = pages.Header().DIRFirstPageNo; p != -1; p = page.Header.NextPageNo) {
      ASSERT_TRUE(pages.ReadPage(page, p));
      for (size_t slot = 0; slot < perPage; ++slot) {
        TDirectoryElement element;
        std::memcpy(&element, page.Data.data() + slot * sizeof element, sizeof element);
        if (inner != element.FileName) continue;
        edit(element);
        std::memcpy(page.Data.data() + slot * sizeof element, &element, sizeof element);
        ASSERT_TRUE(pages.WritePage(page, p));
        return;
      }
    }
    FAIL() << inner;
  }
};

// One flipped bit in a page of the customer records: the page becomes
// zeros, which the log names by its bytes; check names the records lost.
TEST_F(EdbDamagedCompactionTest, AFlippedBitInATablePage) {
  std::string bytes = MakeSample(50);
  // Past the table's header and column definitions, which take pages too.
  const int32_t page = DataPage("SOLVARIS.dat", 5);
  bytes[PageAt(page) + 32 + 300] ^= 0x04;
  Write("db.edb", bytes);
  TRun check = Edb("check db.edb");
  EXPECT_EQ(check.Status, 1);
  EXPECT_NE(check.Out.find("cannot be read from SOLVARIS.dat\n"), std::string::npos) << check.Out;

  const TRun run = Edb("compact db.edb");
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(LogOf(run.Out), "File \"\\SOLVARIS.dat\": bytes 20320-24383 cannot be read and are replaced by zeros.\r\n");
  EXPECT_NE(run.Err.find("edb compact: the file was rebuilt, but the damage listed above could not be undone"),
            std::string::npos)
      << run.Err;
  EXPECT_FALSE(Leftover());

  check = Edb("check db.edb");
  EXPECT_EQ(check.Status, 1);
  EXPECT_NE(check.Out.find(": it lies in a page of zeros (SOLVARIS.dat bytes 20320-24383), as a compaction leaves a "
                           "page it could not read: the record is lost\n"),
            std::string::npos)
      << check.Out;
  // The records lost are left out of the index and value checks.
  EXPECT_EQ(check.Out.find("out of key order"), std::string::npos) << check.Out;
  EXPECT_NE(check.Out.find("damage: SOLVARIS, record 1 to SOLVARIS, record 4 (4 findings): it lies in a page of zeros"),
            std::string::npos)
      << check.Out;
  EXPECT_EQ(check.Out.find("warning:"), std::string::npos) << check.Out;
  EXPECT_EQ(Edb("tables db.edb").Out, "SOLVARIS\n");
  EXPECT_EQ(Summary("SOLVARIS").Records, 50);
}

// A file cut short loses the page maps of three of the table's files: the
// rebuild cannot save them, so compact and repair fail and leave the file as
// it was; --drop-damaged drops them, and fails all the same.
TEST_F(EdbDamagedCompactionTest, ACutOffFileIsKept) {
  std::string bytes = MakeSample(200);
  bytes.resize(bytes.size() / 10);
  Write("db.edb", bytes);
  for (const char* command : {"compact db.edb", "repair db.edb"}) {
    SCOPED_TRACE(command);
    const TRun run = Edb(command);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Out.find("File \"\\SOLVARIS.idx\" cannot be saved: its page map cannot be read.\r\n"),
              std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("RepairFile refused: the files above cannot be saved. Original file kept.\r\n"
                           "size: " + std::to_string(bytes.size()) + " bytes before, " + std::to_string(bytes.size()) +
                           " bytes after\n"),
              std::string::npos)
        << run.Out;
    EXPECT_EQ(run.Out.find("deleted"), std::string::npos) << run.Out;
    EXPECT_TRUE(ReadFile(FDir.File("db.edb")) == bytes) << "the file was changed";
    EXPECT_FALSE(Leftover());
  }
  const TRun dropped = Edb("repair db.edb --drop-damaged");
  EXPECT_EQ(dropped.Status, 1);
  EXPECT_NE(dropped.Out.find("File \"\\SOLVARIS.idx\" deleted. \r\n"), std::string::npos) << dropped.Out;
}

// A folder flag set on the table's record file, behind a valid checksum:
// check names it and the table it leaves without records, not unused space;
// compaction keeps the file's pages under a recovery name and fails.
TEST_F(EdbDamagedCompactionTest, AFolderFlagOnTheRecordFile) {
  MakeSample(50);
  const std::string records = [&] {
    TESingleFileSystem fs(FDir.File("db.edb"), kOpenReadOnly);
    const int32_t h = fs.FileOpen("SOLVARIS.dat", kFileOpenRead);
    std::string bytes(static_cast<size_t>(fs.FileSeek(h, 2, 0)), '\0');
    fs.FileSeek(h, 0, 0);
    fs.FileRead(h, bytes.data(), static_cast<int64_t>(bytes.size()));
    fs.FileClose(h);
    return bytes;
  }();
  EditElement("SOLVARIS.dat", [](TDirectoryElement& element) { element.IsFolder = 1; });
  TRun check = Edb("check db.edb");
  EXPECT_EQ(check.Status, 1);
  EXPECT_NE(check.Out.find("damage: file \\SOLVARIS.dat: it is marked as a folder, but has a page map"),
            std::string::npos)
      << check.Out;
  EXPECT_NE(check.Out.find("damage: table \\SOLVARIS: it has SOLVARIS.idx, SOLVARIS.bif, SOLVARIS.bdf but not "
                           "SOLVARIS.dat\n"),
            std::string::npos)
      << check.Out;
  EXPECT_EQ(check.Out.find("unused space"), std::string::npos) << check.Out;

  const TRun run = Edb("compact db.edb");
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(LogOf(run.Out).find(") kept as \"\\SOLVARIS.dat.recovered\": it is marked as a folder, but has a page "
                                "map.\r\n"),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(Edb("get db.edb SOLVARIS.dat.recovered -").Out, records);
  check = Edb("check db.edb");
  EXPECT_EQ(check.Status, 1);
  EXPECT_NE(check.Out.find("damage: file \\SOLVARIS.dat.recovered: a compaction kept it under a recovery name"),
            std::string::npos)
      << check.Out;
}

TEST_F(EdbMaintenanceTest, PasswdTakesTheNewPasswordFromEnvironmentOrFile) {
  struct TCase {
    const char* Old;
    const char* Args;
    const char* NewInEnvironment;
    const char* New;
  };
  for (const TCase& c : {TCase{"", "passwd db.edb", "nova", "nova"},
                         TCase{"velha", "passwd db.edb --new-password-file pw.txt", "", "do arquivo"},
                         TCase{"velha", "passwd db.edb --new-password-file empty.txt", "", ""}}) {
    SCOPED_TRACE(c.Args);
    Sample(c.Old);
    Write("pw.txt", "do arquivo\n");
    Write("empty.txt", "\n");
    const TRun run = Edb(c.Args, c.Old, c.NewInEnvironment);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_FALSE(Leftover());
    EXPECT_EQ(Edb("get db.edb small.bin -", c.New).Out, "pequeno");
    EXPECT_EQ(Edb("get db.edb Dados/big.bin -", c.New).Out, FBig);
    if (*c.Old) {
      const TRun old = Edb("get db.edb small.bin -", c.Old);
      EXPECT_EQ(old.Status == 0, *c.New == '\0');  // a container without password ignores the one given
    }
  }
}

// A new password rewrites the whole file: a page it cannot read becomes
// zeros, and passwd says so and fails, though the password did change.
TEST_F(EdbMaintenanceTest, PasswdPastADamagedPageFails) {
  Sample();
  std::string raw = ReadFile(FDir.File("db.edb"));
  const size_t at = raw.find(FBig.substr(512, 512));
  ASSERT_NE(at, std::string::npos);
  raw[at + 3] ^= 1;
  Write("db.edb", raw);
  const TRun run = Edb("passwd db.edb", {}, "nova");
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("the password was changed, but the file is damaged"), std::string::npos) << run.Err;
  EXPECT_EQ(Edb("get db.edb small.bin -", "nova").Out, "pequeno");
}

TEST_F(EdbMaintenanceTest, PasswdWithoutANewPasswordChangesNothing) {
  Sample("velha");
  const std::string before = ReadFile(FDir.File("db.edb"));
  const TRun run = Edb("passwd db.edb", "velha");
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find("EDB_NEW_PASSWORD"), std::string::npos) << run.Err;
  Write("long.txt", std::string(33, 'x'));
  EXPECT_NE(Edb("passwd db.edb --new-password-file long.txt", "velha").Status, 0);
  EXPECT_TRUE(ReadFile(FDir.File("db.edb")) == before);
  EXPECT_FALSE(Leftover());
}

}  // namespace
