// Table storage: record layout, creating, opening, changing and closing tables
// in every store mode, enciphered tables, older file layouts, the
// delayed-write log, whole-table operations and survival across processes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/codec/checksums.h"
#include "engine/storage/container/single_file_system.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/table/table_check.h"
#include "engine/storage/index/index_order.h"
#include "engine/storage/record/buffer_log.h"
#include "engine/storage/files/memory_file.h"
#include "engine/storage/record/record_cache.h"
#include "platform/sys/exception.h"
#include "platform/sys/memory_environment.h"
#include "tests/support/file_bytes.h"
#include "tests/support/killed_writer.h"
#include "tests/support/noted_table.h"
#include "tests/support/small_table.h"
#include "platform/sys/temp_dir.h"
#include "tests/support/own_database.h"

namespace {

// Changes bytes of an existing file in place. Opening for both input and output keeps the old
// content and does not create a missing file, so everything outside the given range stays as it
// was. Several tests use it on a table that is closed or fully flushed, so that no pending write
// of their own covers the patch.
void PatchFile(const std::string& path, int64_t offset, const void* bytes, size_t size) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

// ---------------------------------------------------------------- layout and definitions

TEST(RecordLayoutTest, NullBitmapAndInfoBlockFollowTheColumnCount) {
  // Expected sizes for one column count. The flag bytes hold one null bit per column, rounded up
  // to whole bytes, and the info block holds these bytes together with the record's bookkeeping.
  struct TCase {
    int Columns, FlagBytes, InfoBytes;
  };
  // The info block takes the flag bytes plus 17, but at least 32. With 120 columns that is 15 + 17
  // = 32, exactly the minimum, and with 200 columns it is 25 + 17 = 42. Nine columns are the first
  // count to need a second flag byte.
  for (const TCase& c : {TCase{1, 1, 32}, TCase{9, 2, 32}, TCase{120, 15, 32}, TCase{200, 25, 42}}) {
    TableHeaderType header;
    header.fieldCount = c.Columns;
    const std::vector<TFieldHeader> fields(c.Columns, TFieldHeader{"F", ftInteger, 4, false});
    const TRecordLayout layout = ComputeRecordLayout(header, fields);
    EXPECT_EQ(layout.fieldFlagsSize, c.FlagBytes) << c.Columns;
    EXPECT_EQ(layout.infoBufferSize, c.InfoBytes) << c.Columns;
    // Each integer column takes a four-byte slot, so 200 columns make 800 + 42 = 842 bytes for a
    // record. The file header is 284 fixed bytes plus 267 for each column definition.
    EXPECT_EQ(layout.recInfoBufferSize, 4 * c.Columns + c.InfoBytes) << c.Columns;
    EXPECT_EQ(layout.tableHeaderSize, 284 + 267 * c.Columns) << c.Columns;
  }
  // Tables older than 1.24 keep an 8-byte bitmap.
  TableHeaderType old;
  // Three columns would need a single flag byte in the current layout, so the 8 expected below can
  // come only from the version number.
  old.version = 1.2;
  old.fieldCount = 3;
  EXPECT_EQ(ComputeRecordLayout(old, std::vector<TFieldHeader>(3, TFieldHeader{"F", ftInteger, 4, false})).fieldFlagsSize, 8);
}

TEST(RecordLayoutTest, SlotSizesOfEveryColumnType) {
  struct TCase {
    TFieldType Type;
    int32_t Declared, Slot;
  };
  // A string slot is one byte longer than its declared size and a wide string slot two bytes
  // longer, while plain bytes get no addition. Fixed types ignore the declared size. BLOB and memo
  // columns take no room in the record at all, so their slot is 0.
  const TCase cases[] = {{ftString, 20, 21},   {ftWideString, 20, 22}, {ftBytes, 16, 16},   {ftSmallint, 0, 2},
                         {ftInteger, 0, 4},    {ftWord, 0, 2},         {ftBoolean, 0, 2},   {ftFloat, 0, 8},
                         {ftCurrency, 0, 8},   {ftBCD, 0, 8},          {ftDate, 0, 8},      {ftTime, 0, 8},
                         {ftDateTime, 0, 8},   {ftLargeint, 0, 8},     {ftBlob, 0, 0},      {ftMemo, 0, 0},
                         {ftGraphic, 0, 0},    {ftFmtMemo, 0, 0}};
  for (const TCase& c : cases) EXPECT_EQ(SlotSizeOf(c.Type, c.Declared), c.Slot) << int(c.Type);
}

TEST(TableDefinitionTest, RefusesNamesAndSizesThatCannotBeStored) {
  const std::string tail =
      ". Make sure that the name doen't contain a period (.),bracket ([]) leading or trailing space, or "
      "non-printable character such as a carriage return";
  // One character more than the 253 that a name may have. The end of the test creates a column
  // with exactly 253, so both sides of the limit are covered.
  const std::string longName(254, 'N');
  struct TCase {
    TFieldDef Field;
    std::string Message;
  };
  const TCase cases[] = {
      {{longName, ftInteger}, "Field name must have <= 253 chars. Please shorten field name \"" + longName + "\""},
      {{"A.B", ftInteger}, "Invalid field name \"A.B\"" + tail},
      {{"A[1]", ftInteger}, "Invalid field name \"A[1]\"" + tail},
      {{" NOME", ftInteger}, "Invalid field name \" NOME\"" + tail},
      {{"NOME\r", ftInteger}, "Invalid field name \"NOME\r\"" + tail},
      {{"", ftInteger}, "TEasyDataManager.CreateTable - field name is empty."},
      {{"S", ftString, -1}, "Error in TEasyDataManager.CreateTable - illegal string size !"},
      {{"W", ftWideString, -2}, "Error in TEasyDataManager.CreateTable - illegal wide string size !"},
      {{"B", ftBytes, 0}, "Error in TEasyDataManager.CreateTable - illegal ftBytes size !"},
      {{"U", ftUnknown}, "Error in TEasyDataManager.CreateTable - Unsupported DB type!"},
      {{"U", static_cast<TFieldType>(13)}, "Error in TEasyDataManager.CreateTable - Unsupported DB type!"},
  };
  TTempDir dir;
  TOwnDatabase db(dir.Path().string());
  TEasyDataManager table("T", db);
  // The bad column comes second, after a good one, so a check that looked at the first column
  // alone would let it through. The refusal has to come before the record file is made, since a
  // leftover T.dat would be taken for a table.
  for (const TCase& c : cases) {
    EXPECT_EQ(MessageOf([&] { table.CreateTable({{"OK", ftInteger}, c.Field}); }), c.Message) << c.Field.Name;
    EXPECT_FALSE(std::filesystem::exists(dir.File("T.dat"))) << c.Field.Name;
  }
  // The longest allowed name is fine.
  table.CreateTable({{std::string(253, 'N'), ftInteger}});
  EXPECT_EQ(table.OpenTable(), otOk);
  // The name is read back after opening, which shows that the longest name also fits its place in
  // the file and is not cut.
  EXPECT_EQ(table.Fields()[0].Name, std::string(253, 'N'));
}

TEST(TableDefinitionTest, IndexNamesFollowTheSameRules) {
  const std::string longName(254, 'I');
  EXPECT_EQ(MessageOf([&] { ValidateIndexName(longName); }),
            "Index name must have <= 253 chars. Please shorten index name \"" + longName + "\"");
  EXPECT_EQ(MessageOf([] { ValidateIndexName(""); }),
            "Index name cannot be not blank. Please set non-blank index name.");
  // rfind with position 0 can match only at the start, so this compares the beginning of the
  // message and leaves the long explanation after it out.
  EXPECT_EQ(MessageOf([] { ValidateIndexName("I.X"); }).rfind("Invalid index name \"I.X\". Make sure", 0), 0u);
  // MessageOf gives this fixed text when the call throws nothing, so a valid name is checked in
  // the same way as an invalid one.
  EXPECT_EQ(MessageOf([] { ValidateIndexName("BY_NAME"); }), "(no exception)");
}

TEST(TableDefinitionTest, TheSequenceIsTheAutoIncColumnOrAHiddenOne) {
  struct TCase {
    std::vector<TFieldDef> Fields;
    std::string SequenceName;
    uint8_t ShowAutoInc;
    int StoredColumns;
  };
  // An auto-increment column becomes the sequence and is not stored in the records, so the first
  // table keeps one column of its two. Without such a column a hidden sequence named "id" is made.
  // In the third case "ID" takes that name regardless of case and "id1" takes the next, which
  // leaves "id2".
  const TCase cases[] = {
      {{{"NUM", ftAutoInc}, {"NOME", ftString, 10}}, "NUM", 240, 1},
      {{{"NOME", ftString, 10}}, "id", 252, 1},
      {{{"ID", ftInteger}, {"id1", ftInteger}}, "id2", 252, 2},
  };
  TTempDir dir;
  TOwnDatabase db(dir.Path().string());
  for (const TCase& c : cases) {
    TEasyDataManager table("T", db);
    table.CreateTable(c.Fields);
    ASSERT_EQ(table.OpenTable(), otOk);
    EXPECT_EQ(table.TableHeader().sequenceName, c.SequenceName);
    EXPECT_EQ(table.TableHeader().ShowAutoInc, c.ShowAutoInc);
    EXPECT_EQ(table.TableHeader().fieldCount, c.StoredColumns);
    // The sequence is found by name like a column but answers with -1, because it has no slot
    // among the stored columns. This holds for a hidden sequence as well as for a declared one.
    EXPECT_EQ(table.InternalGetFieldNo(c.SequenceName, false), -1);
    // The next case creates a table of the same name in the same folder, so this one has to go
    // first.
    table.DeleteTable();
  }
  TEasyDataManager twice("T", db);
  EXPECT_EQ(MessageOf([&] { twice.CreateTable({{"A", ftAutoInc}, {"B", ftAutoInc}}); }),
            "TEasyDataManager.CreateTable - a table can have only one autoinc field.");
}

TEST(TableDefinitionTest, TheFilesOfATable) {
  TTempDir dir;
  TOwnDatabase db(dir.Path().string());
  TEasyDataManager plain("PLAIN", db);
  plain.CreateTable(kCustomerFields);
  TEasyDataManager withMemo("MEMO", db);
  withMemo.CreateTable({{"NOME", ftString, 10}, {"OBS", ftMemo}});
  for (const char* ext : {".dat", ".idx"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.File(std::string("PLAIN") + ext))) << ext;
    EXPECT_TRUE(std::filesystem::exists(dir.File(std::string("MEMO") + ext))) << ext;
  }
  // The BLOB index and BLOB data files are made just for a table with a BLOB column, so a plain
  // table has two files and one with a memo has four.
  for (const char* ext : {".bif", ".bdf"}) {
    EXPECT_FALSE(std::filesystem::exists(dir.File(std::string("PLAIN") + ext))) << ext;
    EXPECT_TRUE(std::filesystem::exists(dir.File(std::string("MEMO") + ext))) << ext;
  }
  ASSERT_EQ(withMemo.OpenTable(), otOk);
  EXPECT_EQ(withMemo.BlobFieldCount(), 1);
  // The string of 10 takes 11 bytes and the memo none, so the record data is 11 bytes long.
  EXPECT_EQ(withMemo.Layout().recordSize, 11);
}

