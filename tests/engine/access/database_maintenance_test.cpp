// Tests of the database component's whole-file operations besides
// compaction: repairing a database (and a table whose BLOB data is
// damaged), renaming and copying the file, and recognising a database file.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/access/easy_database_handle.h"
#include "engine/storage/files/abstract_file.h"
#include "engine/storage/table/easy_database_manager.h"
#include "tests/engine/access/access_fixture.h"
#include "tests/support/file_bytes.h"

namespace {

using TMaintenanceTest = TAccessTest;

// A second component on the database's file with a dataset open on it.
struct TOtherUser {
  explicit TOtherUser(const std::string& fileName) {
    Database.SetDatabaseName("Other");
    Database.SetDatabaseFileName(fileName);
    Database.Open();
    Table.SetDatabaseName("Other");
    Table.SetTableName("CUSTOMERS");
    Table.Open();
  }
  TEasyDatabase Database;
  TRudeVivor Table;
};

TEST_F(TMaintenanceTest, RepairKeepsAHealthyDatabaseAndHonoursItsRefusals) {
  {
    auto table = OpenTable();
    AddRow(*table, 1, "Ana", 10);
    AddRow(*table, 2, "Bruno", 20);
  }
  std::string log;
  EXPECT_EQ(ErrorText([&] { Database.RepairDatabase(log, false); }),
            "TEasyDatabase.RepairDatabase -  Database is connected.");
  Database.Close();
  {
    TOtherUser other(Database.DatabaseFileName());
    EXPECT_EQ(ErrorText([&] { Database.RepairDatabase(log, false); }),
              "TEasyDatabase.RepairDatabase - Some datasets are connected.");
  }
  std::vector<double> progress;
  Database.OnProgress = [&](TEasyDatabase&, double percent, TaaProgressProcess process, bool&) {
    EXPECT_EQ(process, aappRepairDB);
    progress.push_back(percent);
  };
  EXPECT_TRUE(Database.RepairDatabase(log, false));
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  Database.OnProgress = [](TEasyDatabase&, double percent, TaaProgressProcess, bool& cancel) { cancel = percent > 0; };
  EXPECT_FALSE(Database.RepairDatabase(log, false));
  EXPECT_TRUE(log.ends_with("\r\nRepairDatabase cancelled. Original database file restored."));
  Database.OnProgress = nullptr;

  Database.Open();
  auto table = OpenTable();
  EXPECT_EQ(Names(*table), (std::vector<std::string>{"Ana", "Bruno"}));
  // The indexes came through: a duplicate code is still refused.
  EXPECT_ANY_THROW(AddRow(*table, 2, "Again"));
  EXPECT_EQ(Database.GetTablesList(), (std::vector<std::string>{"CUSTOMERS"}));
}

// A memo stored compressed whose data blocks are overwritten cannot be
// read back: its record cannot be copied, the table keeps its backup, and
// with deleteCorruptedFiles the damaged table goes.
TEST_F(TMaintenanceTest, RepairReportsATableWithDamagedBlobData) {
  {
    TRudeVivor notes;
    notes.SetDatabaseName("Test");
    notes.SetTableName("NOTES");
    notes.FieldDefs().Add("TEXTO", ftMemo);
    notes.BLOBCompression = clFastest;
    notes.CreateTable();
    notes.Open();
    notes.Append();
    notes.FieldByName("TEXTO").SetAsString(std::string(3000, 'x'));
    notes.Post();
  }
  Database.Close();
  Database.Open();
  {
    TEasyDatabaseManager& files = Database.Handle()->Files();
    TAbstractFile* data = files.OpenFile("NOTES.bdf", fsmDefault, false, false, false);
    ASSERT_NE(data, nullptr);
    const std::string garbage(static_cast<size_t>(data->GetSize()), '\x5A');
    data->Seek(0, 0);
    data->Write(garbage.data(), static_cast<int64_t>(garbage.size()));
    files.CloseFile(data);
  }
  Database.Close();
  std::string log;
  EXPECT_FALSE(Database.RepairDatabase(log, false));
  const std::string damaged =
      "repaired with errors. Error log:\r\n"
      "Error in TRudeVivor.RepairTable - error while saving data. Invalid record #0\r\n"
      "Errors occured while repairing table. Original table is copied as ";
  EXPECT_EQ(log, "Table \"NOTES\" " + damaged + "\"NOTES_backup\"\r\n");
  auto tables = [&] {
    std::vector<std::string> names = Database.GetTablesList();
    Database.Close();
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(tables(), (std::vector<std::string>{"CUSTOMERS", "NOTES", "NOTES_backup"}));

  // The repaired table is sound; the backup still holds the damage, and is
  // replaced by a copy of its own when damaged tables are dropped.
  log.clear();
  EXPECT_FALSE(Database.RepairDatabase(log, true));
  EXPECT_EQ(log, "Table \"NOTES_backup\" " + damaged + "\"NOTES_backup_backup\"\r\nTable deleted.\r\n");
  EXPECT_EQ(tables(), (std::vector<std::string>{"CUSTOMERS", "NOTES", "NOTES_backup_backup"}));
}

TEST_F(TMaintenanceTest, RenameMovesTheFileAndFollowsIt) {
  {
    auto table = OpenTable();
    AddRow(*table, 1, "Ana");
  }
  EXPECT_EQ(ErrorText([&] { Database.RenameDatabase("renamed.edb"); }),
            "RenameDatabase error. Database is connected.");
  Database.Close();
  {
    TOtherUser other(Database.DatabaseFileName());
    EXPECT_EQ(ErrorText([&] { Database.RenameDatabase("renamed.edb"); }),
              "TEasyDatabaseManager.RenameDatabase - Some datasets are connected.");
  }
  EXPECT_TRUE(Database.RenameDatabase(Dir.File("renamed.edb")));
  EXPECT_EQ(Database.DatabaseFileName(), Dir.File("renamed.edb"));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("test.edb")));
  Database.Open();
  EXPECT_EQ(OpenTable()->RecordCount(), 1);
  Database.Close();

