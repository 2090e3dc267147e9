// Repairing a table: a sound table comes back with every record, BLOB value,
// index and its counter; damaged records, BLOB values, a damaged BLOB index
// and damaged index files lose only what they must, with the log and the
// backup to show for it; and the refusals leave the table as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/table/table_repair.h"
#include "tests/support/file_bytes.h"
#include "tests/support/small_table.h"
#include "platform/sys/temp_dir.h"
#include "tests/support/own_database.h"

namespace {

const char kTable[] = "CLIENTES";
const char kBackup[] = "CLIENTES_backup";
const int kObs = 3;  // the memo column
const char kLost[] = "Error in TRudeVivor.RepairTable - error while saving data. Invalid record #";
const char kKept[] = "Errors occured while repairing table. Original table is copied as \"CLIENTES_backup\"";

std::vector<TFieldDef> Fields() {
  std::vector<TFieldDef> fields = kCustomerFields;
  fields.push_back({"OBS", ftMemo});
  return fields;
}

std::string Note(int customer, size_t size) {
  std::string text;
  while (text.size() < size) text += "Cliente " + std::to_string(customer) + " pediu segunda via do boleto. ";
  text.resize(size);
  return text;
}

// What a table holds, as read through its data manager.
struct TContents {
  std::vector<TBytes> Records;
  std::vector<std::string> Memos;
  int32_t Counter = 0;
  std::string Sequence;  // the auto-increment column's name, and whether it shows
  std::vector<std::string> Indexes;  // name, key columns, flags and order
};

std::string Describe(TEasyDataManager& table, int indexNo) {
  const IndexHeaderType& h = table.IndexHeaders()[indexNo];
  std::string text = h.indexName + " options " + std::to_string(h.indexOptions) + " keys";
  for (int k = 0; k < h.indexCount(); ++k)
    text += " " + std::to_string(h.indexFields[k]) + (h.ColumnDescending(k) ? "d" : "") +
            (h.ColumnCaseInsensitive(k) ? "i" : "");
  text += " order";
  for (const int32_t recNo : table.IndexOrder(indexNo)) text += " " + std::to_string(recNo);
  return text;
}

class TableRepairTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (FDatabase) FDatabase->CloseESFSFile();
  }
  // A new folder for the next case of a table.
  void Fresh() {
    TearDown();
    FDatabase.reset();
    FDir = std::make_unique<TTempDir>();
  }

  // A database in a folder, or in a database file.
  void OpenDatabase(bool databaseFile) {
    const std::string name = databaseFile ? FDir->File("db.edb") : FDir->Path().string();
    FDatabase = std::make_unique<TOwnDatabase>(name);
    if (databaseFile) FDatabase->CreateDatabase();
    ASSERT_NO_THROW(FDatabase->OpenESFSFile());
  }

  // Six customers with notes of none, small and several blocks, one without
  // a name, the last one deleted again so that the counter is ahead of the
  // record IDs; an index on the name (descending, without case) and code.
  void Build(const std::string& password = {}, TCompressionLevel level = clNone, bool databaseFile = false,
             bool visibleCounter = false, int32_t blobBlockSize = TaaBlobIndex::kBlockSize) {
    OpenDatabase(databaseFile);
    FPassword = password;
    TEasyDataManager table(kTable, *FDatabase);
    table.SetPassword(password);
    table.SetEncrypted(!password.empty());
    table.SetBlobCompression(level);
    table.SetBlobBlockSize(blobBlockSize);
    std::vector<TFieldDef> fields = Fields();
    if (visibleCounter) fields.insert(fields.begin(), {"NUMERO", ftAutoInc});
    table.CreateTable(fields, {{"NOME_IDX", "NOME;CODIGO", 0, "NOME", "NOME"}});
    ASSERT_EQ(table.OpenTable(), otOk);
    const char* const names[] = {"Maria", "joão", "", "Ana", "bruno", "Zeca"};
    for (int i = 0; i < 6; ++i) {
      TBytes record = CustomerRecord(table, i + 1, 100 + i, names[i], i * 10.5);
      const std::string memo = Note(i, i == 1 ? 0 : 300 * i + 20);
      table.Layout().SetNull(record.data(), kObs, memo.empty());
      table.aaAddRecord(record.data(), -1);
      if (!memo.empty()) table.aaWriteBLOBValue(memo, kObs, i);
    }
    table.aaDeleteRecord(-1, 5);
    FRecordLength = table.Layout().recInfoBufferSize;
    FHeaderSize = table.Layout().tableHeaderSize;
  }

  TContents Contents(const std::string& name = kTable) {
    TContents contents;
    TEasyDataManager table(name, *FDatabase);
    table.SetPassword(FPassword);
    EXPECT_EQ(table.OpenTable(), otOk);
    if (!table.Active()) return contents;
    for (int64_t r = 0; r < table.RecordCount(); ++r) {
      contents.Records.push_back(ReadBack(table, r));
      contents.Memos.push_back(table.aaReadBLOBValue(kObs, r));
    }
    contents.Counter = table.TableHeader().sequenceValue;
    contents.Sequence = table.TableHeader().sequenceName + " " + std::to_string(table.TableHeader().ShowAutoInc);
    for (int k = 0; k < static_cast<int>(table.IndexHeaders().size()); ++k) contents.Indexes.push_back(Describe(table, k));
    return contents;
  }

  bool Repair(std::string& log) { return RepairTable(*FDatabase, kTable, FPassword, log); }
  bool Exists(const std::string& table) { return FDatabase->aaFileExists(table + ".dat", fsmDefault); }
  std::string Path(const std::string& file) const { return FDir->File(file); }
  int64_t RecordOffset(int64_t recNo) const { return FHeaderSize + recNo * FRecordLength; }

  std::unique_ptr<TTempDir> FDir = std::make_unique<TTempDir>();
  std::unique_ptr<TOwnDatabase> FDatabase;
  std::string FPassword;
  int64_t FRecordLength = 0;
  int64_t FHeaderSize = 0;
};