TEST(TableDefinitionTest, ColumnLookupIgnoresCase) {
  TTempDir dir;
  TOwnDatabase db(dir.Path().string());
  TEasyDataManager table("T", db);
  table.CreateTable(kCustomerFields);
  ASSERT_EQ(table.OpenTable(), otOk);
  struct TCase {
    const char* Name;
    int FieldNo;
    TFieldType Type;
  };
  // Numbers from 0 up are stored columns, -1 is the sequence and -2 means that no column has the
  // name. InternalGetFieldType accepts the two negative answers as well, giving ftAutoInc and
  // ftUnknown.
  for (const TCase& c : {TCase{"codigo", 0, ftInteger}, TCase{"Nome", 1, ftString}, TCase{"VALOR", 2, ftCurrency},
                         TCase{"ID", -1, ftAutoInc}, TCase{"CPF", -2, ftUnknown}}) {
    EXPECT_EQ(table.InternalGetFieldNo(c.Name, false), c.FieldNo) << c.Name;
    EXPECT_EQ(table.InternalGetFieldType(c.FieldNo), c.Type) << c.Name;
  }
  // With the second argument true, a missing column is an exception instead of the -2 seen above.
  EXPECT_EQ(MessageOf([&] { table.InternalGetFieldNo("CPF", true); }),
            "Error in TEasyDataManager.InternalGetFieldNo - field \"CPF\" not found!");
}

TEST(RecordCacheTest, PagesAreLoadedOnceReusedAndKeptInStep) {
  constexpr int kLength = 4;
  int loads = 0;
  // Record n holds the byte n in each of its bytes.
  const TaaRecordsArray::TPageLoader loader = [&](int64_t first, int64_t count, uint8_t* dest) {
    ++loads;
    for (int64_t i = 0; i < count; ++i) std::memset(dest + i * kLength, static_cast<int>(first + i), kLength);
  };
  // Two pages of four records each. Page 0 holds records 0 to 3, page 1 holds 4 to 7, and page 2
  // starts at 8 and is cut short at the record count of 10.
  TaaRecordsArray cache(2, 4, kLength);
  int64_t count = 10;
  struct TStep {
    int64_t RecNo;
    int Loads;  // loads so far after reading it
  };
  // Pages 0 and 1 fill the two slots; page 2 takes one of them.
  for (const TStep& step : {TStep{0, 1}, TStep{3, 1}, TStep{5, 2}, TStep{4, 2}, TStep{9, 3}}) {
    const uint8_t* record = cache.GetRecord(step.RecNo, count, loader);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[0], step.RecNo);
    EXPECT_EQ(loads, step.Loads) << step.RecNo;
  }
  // The number equals the count, so it is past the end and the answer is null. The load count of 3
  // checked further down also shows that this attempt read nothing.
  EXPECT_EQ(cache.GetRecord(10, count, loader), nullptr);
  // A record appended right after a cached run joins it; a changed one is
  // replaced; records cut off are forgotten.
  const uint8_t appended[kLength] = {0xA0, 0xA0, 0xA0, 0xA0};
  // Page 2 holds records 8 and 9 at this point, so record 10 follows directly and joins them.
  // Reading it afterwards must not raise the load count, although the loader could supply a record
  // 10 of its own with other bytes.
  cache.StoreRecord(10, appended);
  ++count;
  EXPECT_EQ(cache.GetRecord(10, count, loader)[0], 0xA0);
  EXPECT_EQ(loads, 3);
  const uint8_t changed[kLength] = {0xC0, 0xC0, 0xC0, 0xC0};
  cache.StoreRecord(9, changed);
  EXPECT_EQ(cache.GetRecord(9, count, loader)[0], 0xC0);
  // The count is lowered together with the cut, because GetRecord judges the end of the table by
  // the count it is given. Record 9 was cached and changed a moment ago and must now be gone.
  cache.Truncate(9);
  count = 9;
  EXPECT_EQ(cache.GetRecord(9, count, loader), nullptr);
  // A loader that fails leaves no half-loaded page behind.
  bool fail = true;
  const TaaRecordsArray::TPageLoader flaky = [&](int64_t first, int64_t n, uint8_t* dest) {
    if (fail) throw Exception("read error");
    loader(first, n, dest);
  };
  // Emptying the cache forces the next read to go through the loader that fails. If the failed
  // page were kept, the second read would return its unfilled bytes instead of loading again, and
  // the byte 1 of record 1 would not appear.
  cache.Clear();
  EXPECT_EQ(MessageOf([&] { cache.GetRecord(1, count, flaky); }), "read error");
  fail = false;
  EXPECT_EQ(cache.GetRecord(1, count, flaky)[0], 1);
}

