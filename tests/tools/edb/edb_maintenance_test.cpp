// The maintenance commands of edb, run as a separate program: compact a
// container that has dead pages, repair one with a damaged page (keeping the
// file with a zeroed page or dropping it), repair the tables of a database
// (a damaged one kept with its backup or dropped, an enciphered one with its
// password), and change the password from each of the places a new password
// may come from.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/container/single_file_system.h"
#include "tests/support/small_table.h"
#include "tests/tools/edb/edb_runner.h"

namespace {

class EdbMaintenanceTest : public EdbTest {
 protected:
  // A compact-mode container with a file of three pages, a small file, and
  // the pages of a removed file.
  void Sample(const std::string& password = {}) {
    ASSERT_EQ(Edb("create db.edb --mode compact", password).Status, 0);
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
  EXPECT_EQ(run.Out, "");
  EXPECT_LT(Size(), before);
  EXPECT_FALSE(Leftover());
  EXPECT_EQ(Edb("get db.edb Dados/big.bin -").Out, FBig);
  EXPECT_EQ(Edb("get db.edb small.bin -").Out, "pequeno");
  EXPECT_NE(Edb("compact").Status, 0);
  EXPECT_NE(Edb("compact missing.edb").Status, 0);
}

TEST_F(EdbMaintenanceTest, RepairOfADamagedPage) {
  struct TCase {
    const char* Options;
    const char* Log;
    bool Kept;
  };
  for (const TCase& c : {TCase{"", "", true}, TCase{" --drop-damaged", "File \"\\Dados\\big.bin\" deleted. \r\n", false}}) {
    SCOPED_TRACE(c.Options);
    Sample();
    std::string raw = ReadFile(FDir.File("db.edb"));
    const size_t at = raw.find(FBig.substr(512, 512));
    ASSERT_NE(at, std::string::npos);
    raw[at + 3] ^= 1;
    Write("db.edb", raw);

    const TRun run = Edb(std::string("repair db.edb") + c.Options);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, c.Log);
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
    TEasyDatabaseManager db(FDir.File("db.edb"));
    if (db.OpenESFSFile()) {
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
    EXPECT_EQ(run.Out, "");
    EXPECT_LE(std::filesystem::file_size(FDir.File("db.edb")), sizeBefore);
    EXPECT_EQ(Edb("tables db.edb").Out, "SOLVARIS\n");
    EXPECT_EQ(Summary("SOLVARIS").BlobValues, sound.BlobValues);

    Damage("SOLVARIS.bif", 4);
    run = Edb(std::string("repair db.edb") + c.Options);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, std::string("Table \"SOLVARIS\" repaired with errors. Error log:\r\n"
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
    TEasyDatabaseManager db(FDir.File("db.edb"));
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
  EXPECT_EQ(run.Out, "\r\nRepairDatabase cancelled. Original database file restored.");
  EXPECT_EQ(Summary("SEGREDO", "senha").Records, 3);
  EXPECT_EQ(Edb("tables db.edb").Out, "SEGREDO\n");

  run = Edb("repair db.edb", "senha");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(Summary("SEGREDO", "senha").Records, 3);
  EXPECT_EQ(Edb("tables db.edb").Out, "SEGREDO\n");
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