TEST_F(TableRepairTest, ASoundTableComesBackWhole) {
  struct TCase {
    const char* What;
    bool DatabaseFile;
    const char* Password;
    TCompressionLevel Level;
    bool VisibleCounter;
    int32_t BlobBlockSize;
  };
  for (const TCase& c : {TCase{"folder", false, "", clNone, false, 512},
                         TCase{"database file, larger BLOB blocks", true, "", clFastest, true, 4096},
                         TCase{"enciphered, compressed, small BLOB blocks", true, "senha", clDefault, false, 64}}) {
    SCOPED_TRACE(c.What);
    Fresh();
    Build(c.Password, c.Level, c.DatabaseFile, c.VisibleCounter, c.BlobBlockSize);
    const TContents before = Contents();
    ASSERT_EQ(before.Records.size(), 5u);
    ASSERT_EQ(before.Counter, 6);

    std::vector<int> percents;
    std::string log;
    EXPECT_TRUE(RepairTable(*FDatabase, kTable, FPassword, log, [&](int p) { percents.push_back(p); }));
    EXPECT_EQ(log, "");
    EXPECT_EQ(percents, (std::vector<int>{20, 40, 60, 80, 100}));
    const TContents after = Contents();
    EXPECT_EQ(after.Records, before.Records);
    EXPECT_EQ(after.Memos, before.Memos);
    EXPECT_EQ(after.Counter, 6);
    EXPECT_EQ(after.Sequence, c.VisibleCounter ? "NUMERO 240" : "id 252");
    EXPECT_EQ(after.Indexes, before.Indexes);
    EXPECT_FALSE(Exists(kBackup));
    {
      TEasyDataManager table(kTable, *FDatabase);
      table.SetPassword(FPassword);
      ASSERT_EQ(table.OpenTable(), otOk);
      EXPECT_EQ(table.IsTableEncrypted(), *c.Password != '\0');
      EXPECT_EQ(table.TableHeader().blobCompressed, static_cast<uint8_t>(c.Level));
      EXPECT_EQ(table.BlobBlockSize(), c.BlobBlockSize);
    }
  }
}