TEST(BufferLogTest, WritesOutWhenTooOldTooLongOrTooLarge) {
  constexpr int32_t kLength = 10;
  uint64_t now = 5000;
  TMemoryEnvironment env;
  env.SetTickCount(now);
  env.SetAvailableMemory(20 * 100);  // the copies may take a twentieth: 100 bytes
  TMemoryFile file("T.dat", std::make_shared<TMemoryFileData>(), nullptr);
  // Moves the clock of the environment forward. The log takes its time from there, so ages can be
  // hit to the millisecond without waiting.
  const auto advance = [&](uint64_t ms) { env.SetTickCount(now += ms); };
  const uint8_t image[kLength] = {};
  {
    TaaBufferLogArray log(file, 0, kLength, env);
    EXPECT_FALSE(log.NeedsWriting());
    log.LogRecord(0, image);
    advance(TaaBufferLogArray::kMaxAgeMs);
    EXPECT_FALSE(log.NeedsWriting()) << "exactly as old as allowed";
    advance(1);
    EXPECT_TRUE(log.NeedsWriting()) << "older";
  }
  {
    TaaBufferLogArray log(file, 0, kLength, env);
    // Ten copies of 10 bytes make exactly the 100 bytes allowed, and the limit itself is still
    // permitted. Logging record 0 again keeps the total at 100, while the eleventh record brings
    // it to 110 and over the limit.
    for (int64_t r = 0; r < 10; ++r) log.LogRecord(r, image);
    EXPECT_FALSE(log.NeedsWriting()) << "copies of exactly the bytes allowed";
    log.LogRecord(0, image);
    EXPECT_FALSE(log.NeedsWriting()) << "a record logged again replaces its copy";
    log.LogRecord(10, image);
    EXPECT_TRUE(log.NeedsWriting()) << "more";
    // The memory left is looked up again once the last look is old enough.
    env.SetAvailableMemory(20 * 1000);
    // One millisecond short of the time for a new look at the memory, so the old limit of 100
    // bytes still counts although ten times the memory is now available.
    advance(TaaBufferLogArray::kMaxAgeMs - 1);
    EXPECT_TRUE(log.NeedsWriting());
    // Starting over makes the entries new, so that their age cannot be what asks for writing. The
    // 21 records logged next take 210 bytes, over the old limit of 100 but under the new one of
    // 1000, and the last millisecond makes the memory look due.
    log.Clear();
    log.LogRecord(0, image);
    for (int64_t r = 1; r <= 20; ++r) log.LogRecord(r, image);
    advance(1);
    EXPECT_FALSE(log.NeedsWriting()) << "the new limit holds";
  }
  {
    // With practically unlimited memory and a clock that stands still, neither size nor age can
    // ask for writing, and the number of entries decides alone.
    env.SetAvailableMemory(UINT64_MAX);
    TaaBufferLogArray log(file, 0, kLength, env);
    // Logs kMaxCount - 1 different records, numbered from 0 to kMaxCount - 2. The number used
    // after the loop is not among them, so it adds an entry instead of replacing one and brings
    // the log exactly to the count.
    for (int64_t r = 0; r + 1 < static_cast<int64_t>(TaaBufferLogArray::kMaxCount); ++r) log.LogRecord(r, image);
    EXPECT_FALSE(log.NeedsWriting()) << "one entry short of the count";
    log.LogRecord(TaaBufferLogArray::kMaxCount, image);
    EXPECT_TRUE(log.NeedsWriting()) << "the count reached";
  }
}

// ---------------------------------------------------------------- records in every store

struct TModeCase {
  const char* Name;
  bool DatabaseFile;  // a database file, else a directory
  bool InMemory;      // the dataset keeps the table in memory
  bool Temporary;     // the dataset's table is temporary
};

// Runs the same operations against each store mode. The table is reached through a connected
// dataset instead of being opened directly, since the in-memory and temporary modes are requested
// by the dataset.
class TableModeTest : public ::testing::TestWithParam<TModeCase> {
protected:
  // Declared first so that it is destroyed last: the database and the table still have files in
  // this folder while they close.
  TTempDir Dir;
  std::unique_ptr<TOwnDatabase> Database;
  std::shared_ptr<TEasyDataManager> Table;
  int Dataset = 0;  // its address stands for the dataset

  void SetUp() override {
    const std::string name = GetParam().DatabaseFile ? Dir.File("db.edb") : Dir.Path().string();
    Database = std::make_unique<TOwnDatabase>(name);
    if (GetParam().DatabaseFile) Database->CreateDatabase();
    Connect();
  }
  // Takes the manager from the database and registers the one dataset with it. It must come before
  // the table is created or opened, because the modes given here decide where the files go.
  void Connect() {
    Table = Database->GetDataManager("CLIENTES");
    Table->ConnectDataset({&Dataset, GetParam().InMemory, GetParam().Temporary, nullptr});
  }
  // The dataset goes, and with it the table.
  void Disconnect() {
    // This was the last connected dataset, so its leaving closes the table without a call to
    // CloseTable, which the check that follows confirms. The pointer is dropped so that TearDown
    // does not disconnect a second time.
    Table->DisconnectDataset(&Dataset);
    EXPECT_FALSE(Table->Active());
    Table.reset();
  }
  void TearDown() override {
    // The pointer is null when a test has disconnected and not connected again, and then there is
    // nothing left to close.
    if (Table) Disconnect();
  }
};

TEST_P(TableModeTest, RecordsAddedChangedAndDeletedReadBackAfterReopening) {
  Table->CreateTable(kCustomerFields);
  ASSERT_EQ(Table->OpenTable(), otOk);
  // The same operations on a plain list of images tell what the table must
  // hold.
  std::vector<TBytes> model;
  // Every seventh name is empty, so blank strings make the round trip too. The result of each add
  // is the physical number of the new record, which counts up from 0.
  for (int i = 0; i < 30; ++i) {
    model.push_back(CustomerRecord(*Table, i + 1, 100 + i, i % 7 == 0 ? "" : "CLIENTE " + std::to_string(i), i * 1.5));
    EXPECT_EQ(Table->aaAddRecord(model.back().data(), -1), i);
  }
  Table->FlushBuffers();
  // The earlier flush has written all 30 records, so these changes replace records that are
  // already in the store, and they stay pending while the deletions follow. The IDs stay the same,
  // which keeps the sequence at 30.
  for (int i = 0; i < 30; i += 4) {
    model[i] = CustomerRecord(*Table, i + 1, 900 + i, "ALTERADO", -i);
    Table->aaUpdateRecord(model[i].data(), -1, i);
  }
  // Deleting 29 takes the last record away without a move. Of the 29 left, 28 moves into slot 0,
  // then 27 into slot 10 and 26 into slot 5, which leaves 26 records. The model copies its last
  // image before dropping it, in the same order as the table.
  for (int p : {29, 0, 10, 5}) {  // the last one, then from the front: the last record moves into the gap
    Table->aaDeleteRecord(-1, p);
    if (p < static_cast<int>(model.size()) - 1) model[p] = model.back();
    model.pop_back();
  }
  // Compares the table with the model record by record. A wrong count ends the comparison at once,
  // since reading on could ask for records that are not there.
  auto check = [&](const char* when) {
    ASSERT_EQ(Table->RecordCount(), static_cast<int64_t>(model.size())) << when;
    for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(ReadBack(*Table, i), model[i]) << when << " record " << i;
  };
  check("before flushing");
  Table->FlushBuffers();
  check("after flushing");
  // Record 30 was the first one deleted, yet the counter stays at 30, so its ID is not handed out
  // again. The reopened table must remember this as well.
  EXPECT_EQ(Table->TableHeader().sequenceValue, 30);
  if (GetParam().Temporary) return;  // temporary files go when they close
  Disconnect();
  Connect();
  ASSERT_EQ(Table->OpenTable(), otOk);
  check("after reopening");
  EXPECT_EQ(Table->TableHeader().sequenceValue, 30);
}