  TEasyDatabase blank;
  EXPECT_EQ(ErrorText([&] { blank.RenameDatabase("x.edb"); }), "DatabaseFileName property is blank.");
  EXPECT_EQ(ErrorText([&] { blank.CopyDatabase("x.edb"); }), "DatabaseFileName property is blank.");
  TEasyDatabase memory;
  memory.SetDatabaseFileName(Dir.File("memory.edb"));
  memory.SetInMemory(true);
  EXPECT_EQ(ErrorText([&] { memory.RenameDatabase("x.edb"); }),
            "Cannot rename in-memory database. Only disk database can be renamed.");
}

// The copy holds what was posted, even before the table's log was written
// out, and the original stays open.
TEST_F(TMaintenanceTest, CopyTakesThePostedRowsOfAnOpenDatabase) {
  auto table = OpenTable();
  AddRow(*table, 1, "Ana");
  AddRow(*table, 2, "Bruno");
  EXPECT_TRUE(Database.CopyDatabase(Dir.File("copy.edb")));
  EXPECT_TRUE(table->Active());
  AddRow(*table, 3, "Carla");

  TEasyDatabase copy;
  copy.SetDatabaseName("Copy");
  copy.SetDatabaseFileName(Dir.File("copy.edb"));
  copy.Open();
  TRudeVivor copied;
  copied.SetDatabaseName("Copy");
  copied.SetTableName("CUSTOMERS");
  copied.Open();
  EXPECT_EQ(Names(copied), (std::vector<std::string>{"Ana", "Bruno"}));
}