// Records that cannot be read are logged by physical number and left out;
// the rest come across in order and the original stays as the backup, as it
// was.
TEST_F(TableRepairTest, LostRecordsAreLoggedAndTheOriginalKept) {
  struct TCase {
    const char* What;
    const char* Password;
    std::function<void()> Damage;
    std::vector<int> Lost;
  };
  const TCase cases[] = {
      {"altered bytes of an enciphered record", "senha",
       [this] {
         TBytes data = ReadFileBytes(Path("CLIENTES.dat"));
         data[RecordOffset(2) + 1] ^= 0x40;
         WriteFileBytes(Path("CLIENTES.dat"), data);
       },
       {2}},
      {"a damaged note", "",
       [this] {
         TBytes blobs = ReadFileBytes(Path("CLIENTES.bdf"));
         const std::string note = Note(3, 920);
         const auto at = std::search(blobs.begin(), blobs.end(), note.begin(), note.end());
         ASSERT_NE(at, blobs.end());
         at[700] ^= 1;
         WriteFileBytes(Path("CLIENTES.bdf"), blobs);
       },
       {3}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Fresh();
    Build(c.Password);
    TContents expected = Contents();
    for (auto lost = c.Lost.rbegin(); lost != c.Lost.rend(); ++lost) {
      expected.Records.erase(expected.Records.begin() + *lost);
      expected.Memos.erase(expected.Memos.begin() + *lost);
    }
    c.Damage();
    const TBytes damaged = ReadFileBytes(Path("CLIENTES.dat"));

    std::string log;
    EXPECT_FALSE(Repair(log));
    std::string expectedLog;
    for (const int lost : c.Lost) expectedLog += kLost + std::to_string(lost) + "\r\n";
    EXPECT_EQ(log, expectedLog + kKept);
    const TContents after = Contents();
    EXPECT_EQ(after.Records, expected.Records);
    EXPECT_EQ(after.Memos, expected.Memos);
    EXPECT_EQ(after.Counter, 6);
    EXPECT_EQ(ReadFileBytes(Path("CLIENTES_backup.dat")), damaged);
  }
}

// Without its BLOB index the table still gives its records, with empty notes;
// the notes are reported lost and the original, with its BLOB data, is kept
// untouched.
TEST_F(TableRepairTest, AnUnreadableBlobIndexGivesTheRecordsWithoutNotes) {
  Build();
  const TContents before = Contents();
  TBytes index = ReadFileBytes(Path("CLIENTES.bif"));
  std::fill(index.begin() + 4, index.end(), 0xAB);
  WriteFileBytes(Path("CLIENTES.bif"), index);

  std::string log;
  EXPECT_FALSE(Repair(log));
  EXPECT_EQ(log, std::string("Error in TEasyDataset.RepairTable - BLOB index is damaged, BLOB values are lost.\r\n") +
                     kKept);
  const TContents after = Contents();
  ASSERT_EQ(after.Records.size(), before.Records.size());
  TEasyDataManager table(kTable, *FDatabase);
  ASSERT_EQ(table.OpenTable(), otOk);
  for (size_t r = 0; r < after.Records.size(); ++r) {
    EXPECT_EQ(after.Memos[r], "");
    EXPECT_TRUE(table.Layout().IsNull(after.Records[r].data(), kObs));
    EXPECT_EQ(NameOf(table, after.Records[r]), NameOf(table, before.Records[r]));
  }
  EXPECT_EQ(ReadFileBytes(Path("CLIENTES_backup.bif")), index);
}

// Index orders are rebuilt from the records; definitions that cannot be read
// leave the table with its automatic index.
TEST_F(TableRepairTest, ADamagedIndexFile) {
  struct TCase {
    const char* What;
    bool DefinitionsSurvive;
    std::function<void(TBytes&)> Damage;
  };
  const TCase cases[] = {
      {"orders", true, [](TBytes& f) { std::fill(f.end() - 12, f.end(), 0x7F); }},
      {"definitions", false, [](TBytes& f) { std::fill(f.begin() + 4, f.end(), 0xFF); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Fresh();
    Build();
    const TContents before = Contents();
    TBytes index = ReadFileBytes(Path("CLIENTES.idx"));
    c.Damage(index);
    WriteFileBytes(Path("CLIENTES.idx"), index);

    std::string log;
    EXPECT_TRUE(Repair(log)) << log;
    const TContents after = Contents();
    EXPECT_EQ(after.Records, before.Records);
    EXPECT_EQ(after.Memos, before.Memos);
    if (c.DefinitionsSurvive) {
      EXPECT_EQ(after.Indexes, before.Indexes);
    } else {
      EXPECT_EQ(after.Indexes, std::vector<std::string>(before.Indexes.begin(), before.Indexes.begin() + 1));
    }
  }
}

// A wrong password or a record file shorter than its header says.
TEST_F(TableRepairTest, ATableThatDoesNotOpenKeepsItsName) {
  struct TCase {
    const char* What;
    const char* Password;
    std::function<void()> Damage;
  };
  const TCase cases[] = {
      {"wrong password", "errada", [] {}},
      {"cut short", "senha", [this] { std::filesystem::resize_file(Path("CLIENTES.dat"), RecordOffset(3) + 10); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Fresh();
    Build("senha");
    c.Damage();
    const TBytes records = ReadFileBytes(Path("CLIENTES.dat"));
    FPassword = c.Password;
    std::string log = "before\r\n";
    EXPECT_FALSE(Repair(log));
    EXPECT_EQ(log, "before\r\nError in TEasyDataset.RepairTable - can not open table:CLIENTES_backup");
    EXPECT_EQ(ReadFileBytes(Path("CLIENTES.dat")), records);
    EXPECT_FALSE(Exists(kBackup));
  }
}

TEST_F(TableRepairTest, RefusalsLeaveTheTableAsItWas) {
  Build();
  const TBytes records = ReadFileBytes(Path("CLIENTES.dat"));
  std::string log;
  EXPECT_EQ(MessageOf([&] { RepairTable(*FDatabase, "NADA", "", log); }),
            "Error in TEasyDataset.InternalRepairTable - table \"NADA\" does not exist.");
  {
    // Open through this database, or through another on the same folder in
    // the same store registry.
    TEasyDatabaseManager other(FDir->Path().string(), "", dfmNormal, false, false, FDatabase->Registry());
    TEasyDatabaseManager& own = *FDatabase;
    for (TEasyDatabaseManager* database : {&own, &other}) {
      TEasyDataManager table(kTable, *database);
      ASSERT_EQ(table.OpenTable(), otOk);
      EXPECT_EQ(MessageOf([&] { Repair(log); }), "TEasyDataSet.InternalRepairTable - Table is busy, table CLIENTES");
    }
  }
  {
    TOwnDatabase readOnly(FDir->Path().string(), "", dfmNormal, false, true);
    EXPECT_EQ(MessageOf([&] { RepairTable(readOnly, kTable, "", log); }),
              "Error in TEasyDataset.RepairTable - can not rename table.");
  }
  EXPECT_EQ(log, "");
  EXPECT_EQ(ReadFileBytes(Path("CLIENTES.dat")), records);
  EXPECT_FALSE(Exists(kBackup));
}

// A column name the engine no longer accepts: the new table cannot be made,
// and the original is put back as it was.
TEST_F(TableRepairTest, DefinitionsThatCannotBeRecreated) {
  Build();
  TBytes records = ReadFileBytes(Path("CLIENTES.dat"));
  const size_t firstName = 284 + 1;  // after the table header and the name's length byte
  ASSERT_EQ(std::string(records.begin() + firstName, records.begin() + firstName + 6), "CODIGO");
  records[firstName + 1] = '.';
  WriteFileBytes(Path("CLIENTES.dat"), records);
  std::string log;
  EXPECT_EQ(MessageOf([&] { Repair(log); }), "Error in TEasyDataset.RepairTable - invalid table structure.");
  EXPECT_EQ(log, "");
  EXPECT_EQ(ReadFileBytes(Path("CLIENTES.dat")), records);
  EXPECT_FALSE(Exists(kBackup));
}

TEST_F(TableRepairTest, ABackupNameInUseGetsANumber) {
  Build("senha");
  for (const char* name : {"CLIENTES_backup.dat", "CLIENTES_backup1.bdf"}) WriteFileBytes(Path(name), {1, 2, 3});
  TBytes data = ReadFileBytes(Path("CLIENTES.dat"));
  data[RecordOffset(1) + 1] ^= 0x40;
  WriteFileBytes(Path("CLIENTES.dat"), data);
  std::string log;
  EXPECT_FALSE(Repair(log));
  EXPECT_EQ(log, std::string(kLost) + "1\r\n" +
                     "Errors occured while repairing table. Original table is copied as \"CLIENTES_backup2\"");
  EXPECT_EQ(ReadFileBytes(Path("CLIENTES_backup.dat")), (TBytes{1, 2, 3}));
  EXPECT_EQ(ReadFileBytes(Path("CLIENTES_backup2.dat")), data);
  EXPECT_EQ(Contents().Records.size(), 4u);
}

}  // namespace