// The in-memory case sits on a folder and the temporary one on a database file. The names become
// part of the test names, for which GoogleTest accepts no spaces.
INSTANTIATE_TEST_SUITE_P(Stores, TableModeTest,
                         ::testing::Values(TModeCase{"DatabaseFile", true, false, false},
                                           TModeCase{"Directory", false, false, false},
                                           TModeCase{"InMemory", false, true, false},
                                           TModeCase{"Temporary", true, false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------- tables on disk, looked at from outside

class DiskTableTest : public ::testing::Test {
protected:
  // The three members depend on each other in this order: the database opens the folder and the
  // table uses the database. Destruction runs the other way, so the table closes before its
  // database goes.
  TTempDir Dir;
  TOwnDatabase Database{Dir.Path().string()};
  TEasyDataManager Table{"T", Database};

  std::string DatPath() const { return Dir.File("T.dat"); }
  // A table with count records named "R0", "R1", ...
  void Fill(int count) {
    // Leaves the table open with all records flushed. Record i has the ID i + 1, so IDs start at 1
    // while record numbers start at 0. It can be called again once the table is closed, because
    // creating the table replaces the earlier one.
    Table.CreateTable(kCustomerFields);
    ASSERT_EQ(Table.OpenTable(), otOk);
    for (int i = 0; i < count; ++i) {
      const TBytes record = CustomerRecord(Table, i + 1, i, "R" + std::to_string(i), i);
      Table.aaAddRecord(record.data(), -1);
    }
    Table.FlushBuffers();
  }
};

TEST_F(DiskTableTest, DeletionKeepsTheFileDense) {
  Fill(3);
  const int64_t length = Table.Layout().recInfoBufferSize;
  const int64_t header = Table.Layout().tableHeaderSize;
  // Deleting record 0 of three moves record 2 into slot 0 and leaves record 1.
  EXPECT_EQ(Table.aaDeleteRecord(-1, 0), 0);
  Table.FlushBuffers();
  EXPECT_EQ(NameOf(Table, ReadBack(Table, 0)), "R2");
  EXPECT_EQ(NameOf(Table, ReadBack(Table, 1)), "R1");
  // The file shrinks by exactly one record: the header and two records remain, with no gap where
  // the deleted one was.
  EXPECT_EQ(std::filesystem::file_size(DatPath()), static_cast<uintmax_t>(header + 2 * length));
  // Deleting the last record only shortens the file.
  const TBytes before = ReadFileBytes(DatPath());
  Table.aaDeleteRecord(-1, 1);
  Table.FlushBuffers();
  const TBytes after = ReadFileBytes(DatPath());
  ASSERT_EQ(after.size(), static_cast<size_t>(header + length));
  // The comparison skips the first 284 bytes, the fixed part of the header, because the record
  // count in there has changed. The column definitions and the record that remains must be the
  // same byte for byte.
  EXPECT_TRUE(std::equal(after.begin() + 284, after.end(), before.begin() + 284));
  // One record is left, so number 1 is now the first number past the end and is refused.
  EXPECT_EQ(MessageOf([&] { Table.aaDeleteRecord(-1, 1); }),
            "TEasyDataManager.aaDeleteRecord - invalid record Number, recPos = 1");
}

TEST_F(DiskTableTest, AFastOpenedTableReadsThroughSingleRecordPages) {
  Fill(60);
  Table.CloseTable();
  ASSERT_EQ(Table.OpenTable(true), otOk);
  // Changes records 0, 7, 14 and so on up to 56 without asking for a flush, so their new content
  // has to be found even where the file still holds the old one.
  for (int i = 0; i < 60; i += 7) {
    const TBytes record = CustomerRecord(Table, i + 1, i, "MUDOU " + std::to_string(i), i);
    Table.aaUpdateRecord(record.data(), -1, i);
  }
  // Reads from the end to the front. With 60 records and a cache of 25 single-record pages, pages
  // have to be given up and loaded again along the way.
  for (int i = 59; i >= 0; --i)
    EXPECT_EQ(NameOf(Table, ReadBack(Table, i)), (i % 7 == 0 ? "MUDOU " : "R") + std::to_string(i)) << i;
}

// A walk in record order reads the file ahead of the records it shows, also
// when it skips some (a filtered walk); what a flush writes in the meantime
// must not be read from that copy, nor what is still in the log be missed.
TEST_F(DiskTableTest, AWalkInRecordOrderSeesWhatWasWrittenSinceItReadAhead) {
  // The later walk starts at 10, so step 4 lands on slot 30, which received a moved record, and
  // step 7 lands on slot 59, which holds the added one. Step 1 visits both.
  for (const int step : {1, 4, 7}) {
    Fill(60);
    Table.CloseTable();
    ASSERT_EQ(Table.OpenTable(true), otOk);
    // These reads set the read-ahead going. They stop before record 10, so whatever was read ahead
    // of them still shows the old names of the records changed next.
    for (int i = 0; i < 10; i += step) ASSERT_EQ(NameOf(Table, ReadBack(Table, i)), "R" + std::to_string(i));
    // More records change than the cache's 25 pages hold.
    for (int i = 10; i < 60; ++i) {
      const TBytes changed = CustomerRecord(Table, i + 1, i, "MUDOU " + std::to_string(i), i);
      Table.aaUpdateRecord(changed.data(), -1, i);
    }
    Table.FlushBuffers();
    Table.aaDeleteRecord(-1, 30);  // record 59 moves into slot 30
    Table.FlushBuffers();
    const TBytes added = CustomerRecord(Table, 61, 60, "NOVO", 60);
    Table.aaAddRecord(added.data(), -1);  // in the log only
    for (int i = 10; i < 60; i += step) {
      // Slot 30 holds the former record 59, which had been renamed before it moved. The added
      // record took over the free number 59. The other slots keep their own changed names.
      const std::string expected = i == 30 ? "MUDOU 59" : i == 59 ? "NOVO" : "MUDOU " + std::to_string(i);
      EXPECT_EQ(NameOf(Table, ReadBack(Table, i)), expected) << "step " << step << ", record " << i;
    }
    Table.CloseTable();
  }
}

// The cache holds the whole table in large pages only while they cover it;
// a table that grows past them gets single-record pages, as opening it
// would, so that a large table does not end up held in memory whole.
TEST_F(DiskTableTest, TheRecordCacheFollowsTheTableAsItGrows) {
  Table.SetPageRecordCount(3);  // pages of two records: fifty hold a hundred
  constexpr int kCount = 250;
  struct TCase {
    bool FastOpen;
    int64_t Capacity;  // while the table has at most a hundred records
  };
  // A normal opening starts with fifty pages of two records and a fast one with 25 pages of one.
  // Once the table has more than a hundred records, both must have a capacity of 25.
  for (const TCase& c : {TCase{false, 100}, TCase{true, 25}}) {
    Table.CreateTable(kCustomerFields, {{"IX_NOME", "NOME"}});
    ASSERT_EQ(Table.OpenTable(c.FastOpen), otOk);
    // Names run backwards, so the index order is the reverse of the file's.
    auto nameOf = [](int i) {
      // The number is padded to three digits because the index compares text: without the zeros
      // "R9" would come after "R10". Record 0 is named "R249" and record 249 is named "R000".
      const std::string digits = std::to_string(kCount - 1 - i);
      return "R" + std::string(3 - digits.size(), '0') + digits;
    };
    for (int i = 0; i < kCount; ++i) {
      const TBytes record = CustomerRecord(Table, i + 1, i, nameOf(i), i);
      Table.aaAddRecord(record.data(), -1);
      if (i % 40 == 0) Table.FlushBuffers();  // some records written out, the rest in the log
      // Checked after each add, so the change is caught at the exact record: with 100 records the
      // large pages still cover the table, and the 101st makes the cache switch.
      ASSERT_EQ(Table.RecordCache()->Capacity(), Table.RecordCount() <= 100 ? c.Capacity : 25) << i;
    }
    const TIndexOrder order = Table.IndexOrder(Table.InternalGetIndexNo("IX_NOME"));
    ASSERT_EQ(order.size(), static_cast<size_t>(kCount)) << c.FastOpen;
    for (int i = 0; i < kCount; ++i) {
      // Position 0 of the index holds the smallest name, "R000", which belongs to physical record
      // 249. An index entry lost or doubled while the cache was being exchanged would break this
      // reversed order.
      EXPECT_EQ(order[i], kCount - 1 - i) << c.FastOpen << " position " << i;
      EXPECT_EQ(NameOf(Table, ReadBack(Table, i)), nameOf(i)) << c.FastOpen << " record " << i;
    }
    Table.CloseTable();
  }
}

TEST_F(DiskTableTest, AFlushWithoutChangesWritesNothing) {
  Fill(2);
  // A mark in the reserved header byte shows whether the header was written.
  const uint8_t mark = 0xEE;
  // The mark goes straight into the file behind the open table's back. A header written from
  // memory would put something else in its place, so the mark survives exactly as long as no
  // header is written.
  PatchFile(DatPath(), 279, &mark, 1);
  Table.FlushBuffers();
  Table.FlushBuffers();
  EXPECT_EQ(ReadFileBytes(DatPath())[279], mark);
  const TBytes record = CustomerRecord(Table, 3, 3, "R3", 3);
  // A real change after the two idle flushes. It proves that the mark does vanish when the header
  // is written, without which the earlier check would show nothing.
  Table.aaUpdateRecord(record.data(), -1, 0);
  Table.FlushBuffers();
  EXPECT_NE(ReadFileBytes(DatPath())[279], mark);
  Table.CloseTable();
  // Neither does a read-only reopen.
  PatchFile(DatPath(), 279, &mark, 1);
  const TBytes closed = ReadFileBytes(DatPath());
  ASSERT_EQ(Table.OpenTable(), otOk);
  ReadBack(Table, 1);
  Table.CloseTable();
  EXPECT_EQ(ReadFileBytes(DatPath()), closed);
}

// Opening a table for writing and closing it without a change writes
// nothing: in a folder every byte of its files stays; in a database file the
// content and size of every inner file stay (the container stamps the
// last-access time of each inner file a writer opens, nothing more).
TEST(CleanOpenTest, OpeningForWritingAndClosingChangesNoByte) {
  for (const bool databaseFile : {false, true}) {
    SCOPED_TRACE(databaseFile ? "database file" : "folder");
    TTempDir dir;
    const std::string name = databaseFile ? dir.File("db.edb") : dir.Path().string();
    CreateNotedTable(name, databaseFile);
    // Takes a picture of the stored tables as a map from file name to bytes, so two moments can be
    // compared with one test for equality. A folder gives all its files, and a database file gives
    // the four inner files of the table.
    auto contents = [&] {
      std::map<std::string, TBytes> files;
      if (!databaseFile) {
        for (const auto& file : std::filesystem::directory_iterator(dir.Path()))
          files[file.path().filename().string()] = ReadFileBytes(file.path().string());
        return files;
      }
      TESingleFileSystem container(name, kOpenReadOnly);
      for (const char* inner : {"T.dat", "T.idx", "T.bif", "T.bdf"}) {
        const int32_t handle = container.FileOpen(inner, kFileOpenRead);
        EXPECT_GE(handle, 0) << inner;
        TBytes bytes(static_cast<size_t>(std::max<int64_t>(container.FileSeek(handle, 2, 0), 0)));
        container.FileSeek(handle, 0, 0);
        // The buffer is cut to the number of bytes really read, so a short read shows up as a
        // difference and not as trailing zeros.
        bytes.resize(static_cast<size_t>(container.FileRead(handle, bytes.data(), static_cast<int64_t>(bytes.size()))));
        container.FileClose(handle);
        files[inner] = bytes;
      }
      // Puts the size of the whole database file into the same map as a run of zeros of that
      // length. Growth of the container is then noticed even when the inner files read the same.
      files["size"] = TBytes(static_cast<size_t>(std::filesystem::file_size(name)));
      return files;
    };
    const std::map<std::string, TBytes> before = contents();
    {
      TOwnDatabase db(name);
      TEasyDataManager table("T", db);
      ASSERT_EQ(table.OpenTable(), otOk);
      // A table that had fallen back to read-only would leave the files alone anyway, and the
      // comparison would prove nothing.
      ASSERT_FALSE(table.ReadOnly());
      if (!databaseFile) {
        EXPECT_TRUE(contents() == before) << "after the open";
      }
      EXPECT_EQ(NotedIDs(table), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
      table.CloseTable();
    }
    // Taken after the table and the database object have both gone, so anything written while they
    // shut down is included.
    EXPECT_TRUE(contents() == before) << "after the close";
  }
}

TEST_F(DiskTableTest, TheLogWritesItselfOutWhenItGrowsLong) {
  Table.CreateTable({{"N", ftInteger}});
  ASSERT_EQ(Table.OpenTable(), otOk);
  TBytes record(Table.Layout().recInfoBufferSize, 0);
  // No flush is asked for, yet the log never holds 10 000 unwritten records:
  // it writes itself out by count (or earlier, by age, on a slow machine).
  int32_t stored = 0;
  for (int i = 0; i < 10000; ++i) {
    std::memcpy(record.data(), &i, 4);
    Table.Layout().SetRecordID(record.data(), i + 1);
    Table.aaAddRecord(record.data(), -1);
    // Opens the file separately after each add and reads the record count from offset 264 of its
    // header. This shows what has reached the file, not what the table holds in memory.
    std::ifstream dat(DatPath(), std::ios::binary);
    dat.seekg(264);
    dat.read(reinterpret_cast<char*>(&stored), 4);
    // The records added so far minus those counted in the file are the ones still waiting in the
    // log. After 10000 adds the file must therefore count at least one, although nobody asked for
    // a flush.
    ASSERT_LT(i + 1 - stored, 10000) << i;
  }
  // The file length must fit the count in its header exactly: the header and the stored records,
  // with nothing behind them from a write that the header does not know of.
  EXPECT_EQ(ReadFileBytes(DatPath()).size(), static_cast<size_t>(Table.Layout().FileSize(stored)));
}

TEST_F(DiskTableTest, VersionsAboveTheCurrentOneAreRefused) {
  Fill(1);
  Table.CloseTable();
  const double newer = 4.6;
  // The version is an eight-byte floating-point number at offset 268 of the header. Patching it is
  // enough to make the file look newer, while the rest stays readable.
  PatchFile(DatPath(), 268, &newer, 8);
  EXPECT_EQ(MessageOf([&] { Table.OpenTable(); }),
            "Error in TEasyDataManager.OpenTable - Invalid db engine version in file T.dat (version = 4.60, "
            "internalCurrentVersion = 4.50) !");
  EXPECT_FALSE(Table.Active());
  const double current = 4.5;
  // Putting the old version back makes the table open with its record intact, so the refused
  // opening has not altered the file.
  PatchFile(DatPath(), 268, &current, 8);
  EXPECT_EQ(Table.OpenTable(), otOk);
  EXPECT_EQ(NameOf(Table, ReadBack(Table, 0)), "R0");
}

TEST_F(DiskTableTest, DamagedRecordFilesAreAClearError) {
  Fill(2);
  Table.CloseTable();
  const TBytes good = ReadFileBytes(DatPath());
  const std::string damaged = "Error in TEasyDataManager.OpenTable - file T.dat is damaged.";
  struct TCase {
    const char* What;
    std::function<void(TBytes&)> Damage;
  };
  // Numbers are stored with the low byte first, so the last byte of a count is its highest: 0x7F
  // at 263 makes the column count huge, and 0x80 at 267 makes the record count negative. Byte 264
  // set to 3 promises one record more than the file has. In the first column definition, offset
  // 256 is the type and 259 the slot size, which is 4 for an integer.
  const TCase cases[] = {
      {"too short for its header", [](TBytes& b) { b.resize(280); }},
      {"absurd column count", [](TBytes& b) { b[263] = 0x7F; }},
      {"negative record count", [](TBytes& b) { b[267] = 0x80; }},
      {"more records than bytes", [](TBytes& b) { b[264] = 3; }},
      {"unknown column type", [](TBytes& b) { b[284 + 256] = 13; }},
      {"wrong slot size", [](TBytes& b) { b[284 + 259] = 5; }},
  };
  for (const TCase& c : cases) {
    // Each case starts again from the undamaged bytes, so exactly one kind of damage is in the
    // file at a time.
    TBytes bytes = good;
    c.Damage(bytes);
    std::ofstream(DatPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(MessageOf([&] { Table.OpenTable(); }), damaged) << c.What;
    EXPECT_FALSE(Table.Active()) << c.What;
  }
}

TEST_F(DiskTableTest, OlderLayoutsAreRead) {
  // The layout of versions below 4.49: a 24-byte sequence name, 21-byte
  // column names, 32 bytes per column definition; below 1.24 an 8-byte null
  // bitmap.
  for (const double version : {4.0, 1.2}) {
    // The old header has 56 bytes and each of the two column definitions 32, so the records begin
    // at offset 120.
    TBytes file(56 + 2 * 32, 0);
    const int32_t sequence = 2, fieldCount = 2, recordCount = 2, state = 7;
    std::memcpy(&file[0], &sequence, 4);
    file[4] = 3;
    std::memcpy(&file[5], "SEQ", 3);
    std::memcpy(&file[28], &fieldCount, 4);
    std::memcpy(&file[32], &recordCount, 4);
    std::memcpy(&file[40], &version, 8);
    file[48] = 252;
    std::memcpy(&file[52], &state, 4);
    // Writes one column definition in the old form: a length byte and the name in the first 21
    // bytes, the type at 21 and the slot size at 24. The size is that of the slot, so the string
    // of 10 is entered as 11.
    auto column = [&](int i, const char* name, TFieldType type, int32_t size) {
      uint8_t* p = &file[56 + 32 * i];
      p[0] = static_cast<uint8_t>(std::strlen(name));
      std::memcpy(p + 1, name, std::strlen(name));
      p[21] = type;
      std::memcpy(p + 24, &size, 4);
    };
    column(0, "NUM", ftInteger, 4);
    column(1, "NOME", ftString, 11);
    const int flagBytes = version < 1.24 ? 8 : 1;
    // The column data takes 4 + 11 = 15 bytes. The info block is 8 + 17 = 25 or 1 + 17 = 18 bytes,
    // below the minimum of 32 both times, so a record has 47 bytes in either version.
    const int length = 15 + std::max(flagBytes + 17, 32);
    for (int32_t r = 0; r < 2; ++r) {
      TBytes record(length, 0);
      const int32_t number = 10 + r;
      std::memcpy(&record[0], &number, 4);
      std::memcpy(&record[4], r == 0 ? "ANA" : "BIA", 3);
      const uint32_t id = r + 1;
      // The record ID stands at the start of the info block, directly after the 15 bytes of column
      // data.
      std::memcpy(&record[15], &id, 4);
      file.insert(file.end(), record.begin(), record.end());
    }
    std::ofstream(DatPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    ASSERT_EQ(Table.OpenTable(), otOk) << version;
    EXPECT_EQ(Table.TableHeader().sequenceName, "SEQ");
    EXPECT_EQ(Table.TableHeader().ShowAutoInc, 252);
    EXPECT_EQ(Table.Layout().recInfoBufferSize, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ReadBack(Table, 1)[4])), "BIA") << version;
    // A record added to an old table keeps the old layout.
    TBytes added = ReadBack(Table, 0);
    Table.Layout().SetRecordID(added.data(), 3);
    Table.aaAddRecord(added.data(), -1);
    Table.CloseTable();
    ASSERT_EQ(Table.OpenTable(), otOk) << version;
    EXPECT_EQ(Table.TableHeader().version, version);
    EXPECT_EQ(Table.RecordCount(), 3);
    EXPECT_EQ(Table.TableHeader().sequenceValue, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ReadBack(Table, 2)[4])), "ANA") << version;
    Table.CloseTable();
  }
}

TEST_F(DiskTableTest, TheSequenceFollowsRecordIDsAndSetAutoIncValue) {
  Fill(2);
  // An ID far above the counter pulls the counter up to 50. The update that follows carries the
  // lower ID 7 and must not bring it down, since IDs already given could then be given again.
  const TBytes high = CustomerRecord(Table, 50, 0, "ALTO", 0);
  Table.aaAddRecord(high.data(), -1);
  EXPECT_EQ(Table.TableHeader().sequenceValue, 50);
  const TBytes low = CustomerRecord(Table, 7, 0, "BAIXO", 0);
  Table.aaUpdateRecord(low.data(), -1, 0);
  EXPECT_EQ(Table.TableHeader().sequenceValue, 50);
  Table.FlushBuffers();
  // The counter holds the last value given, not the next one, so asking for 1000 as the next value
  // stores 999. Closing and reopening shows that the change is written out even though no record
  // was touched.
  Table.SetAutoIncValue(1000);  // the next record gets 1000
  Table.CloseTable();
  ASSERT_EQ(Table.OpenTable(), otOk);
  EXPECT_EQ(Table.TableHeader().sequenceValue, 999);
}

TEST_F(DiskTableTest, EmptyingKeepsTheDefinitions) {
  Fill(5);
  Table.EmptyTable();
  EXPECT_EQ(Table.RecordCount(), 0);
  // The file is already cut back to its header here, without a flush being asked for.
  EXPECT_EQ(std::filesystem::file_size(DatPath()), static_cast<uintmax_t>(Table.Layout().tableHeaderSize));
  Table.CloseTable();
  ASSERT_EQ(Table.OpenTable(), otOk);
  EXPECT_EQ(Table.RecordCount(), 0);
  EXPECT_EQ(Table.Fields().size(), 3u);
  const TBytes record = CustomerRecord(Table, 6, 6, "NOVO", 6);
  // The first record of the emptied table gets physical number 0 again, so no place is kept for
  // the five that were there.
  EXPECT_EQ(Table.aaAddRecord(record.data(), -1), 0);
}

TEST_F(DiskTableTest, TablesOfAReadOnlyDatabaseRefuseChanges) {
  Fill(1);
  Table.CloseTable();
  TOwnDatabase readOnlyDb(Dir.Path().string(), "", dfmNormal, false, true);
  TEasyDataManager table("T", readOnlyDb);
  ASSERT_EQ(table.OpenTable(), otOk);
  EXPECT_TRUE(table.ReadOnly());
  EXPECT_EQ(NameOf(table, ReadBack(table, 0)), "R0");
  const TBytes record = CustomerRecord(table, 2, 2, "X", 2);
  EXPECT_EQ(MessageOf([&] { table.aaAddRecord(record.data(), -1); }),
            "TEasyDataManager.aaAddRecord - table is read-only.");
  // Caught by hand because MessageOf gives just the text, and here the kind of the exception
  // matters: callers can tell a read-only refusal from other errors by it.
  try {
    table.aaDeleteRecord(-1, 0);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Kind(), ekReadOnly);
  }
  table.CloseTable();
  // No new table in it either; a temporary one is fine.
  TEasyDataManager created("NOVA", readOnlyDb);
  EXPECT_EQ(MessageOf([&] { created.CreateTable(kCustomerFields); }),
            "TEasyDataManager.OpenFiles - can not open file \"NOVA.dat\", bCreated = True, ReadOnly = False");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("NOVA.dat")));
  // The address of this variable identifies the dataset. Connected as temporary, it takes the new
  // table out of the read-only store, so creation succeeds. The table is active straight after
  // CreateTable, without a call to OpenTable.
  int dataset = 0;
  created.ConnectDataset({&dataset, false, true, nullptr});
  created.CreateTable(kCustomerFields);
  EXPECT_TRUE(created.Active());
  EXPECT_FALSE(created.ReadOnly());
}