TEST_F(TMaintenanceTest, DatabaseFilesAreRecognised) {
  EXPECT_TRUE(TEasyDatabase::IsRudeVivorDatabaseFile(Database.DatabaseFileName()));  // open and in use
  Database.Close();
  EXPECT_TRUE(TEasyDatabase::IsRudeVivorDatabaseFile(Database.DatabaseFileName()));
  // Behind a stub, as in a program file.
  {
    std::ifstream in(Database.DatabaseFileName(), std::ios::binary);
    std::ofstream out(Dir.File("program.bin"), std::ios::binary);
    out << std::string(1000, '\x90') << in.rdbuf();
  }
  EXPECT_TRUE(TEasyDatabase::IsRudeVivorDatabaseFile(Dir.File("program.bin")));
  std::ofstream(Dir.File("text.txt")) << "not a database at all";
  EXPECT_FALSE(TEasyDatabase::IsRudeVivorDatabaseFile(Dir.File("text.txt")));
  EXPECT_FALSE(TEasyDatabase::IsRudeVivorDatabaseFile(Dir.File("missing.edb")));
  // A damaged container header.
  std::filesystem::copy_file(Database.DatabaseFileName(), Dir.File("damaged.edb"));
  {
    std::fstream file(Dir.File("damaged.edb"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(280 + 20);
    file.put('\x01');
  }
  EXPECT_FALSE(TEasyDatabase::IsRudeVivorDatabaseFile(Dir.File("damaged.edb")));
}

// A program file followed by the database: the stub is the program's bytes
// (an "AAMV" among them not followed by a container, and longer than the
// window the container is searched in), and the result opens with the
// tables and rows of the open database. Writing over the program or the
// database is refused and leaves both as they were.
TEST_F(TMaintenanceTest, ExeDatabaseIsTheProgramFollowedByTheDatabase) {
  auto table = OpenTable();
  AddRow(*table, 1, "Ana");
  AddRow(*table, 2, "Bruno");
  TBytes program(70000);
  for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i * 7 + i / 251);
  std::copy_n("MZ", 2, program.begin());
  std::copy_n("AAMVHFSS", 8, program.begin() + 66000);
  WriteFileBytes(Dir.File("program"), program);

  Database.MakeExeDatabase(Dir.File("program"), Dir.File("program.exe"));
  const TBytes exe = ReadFileBytes(Dir.File("program.exe"));
  ASSERT_GT(exe.size(), program.size());
  EXPECT_TRUE(std::equal(program.begin(), program.end(), exe.begin()));
  EXPECT_TRUE(table->Active());

  TEasyDatabase copy;
  copy.SetDatabaseName("Exe");
  copy.SetDatabaseFileName(Dir.File("program.exe"));
  copy.Open();
  EXPECT_EQ(copy.GetTablesList(), Database.GetTablesList());
  TRudeVivor copied;
  copied.SetDatabaseName("Exe");
  copied.SetTableName("CUSTOMERS");
  copied.Open();
  EXPECT_EQ(Names(copied), (std::vector<std::string>{"Ana", "Bruno"}));
  copied.Close();
  copy.Close();

  const TBytes database = ReadFileBytes(Database.DatabaseFileName());
  for (const std::string& output : {Dir.File("program"), Database.DatabaseFileName(), Dir.File("./program")}) {
    SCOPED_TRACE(output);
    EXPECT_EQ(MessageOf([&] { Database.MakeExeDatabase(Dir.File("program"), output); }),
              "MakeSFX - Cannot open file " + output);
  }
  EXPECT_EQ(ReadFileBytes(Dir.File("program")), program);
  EXPECT_EQ(ReadFileBytes(Database.DatabaseFileName()), database);
  EXPECT_EQ(Names(*table), (std::vector<std::string>{"Ana", "Bruno"}));

  EXPECT_EQ(MessageOf([&] { Database.MakeExeDatabase(Dir.File("missing"), Dir.File("other.exe")); }),
            "MakeSFX - Cannot open file " + Dir.File("missing"));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("other.exe")));
}

}  // namespace