// ---------------------------------------------------------------- enciphered tables

TEST(EncipheredTableTest, RecordsAreEncipheredAndNeedThePassword) {
  TTempDir dir;
  TOwnDatabase db(dir.Path().string());
  TEasyDataManager table("SEGREDO", db);
  table.SetPassword("senha forte");
  table.SetEncrypted(true);
  table.CreateTable(kCustomerFields);
  ASSERT_EQ(table.OpenTable(), otOk);
  std::vector<TBytes> plain;
  for (int i = 0; i < 5; ++i) {
    plain.push_back(CustomerRecord(table, i + 1, i, "CLIENTE SIGILOSO " + std::to_string(i), i));
    table.aaAddRecord(plain.back().data(), -1);
  }
  table.CloseTable();

  // The file holds no plain name; each record carries the checksum text of
  // its plain data, and its info block stays plain.
  const TBytes file = ReadFileBytes(dir.File("SEGREDO.dat"));
  // The end is moved back by one to leave out the zero that closes the string literal. Otherwise
  // the search would look for the name followed by a zero byte and could miss it.
  EXPECT_EQ(std::search(file.begin(), file.end(), std::begin("SIGILOSO"), std::end("SIGILOSO") - 1), file.end());
  const TRecordLayout& layout = table.Layout();
  const uint8_t* first = &file[layout.tableHeaderSize];
  // The checksum is taken over the plain column data, not the enciphered bytes, and is stored as
  // text behind a length byte. That is how a reader can tell after deciphering whether the result
  // is right.
  const std::string text = ChecksumText(plain[0].data(), layout.recordSize);
  EXPECT_EQ(first[layout.recCrcOffset], text.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first + layout.recCrcOffset + 1), text.size()), text);
  EXPECT_EQ(layout.RecordID(first), 1u);

  struct TCase {
    const char* Password;
    TOpenTableResult Result;
  };
  // No password and a wrong one give different results and no exception, so a caller can ask for a
  // password in the one case and report an error in the other.
  for (const TCase& c : {TCase{"", otNoPassword}, TCase{"senha errada", otWrongPassword}, TCase{"senha forte", otOk}}) {
    TEasyDataManager reopened("SEGREDO", db);
    reopened.SetPassword(c.Password);
    EXPECT_EQ(reopened.OpenTable(), c.Result) << c.Password;
    if (c.Result != otOk) continue;
    EXPECT_TRUE(reopened.IsTableEncrypted());
    for (int i = 0; i < 5; ++i) {
      const TBytes back = ReadBack(reopened, i);
      // Compared up to the checksum only, because the images kept here were built before the table
      // added the checksum text.
      EXPECT_TRUE(std::equal(back.begin(), back.begin() + layout.recCrcOffset, plain[i].begin())) << i;
    }
  }
}

TEST(EncipheredTableTest, AnEmptyEncipheredTableOpensWithAnyPassword) {
  TTempDir dir;
  TOwnDatabase db(dir.Path().string());
  {
    TEasyDataManager table("VAZIA", db);
    table.SetPassword("certa");
    table.SetEncrypted(true);
    table.CreateTable(kCustomerFields);
  }
  TEasyDataManager table("VAZIA", db);
  // The password differs from the one used at creation, and the table opens all the same because
  // it has no record yet. otOk for an empty table therefore does not prove the password right.
  table.SetPassword("qualquer");
  EXPECT_EQ(table.OpenTable(), otOk);
  TEasyDataManager without("SEM", db);
  without.SetEncrypted(true);
  EXPECT_EQ(MessageOf([&] { without.CreateTable(kCustomerFields); }),
            "TEasyDataManager.CreateTable - an enciphered table needs a password.");
}

TEST(EncipheredTableTest, ADamagedEncipheredRecordFailsItsChecksum) {
  TTempDir dir;
  TOwnDatabase db(dir.Path().string());
  TEasyDataManager table("T", db);
  table.SetPassword("pw");
  table.SetEncrypted(true);
  table.CreateTable(kCustomerFields);
  ASSERT_EQ(table.OpenTable(), otOk);
  TBytes record = CustomerRecord(table, 1, 1, "A", 1);
  // The argument 1 enciphers the buffer in place and 0 deciphers it. One altered byte in between
  // makes the deciphered data disagree with the stored checksum, and the call throws instead of
  // returning wrong data.
  table.ChangeBufferEncryption(record.data(), 1);
  record[2] ^= 0x55;
  EXPECT_EQ(MessageOf([&] { table.ChangeBufferEncryption(record.data(), 0); }),
            "Error in TEasyDataManager.ChangeBufferEncryption - crc error, decoding");
}

// ---------------------------------------------------------------- whole tables

TEST(WholeTableTest, RenameCopyAndDeleteInADatabaseFile) {
  TTempDir dir;
  const std::string name = dir.File("db.edb");
  TOwnDatabase db(name);
  db.CreateDatabase();
  // Makes a table with one record. The buffer starts out as zeros, so the copied text is already
  // terminated, and the manager goes out of scope at the end, so the table is not left open for
  // the renaming and copying below.
  auto fill = [&](const std::string& tableName, const char* text) {
    TEasyDataManager table(tableName, db);
    table.CreateTable({{"NOME", ftString, 10}, {"OBS", ftMemo}});
    ASSERT_EQ(table.OpenTable(), otOk);
    TBytes record(table.Layout().recInfoBufferSize, 0);
    std::memcpy(record.data(), text, std::strlen(text));
    table.aaAddRecord(record.data(), -1);
  };
  fill("A", "alfa");
  fill("B", "beta");
  auto tables = [&] {
    std::vector<std::string> list = db.GetNonTempTablesList();
    // Sorted because the comparisons below should not depend on the order in which the database
    // lists its tables.
    std::sort(list.begin(), list.end());
    return list;
  };
  EXPECT_EQ(tables(), (std::vector<std::string>{"A", "B"}));
  {
    TEasyDataManager a("A", db);
    // The target name is taken, so the renaming is refused and A keeps its name. The next call, to
    // the free name C, works from there.
    EXPECT_EQ(MessageOf([&] { a.RenameTable("B"); }),
              "Error in TEasyDataManager.RenameTable - B.dat file cannot be overwritten");
    a.RenameTable("C");
    EXPECT_EQ(a.TableName(), "C");
    // An empty second argument copies within the same database. The later copy names another
    // database file, so E shows up there and not in the list of this one.
    a.CopyTable("D", "");
    const std::string other = dir.File("other.edb");
    TOwnDatabase otherDb(other);
    otherDb.CreateDatabase();
    a.CopyTable("E", other);
    TEasyDataManager copied("E", otherDb);
    ASSERT_EQ(copied.OpenTable(), otOk);
    TBytes back(copied.Layout().recInfoBufferSize);
    copied.ReadRecord(0, back.data());
    EXPECT_STREQ(reinterpret_cast<const char*>(back.data()), "alfa");
    copied.CloseTable();
  }
  EXPECT_EQ(tables(), (std::vector<std::string>{"B", "C", "D"}));
  TEasyDataManager d("D", db);
  ASSERT_EQ(d.OpenTable(), otOk);
  d.DeleteTable();
  EXPECT_FALSE(d.Active());
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) EXPECT_FALSE(db.aaFileExists(std::string("D") + ext, fsmDefault));
  EXPECT_EQ(tables(), (std::vector<std::string>{"B", "C"}));
  // Opening a table whose files are gone reports a result of its own instead of throwing.
  EXPECT_EQ(d.OpenTable(), otFilesMissing);
}

TEST(WholeTableTest, ATableKeptInMemoryIsSavedBackToItsStore) {
  TTempDir dir;
  TOwnDatabase db(dir.Path().string());
  {
    // Creates the empty table in the folder first, so that the in-memory table has something to
    // load. The manager goes out of scope before the other one opens.
    TEasyDataManager stored("T", db);
    stored.CreateTable(kCustomerFields);
  }
  int dataset = 0;
  TEasyDataManager inMemory("T", db);
  inMemory.ConnectDataset({&dataset, true, false, nullptr});
  ASSERT_EQ(inMemory.OpenTable(), otOk);
  const TBytes record = CustomerRecord(inMemory, 1, 1, "NA MEMORIA", 1);
  inMemory.aaAddRecord(record.data(), -1);
  // For a table in memory, flushing goes to the copy in memory. A second manager on the same
  // database therefore still reads no records from the folder, until SaveTable copies the table
  // back.
  inMemory.FlushBuffers();
  TEasyDataManager onDisk("T", db);
  ASSERT_EQ(onDisk.OpenTable(), otOk);
  EXPECT_EQ(onDisk.RecordCount(), 0);  // the change lives in memory only
  onDisk.CloseTable();
  inMemory.SaveTable();
  ASSERT_EQ(onDisk.OpenTable(), otOk);
  ASSERT_EQ(onDisk.RecordCount(), 1);
  EXPECT_EQ(NameOf(onDisk, ReadBack(onDisk, 0)), "NA MEMORIA");
}

TEST(SharingTest, StoreModeFollowsTheConnectedDatasets) {
  TTempDir dir;
  TOwnDatabase db(dir.Path().string());
  TEasyDataManager table("T", db);
  int a = 0, b = 0;
  EXPECT_EQ(table.DetectFileStoreMode(), fsmDefault);
  table.ConnectDataset({&a, true, false, nullptr});
  // Datasets are told apart by address, so connecting the same one again changes nothing, and a
  // single disconnect is enough to remove it.
  table.ConnectDataset({&a, true, false, nullptr});  // once only
  EXPECT_EQ(table.GetDatasetCount(), 1);
  EXPECT_EQ(table.DetectFileStoreMode(), fsmInMemory);
  table.ConnectDataset({&b, false, false, nullptr});
  // One dataset wants the table in memory and the other does not. The table can have just one
  // store, so the conflict is an error instead of a silent choice for either.
  EXPECT_EQ(MessageOf([&] { table.DetectFileStoreMode(); }),
            "TEasyDataManager.DetectFileStoreMode - Cannot open table in both InMemory and not InMemory modes.");
  table.DisconnectDataset(&a);
  table.DisconnectDataset(&b);
  table.ConnectDataset({&a, false, true, nullptr});
  EXPECT_EQ(table.DetectFileStoreMode(), fsmTemporary);
  table.ConnectDataset({&b, false, true, nullptr});
  // A second temporary dataset is refused even though both agree on the mode, unlike the in-memory
  // mode, where the conflict was about differing wishes.
  EXPECT_EQ(MessageOf([&] { table.DetectFileStoreMode(); }),
            "TEasyDataManager.DetectFileStoreMode - more then one dataset was opened in temporary mode!");
  int closed = 0;
  table.DisconnectDataset(&b);
  table.DisconnectDataset(&a);
  table.ConnectDataset({&a, false, false, [&] { ++closed; }});
  table.ConnectDataset({&b, false, false, [&] { ++closed; }});
  // Calls the callback of each connected dataset, so the counter reaches 2 with the two connected
  // above.
  table.CloseAllDatasets();
  EXPECT_EQ(closed, 2);
}

// ---------------------------------------------------------------- across processes

// Runs body in a child process; its exit status (or the signal that ended it).
TEST(ProcessTest, ATableWrittenInAnotherProcessReadsBackIdentically) {
  TTempDir dir;
  const std::string name = dir.File("db.edb");
  std::vector<TBytes> written;
  const int status = InChild([&] {
    TOwnDatabase db(name);
    db.CreateDatabase();
    TEasyDataManager table("CLIENTES", db);
    table.SetPassword("pw");
    table.SetEncrypted(true);
    table.CreateTable(kCustomerFields);
    // Leaves the child with a status of its own, so the check in the parent fails and prints it.
    // gtest assertions made in the child would not reach the parent.
    if (table.OpenTable() != otOk) _exit(4);
    for (int i = 0; i < 500; ++i) {
      const TBytes record = CustomerRecord(table, i + 1, i, "NOME " + std::to_string(i), i / 4.0);
      table.aaAddRecord(record.data(), -1);
    }
    table.CloseTable();
  });
  // Both parts are needed: a child ended by a signal has no exit status worth reading.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  TOwnDatabase db(name);
  TEasyDataManager table("CLIENTES", db);
  table.SetPassword("pw");
  ASSERT_EQ(table.OpenTable(), otOk);
  ASSERT_EQ(table.RecordCount(), 500);
  for (int i = 0; i < 500; ++i) {
    TBytes expected = CustomerRecord(table, i + 1, i, "NOME " + std::to_string(i), i / 4.0);
    TBytes back = ReadBack(table, i);
    // The stored record carries a checksum that the freshly built one lacks, so the comparison
    // ends where the checksum begins.
    ASSERT_TRUE(std::equal(back.begin(), back.begin() + table.Layout().recCrcOffset, expected.begin())) << i;
  }
  table.CloseTable();
}

// Where a writing child dies.
struct TKillCase {
  const char* What;
  bool DatabaseFile;   // else a directory
  int KillAtPost;      // raise SIGKILL after this post: before its flush when odd, after it when even
  int64_t FileGrowth;  // else die (SIGXFSZ) at the write that would grow the file by more than this
};

// A child appends and updates records, flushing after each as a post does,
// reports each completed post through a pipe, and dies at a deterministic
// point. The table opens again and holds every completed post.
TEST(ProcessTest, AKilledWriterLosesNoCompletedPost) {
  std::vector<TKillCase> cases;
  for (const bool file : {true, false}) {
    // The posts 1, 4, 7 up to 25 are odd and even in turn, so the child dies before the flush in
    // some cases and after it in others. With five growth limits and two kinds of store this makes
    // 28 cases.
    for (int post = 1; post <= 25; post += 3) cases.push_back({"signal", file, post, 0});
    for (int64_t growth : {1, 300, 4000, 40000, 100000}) cases.push_back({"file size", file, 0, growth});
  }
  for (const TKillCase& c : cases) {
    SCOPED_TRACE(std::string(c.What) + (c.DatabaseFile ? " in a database file " : " in a directory ") +
                 std::to_string(c.KillAtPost ? c.KillAtPost : c.FileGrowth));
    TTempDir dir;
    const std::string name = c.DatabaseFile ? dir.File("db.edb") : dir.Path().string();
    {
      TOwnDatabase db(name);
      db.CreateDatabase();
      TEasyDataManager table("T", db);
      table.CreateTable(kCustomerFields);
    }
    // The file that grows: the database file, or the table's record file.
    const int64_t startSize = std::filesystem::file_size(c.DatabaseFile ? name : dir.File("T.dat"));
    // The size is measured before the child starts, so the limit counts growth from the empty
    // table. A limit of 0 stands for the cases that die by signal instead.
    const int completed = RunKilledWriter(
        name, c.KillAtPost, [&] { return c.FileGrowth > 0 ? startSize + c.FileGrowth : 0; },
        [](TEasyDataManager& table, int post) {
          // Every third post updates and the others append. Post 3 rewrites record 0 and post 6
          // record 1, which exist by then because two records are appended for each update. After
          // six posts the records hold posts 3, 6, 4 and 5.
          const bool update = post % 3 == 0;
          const int recNo = update ? post / 3 - 1 : static_cast<int>(table.RecordCount());
          const TBytes record = CustomerRecord(table, recNo + 1, post, "POST " + std::to_string(post), post);
          if (update) {
            table.aaUpdateRecord(record.data(), -1, recNo);
          } else {
            table.aaAddRecord(record.data(), -1);
          }
        });

    TOwnDatabase db(name);
    TEasyDataManager table("T", db);
    ASSERT_EQ(table.OpenTable(), otOk);
    std::vector<int> holds;
    for (int64_t i = 0; i < table.RecordCount(); ++i) {
      const std::string found = NameOf(table, ReadBack(table, i));
      // A name that is not a post's is entered as -1, which fits no expected list. A garbled
      // record thus fails the comparison below.
      holds.push_back(found.rfind("POST ", 0) == 0 ? std::stoi(found.substr(5)) : -1);
    }
    // The post under way when the child died may or may not have reached the
    // file; every completed one has.
    EXPECT_TRUE(holds == PostsAfter(completed) || holds == PostsAfter(completed + 1)) << "completed " << completed;
    table.CloseTable();
  }
}

// ---------------------------------------------------------------- a writer killed inside one operation

// A child deletes records (or writes a memo) and closes the table, and is
// killed before each change it makes to a file in turn, until it gets
// through. After each death the table opens, holds every record exactly
// once with its own memo, either before or after the whole operation, its
// index agrees, and the integrity check finds nothing; a reader that may not
// write sees the same.
TEST(ProcessTest, AWriterKilledAtAnyPointOfAnOperationLeavesTheTableWholeOrUntouched) {
  struct TCase {
    const char* What;
    std::vector<int64_t> Deletes;  // physical record numbers, in turn
    std::vector<uint32_t> After;   // the IDs in physical order once done
  };
  // The expected orders follow from the last record moving into the gap. Deleting number 1 of 1 2
  // 3 4 5 gives 1 5 3 4, and deleting number 0 then gives 4 5 3. An empty list of deletions stands
  // for the memo case, which leaves the IDs as they are.
  const TCase cases[] = {
      {"delete the first record", {0}, {5, 2, 3, 4}},
      {"delete two records in one flush", {1, 0}, {4, 5, 3}},
      {"delete the last record", {4}, {1, 2, 3, 4}},
      {"a memo written, then the BLOB index rewritten at close", {}, {1, 2, 3, 4, 5}},
  };
  const std::vector<uint32_t> before = {1, 2, 3, 4, 5};
  for (const bool databaseFile : {true, false}) {
    // Each try starts from a copy of one table made here.
    const TTempDir pristine;
    CreateNotedTable(databaseFile ? pristine.File("db.edb") : pristine.Path().string(), databaseFile);
    for (const TCase& c : cases) {
      bool killed = true;
      // Each round lets the child get one change further than the last, and the loop ends when it
      // finishes unharmed. The bound of 1000 stops the loop should the child never finish, which
      // the check after it reports.
      for (int change = 1; killed && change < 1000; ++change) {
        SCOPED_TRACE(std::string(c.What) + (databaseFile ? " in a database file" : " in a directory") +
                     ", killed at change " + std::to_string(change));
        TTempDir dir;
        // A fresh copy for each round, because the killed child leaves its files half changed and
        // the next round must not start from them.
        for (const auto& file : std::filesystem::directory_iterator(pristine.Path()))
          std::filesystem::copy_file(file.path(), dir.Path() / file.path().filename());
        const std::string name = databaseFile ? dir.File("db.edb") : dir.Path().string();
        // Declared outside so that both functions given to the child can use them: the first opens
        // the table, the second works on it.
        std::unique_ptr<TOwnDatabase> db;
        std::unique_ptr<TEasyDataManager> table;
        killed = RunKilledAtFileChange(
            change,
            [&] {
              db = std::make_unique<TOwnDatabase>(name);
              table = std::make_unique<TEasyDataManager>("T", *db);
              if (table->OpenTable() != otOk) _exit(4);
            },
            [&] {
              for (const int64_t recNo : c.Deletes) table->aaDeleteRecord(-1, recNo);
              // Physical record 2 has the ID 3 and is given the note belonging to that ID. The
              // expected content is therefore the same whether the write got through or not.
              if (c.Deletes.empty()) table->aaWriteBLOBValue(NoteOf(3), kNotedObs, 2);
              table->FlushBuffers();
              table->CloseTable();
            });
        // A reader that may not write sees what the next writer will make of
        // the files, without changing them.
        const TBytes file = ReadFileBytes(databaseFile ? name : name + "/T.dat");
        // The read-only look has to come first, since the writing reopen after it may bring the
        // files into order. The bytes are compared in between to show that reading has changed
        // nothing.
        const std::vector<uint32_t> seen = ReadOnlyNotedIDs(name);
        EXPECT_EQ(ReadFileBytes(databaseFile ? name : name + "/T.dat"), file);
        const std::vector<uint32_t> ids = ReopenedNotedIDs(name);
        // Either the state before the operation or the one after it is accepted, but nothing
        // between: with two deletions in one flush, a table that lost just one record fails here.
        EXPECT_TRUE(ids == before || ids == c.After) << ::testing::PrintToString(ids);
        EXPECT_EQ(seen, ids) << "read-only";
      }
      // Still true only if the loop ran into its bound, in which case the rounds never covered the
      // operation to its end.
      EXPECT_FALSE(killed) << c.What << ": the child never got through";
    }
  }
}

}  // namespace
