// Table indexes: key comparison, declaring and deleting indexes, the
// automatic indexes, orders kept in step with added, changed and deleted
// records, key searches after every kind of change, the index file with its
// damaged and stale forms, and a writer killed while it appends or while it
// declares or deletes an index.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/errors/etbl_exception.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/index/index_key.h"
#include "engine/storage/index/table_indexes.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "tests/support/pinned_locale.h"
#include "tests/support/small_table.h"
#include "tests/support/file_bytes.h"
#include "tests/support/killed_writer.h"
#include "platform/sys/temp_dir.h"
#include "tests/support/own_database.h"

namespace {

// ---------------------------------------------------------------- key comparison

// Slot contents.
TBytes Str(const std::string& s) { return TBytes(s.begin(), s.end()); }
// Splits each UTF-16 unit low byte first, whatever the host's byte order, so u"abc" gives 61 00 62
// 00 63 00. No terminator is added; the zeroed image it is copied into supplies one.
TBytes Wide(const std::u16string& s) {
  TBytes bytes;
  for (const char16_t c : s) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}
// The type of the argument fixes how many bytes are written, which is why the cases spell it out:
// Num<int16_t>(1) fills two bytes of a slot and Num<int32_t>(693594) four. A plain literal such as
// 1.5 deduces double and gives eight.
template <typename T>
TBytes Num(T value) {
  TBytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}
// An empty optional makes the record builder set the column's null flag instead of writing a
// value, which differs from a value of zero bytes.
const std::optional<TBytes> kNull;

// Every type a key may use.
const std::vector<TFieldHeader> kAllTypes = {
    {"S", ftString, 11},   {"W", ftWideString, 12}, {"SI", ftSmallint, 2}, {"I", ftInteger, 4},
    {"WD", ftWord, 2},     {"L", ftLargeint, 8},    {"B", ftBoolean, 2},   {"F", ftFloat, 8},
    {"C", ftCurrency, 8},  {"D", ftDate, 8},        {"T", ftTime, 8},      {"DT", ftDateTime, 8},
    {"BCD", ftBCD, 8}};

// The rows are filled by position, so the order of the members matters. A and B need one entry for
// each key column of Index, because the test indexes them by key column without checking their
// length.
struct TKeyCase {
  const char* What;
  TIndexDef Index;
  // Values of the key columns of a and b, in key order; none = null.
  std::vector<std::optional<TBytes>> A, B;
  // Handed to Compare as its last argument. Rows that set it are not checked against sort keys.
  bool Partial;
  int Expected;  // sign
};

// Each row declares its own index over one shared table layout, writes two record images and
// compares them twice: directly, and through their sort keys. Both ways must give the same sign,
// since an order sorted by keys is later searched by comparison.
TEST(IndexKeyTest, ComparesColumnByColumn) {
  TPinnedLocale locale("pt_BR.UTF-8");
  TableHeaderType table;
  table.fieldCount = static_cast<int32_t>(kAllTypes.size());
  const TRecordLayout layout = ComputeRecordLayout(table, kAllTypes);
  // Read as a little-endian 16-bit number these two bytes are 256, so a test of the whole slot for
  // non-zero would call it true. The row that uses it expects it to equal false.
  const uint8_t day1[2] = {0, 1};  // a boolean whose first byte is 0
  const std::vector<TKeyCase> cases = {
      {"strings by collation", {"X", "S"}, {Str("ABC")}, {Str("ABD")}, false, -1},
      {"accented letters sort with their base letter", {"X", "S"}, {Str("\xC9TICA")}, {Str("FATO")}, false, -1},
      {"case counts by default", {"X", "S"}, {Str("abc")}, {Str("ABC")}, false, -1},
      {"case-insensitive column", {"X", "S", 0, "", "S"}, {Str("abc")}, {Str("ABC")}, false, 0},
      {"case-insensitive index", {"X", "S", ixCaseInsensitive}, {Str("abc")}, {Str("ABC")}, false, 0},
      {"a prefix is smaller", {"X", "S"}, {Str("ABC")}, {Str("ABCDE")}, false, -1},
      {"partial search matches a prefix", {"X", "S"}, {Str("ABC")}, {Str("ABCDE")}, true, 0},
      {"partial search still compares the prefix", {"X", "S"}, {Str("ABD")}, {Str("ABCDE")}, true, 1},
      {"wide strings", {"X", "W"}, {Wide(u"abc")}, {Wide(u"abd")}, false, -1},
      {"wide strings without case", {"X", "W", ixCaseInsensitive}, {Wide(u"ABC")}, {Wide(u"abc")}, false, 0},
      {"smallint is signed", {"X", "SI"}, {Num<int16_t>(-5)}, {Num<int16_t>(3)}, false, -1},
      {"integer", {"X", "I"}, {Num<int32_t>(7)}, {Num<int32_t>(7)}, false, 0},
      {"word is unsigned", {"X", "WD"}, {Num<uint16_t>(65535)}, {Num<uint16_t>(1)}, false, 1},
      {"largeint", {"X", "L"}, {Num<int64_t>(1LL << 40)}, {Num<int64_t>(-1)}, false, 1},
      {"false before true", {"X", "B"}, {Num<int16_t>(0)}, {Num<int16_t>(1)}, false, -1},
      {"a boolean's first byte decides", {"X", "B"}, {TBytes(day1, day1 + 2)}, {Num<int16_t>(0)}, false, 0},
      {"float", {"X", "F"}, {Num(1.5)}, {Num(-2.25)}, false, 1},
      {"negative floats", {"X", "F"}, {Num(-1.5)}, {Num(-2.25)}, false, 1},
      {"minus zero is zero", {"X", "F"}, {Num(-0.0)}, {Num(0.0)}, false, 0},
      {"a NaN (damaged record) first", {"X", "F"}, {Num(std::nan(""))}, {Num(-1e300)}, false, -1},
      {"currency", {"X", "C"}, {Num(10.01)}, {Num(10.02)}, false, -1},
      {"days below 1 count as 1", {"X", "D"}, {Num<int32_t>(0)}, {Num<int32_t>(-5)}, false, 0},
      {"dates by day", {"X", "D"}, {Num<int32_t>(693594)}, {Num<int32_t>(693595)}, false, -1},
      {"times by millisecond", {"X", "T"}, {Num<int32_t>(1000)}, {Num<int32_t>(999)}, false, 1},
      {"date-times rounded to the millisecond", {"X", "DT"}, {Num(5000.4)}, {Num(5000.0)}, false, 0},
      {"date-times a millisecond apart", {"X", "DT"}, {Num(5000.6)}, {Num(5000.0)}, false, 1},
      {"BCD values are not compared", {"X", "BCD"}, {Num(1.0)}, {Num(2.0)}, false, 0},
      {"null first", {"X", "I"}, {kNull}, {Num<int32_t>(-100)}, false, -1},
      {"a value after null", {"X", "I"}, {Num<int32_t>(-100)}, {kNull}, false, 1},
      {"two nulls are equal", {"X", "I"}, {kNull}, {kNull}, false, 0},
      {"descending column", {"X", "I", 0, "I"}, {Num<int32_t>(1)}, {Num<int32_t>(2)}, false, 1},
      {"nulls last in a descending column", {"X", "I", 0, "I"}, {kNull}, {Num<int32_t>(2)}, false, 1},
      {"a prefix is larger in a descending column", {"X", "S", 0, "S"}, {Str("ABC")}, {Str("ABCDE")}, false, 1},
      {"an index descending as a whole stays ascending", {"X", "I", ixDescending}, {Num<int32_t>(1)},
       {Num<int32_t>(2)}, false, -1},
      {"the next column decides a tie", {"X", "I;S"}, {Num<int32_t>(4), Str("B")}, {Num<int32_t>(4), Str("A")},
       false, 1},
      {"the direction is per column", {"X", "I,S", 0, "S"}, {Num<int32_t>(4), Str("B")},
       {Num<int32_t>(4), Str("A")}, false, -1},
      {"the record ID is unsigned", {"X", "id"}, {Num<uint32_t>(0xFFFFFFFF)}, {Num<uint32_t>(1)}, false, 1},
  };
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.What);
    const IndexHeaderType index = MakeIndexHeader(c.Index, table, kAllTypes, {});
    const TIndexKeyComparer key(index, kAllTypes, layout);
    // Builds a record holding just the key columns. The image starts as zeros, so strings end in a
    // zero byte and whatever is not written is the same in both records.
    auto record = [&](const std::vector<std::optional<TBytes>>& values) {
      TBytes image(layout.recInfoBufferSize, 0);
      for (int k = 0; k < index.indexCount(); ++k) {
        const int fieldNo = index.indexFields[k];
        // A field number of -1 stands for the record ID, which has its own offset and no entry in
        // fieldOffsets, so it has to be tested before that table is indexed. It cannot be null
        // here: the value is dereferenced without a check.
        if (fieldNo == -1) {
          std::memcpy(&image[layout.recIdOffset], values[k]->data(), 4);
        } else if (values[k]) {
          std::memcpy(&image[layout.fieldOffsets[fieldNo]], values[k]->data(), values[k]->size());
        } else {
          // The slot itself stays zero, so the flag alone tells a null from a stored 0 or an empty
          // string.
          layout.SetNull(image.data(), fieldNo, true);
        }
      }
      return image;
    };
    const TBytes a = record(c.A), b = record(c.B);
    const int result = key.Compare(a.data(), b.data(), c.Partial);
    // Reduces the result to -1, 0 or 1, because the size of a comparison result carries no
    // meaning: -7 gives 0 - 1 = -1.
    EXPECT_EQ((result > 0) - (result < 0), c.Expected);
    // A partial match has no counterpart in sort keys: "ABC" matches "ABCDE" with result 0, while
    // their full keys must differ for the order to put the shorter one first.
    if (c.Partial) continue;
    // Orders are built by sort keys, which must sort as the comparison does.
    std::string keyA, keyB;
    // The key is appended to what the string already holds, so both strings must start empty.
    key.AppendSortKey(a.data(), keyA);
    key.AppendSortKey(b.data(), keyB);
    // Compares the bytes as unsigned values over the full lengths, zero bytes included, and a key
    // that is the beginning of a longer one counts as smaller.
    const int byKeys = std::string_view(keyA).compare(keyB);
    EXPECT_EQ((byKeys > 0) - (byKeys < 0), c.Expected) << "by sort keys";
  }
}

// ---------------------------------------------------------------- when orders are maintained

TEST(IndexMaintenancePolicyTest, SmallTablesSkipWorkWithinABurst) {
  struct TCall {
    int64_t RecordCount;
    uint64_t Now;
    bool Expected;
  };
  // One policy object takes the whole sequence, since each answer depends on the calls made before
  // it. The calls therefore have to be replayed in the order in which they are listed.
  TIndexMaintenancePolicy policy;
  std::vector<TCall> calls;
  // A burst of small-table changes: the first 100 calls maintain, later ones
  // do not, except on a table above 10 records.
  for (int i = 0; i < 100; ++i) calls.push_back({5, 1000u + i, true});
  // The 101st call, one tick after the hundredth at 1099, is the first one expected to be refused.
  calls.push_back({5, 1100, false});
  // Eleven records are enough to be maintained even in the middle of a burst that has used up its
  // calls; the next row shows that exactly ten are not.
  calls.push_back({11, 1101, true});
  calls.push_back({10, 1102, false});
  // A pause of a second ends the burst.
  calls.push_back({10, 2102, true});
  // One tick after the pause the answer is still true: the pause started a new count, rather than
  // letting a single call through an exhausted one.
  calls.push_back({10, 2103, true});
  for (size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(policy.IsUpdateIndexesNowRecommended(calls[i].RecordCount, calls[i].Now), calls[i].Expected) << i;
}

// ---------------------------------------------------------------- tables with indexes

const std::vector<TIndexDef> kIndexes = {{"IX_NOME", "NOME"}, {"IX_VALOR", "VALOR;CODIGO", 0, "VALOR"}};

// Reads field 1 of the stored record. The null flag is asked first, because the slot's bytes alone
// would make a null look like an empty name.
std::optional<std::string> NameAt(TEasyDataManager& table, int64_t recNo) {
  const TBytes record = ReadBack(table, recNo);
  if (table.Layout().IsNull(record.data(), 1)) return std::nullopt;
  // Takes the bytes up to the first zero, so it relies on the text being terminated in its slot.
  return std::string(reinterpret_cast<const char*>(&record[table.Layout().fieldOffsets[1]]));
}

// The names in the order of IX_NOME.
std::vector<std::optional<std::string>> NamesInOrder(TEasyDataManager& table) {
  std::vector<std::optional<std::string>> names;
  // Position i of an order holds the number of the record that comes i-th by key, so walking it
  // yields the names in key order.
  const TIndexOrder order = table.IndexOrder(table.InternalGetIndexNo("IX_NOME"));
  for (const int32_t recNo : order) names.push_back(NameAt(table, recNo));
  return names;
}

// The same names sorted as the index must sort them: nulls first, then by
// the locale's collation.
std::vector<std::optional<std::string>> Sorted(std::vector<std::optional<std::string>> names) {
  // The input is in record order and the sort is stable, so names that compare equal keep that
  // order.
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    // With a null on either side, a sorts first just when it alone is null. Two nulls give false,
    // as a strict ordering requires, and neither optional is dereferenced while empty.
    if (!a || !b) return !a && b;
    return AnsiCompareStr(*a, *b) < 0;
  });
  return names;
}

// Lists the names by record number, which makes it the unsorted input for Sorted.
std::vector<std::optional<std::string>> AllNames(TEasyDataManager& table) {
  std::vector<std::optional<std::string>> names;
  for (int64_t i = 0; i < table.RecordCount(); ++i) names.push_back(NameAt(table, i));
  return names;
}

// The auto-increment order must list the record IDs ascending.
void ExpectOrdersRight(TEasyDataManager& table) {
  // Names are compared rather than record numbers, so records that share a name may stand in
  // either order. The table must have both IX_NOME and @id.
  EXPECT_EQ(NamesInOrder(table), Sorted(AllNames(table)));
  const TIndexOrder ids = table.IndexOrder(table.InternalGetIndexNo("@id"));
  // An order as long as the table whose IDs rise strictly can neither repeat a record nor leave
  // one out. The length is asserted first, as the loop below would accept an order that is merely
  // too short.
  ASSERT_EQ(static_cast<int64_t>(ids.size()), table.RecordCount());
  for (size_t i = 1; i < ids.size(); ++i)
    EXPECT_LT(table.Layout().RecordID(ReadBack(table, ids[i - 1]).data()),
              table.Layout().RecordID(ReadBack(table, ids[i]).data()));
}

// The members depend on one another in the order they are declared: the database takes the
// directory's path and the table takes the database. They are destroyed in reverse, so the table
// goes before the database and the directory.
class IndexedTableTest : public ::testing::Test {
protected:
  TPinnedLocale Locale{"pt_BR.UTF-8"};
  TTempDir Dir;
  TOwnDatabase Database{Dir.Path().string()};
  // Optional so that a test can put a new manager in its place. Emplacing destroys the old one,
  // and what the new one knows has to come from the files.
  std::optional<TEasyDataManager> Table;

  // Leaves the table open. A failed ASSERT returns from this helper alone, so the test that called
  // it still carries on.
  void Create(const std::vector<TIndexDef>& indexes = kIndexes, bool autoIndexes = false) {
    Table.emplace("CLIENTES", Database);
    Table->CreateTable(kCustomerFields, indexes, autoIndexes);
    ASSERT_EQ(Table->OpenTable(), otOk);
  }
  // Closing first writes the orders out, and the new manager then reads them back, so later checks
  // see what was stored and not what the old manager held in memory.
  void Reopen() {
    Table->CloseTable();
    Table.emplace("CLIENTES", Database);
    ASSERT_EQ(Table->OpenTable(), otOk);
  }
  void AddNames(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      // The sequence value is read again for every name, as each record added moves it on.
      const uint32_t id = static_cast<uint32_t>(Table->TableHeader().sequenceValue + 1);
      // The other columns follow from the ID: in a new table the first record gets 10 and 1.5, the
      // second 20 and 3.0. Thus the amounts differ even where names repeat. The -1 means no
      // current index, so the physical order applies.
      Table->aaAddRecord(CustomerRecord(*Table, id, static_cast<int32_t>(id) * 10, name, id * 1.5).data(), -1);
    }
  }
  std::string IndexFile() const { return Dir.File("CLIENTES.idx"); }
  std::vector<std::string> IndexNames() {
    std::vector<std::string> names;
    for (const IndexHeaderType& header : Table->IndexHeaders()) names.push_back(header.indexName);
    return names;
  }
};

TEST_F(IndexedTableTest, AutomaticIndexesCoverEveryColumnAKeyCanUse) {
  Table.emplace("CLIENTES", Database);
  Table->CreateTable({{"CODIGO", ftAutoInc}, {"NOME", ftString, 20}, {"APELIDO", ftWideString, 10},
                      {"OBS", ftMemo}, {"RAW", ftBytes, 4}, {"NASC", ftDate}},
                     {}, true);
  ASSERT_EQ(Table->OpenTable(), otOk);
  std::map<std::string, int> options;
  for (const IndexHeaderType& header : Table->IndexHeaders()) options[header.indexName] = header.indexOptions;
  // The auto-increment column gets one index and each string column two, plain and "@@"; the date
  // gets one, while the memo and bytes columns get none. Comparing whole maps also catches an
  // index that should not be there.
  const std::map<std::string, int> expected = {{"@CODIGO", 2}, {"@NOME", 0},     {"@@NOME", 8},
                                               {"@APELIDO", 0}, {"@@APELIDO", 8}, {"@NASC", 0}};
  EXPECT_EQ(options, expected);
  const IndexHeaderType& caseless = Table->IndexHeaders()[Table->InternalGetIndexNo("@@NOME")];
  EXPECT_EQ(caseless.ignoreCase, 1);
  EXPECT_TRUE(caseless.ColumnCaseInsensitive(0));
  // The lookup in lower case finds "@CODIGO", so names are matched without regard to case. The key
  // column is -1, the record ID, and not field 0, although the column is the first one declared.
  EXPECT_EQ(Table->IndexHeaders()[Table->InternalGetIndexNo("@codigo")].indexFields, std::vector<int32_t>{-1});
}

TEST_F(IndexedTableTest, DeclaringAndDeletingIndexesCheckTheirDefinitions) {
  Table.emplace("CLIENTES", Database);
  Table->CreateTable({{"CODIGO", ftInteger}, {"NOME", ftString, 20}, {"OBS", ftMemo}, {"RAW", ftBytes, 4}},
                     {{"NAME", "NOME"}});
  // The table has been created but not opened yet, and that is enough for the call to be refused.
  EXPECT_EQ(MessageOf([&] { Table->AddIndex("IX", "NOME", false, "", "", 0); }),
            "Error in TEasyDataManager.AddIndex - table is not opened.");
  ASSERT_EQ(Table->OpenTable(), otOk);
  const std::string addIndex = "Error in TEasyDataManager.InternalAddIndex - ";
  struct TAddCase {
    std::string Name, Fields, Expected;
  };
  // The rows sit at the edges of what is accepted: 254 characters is one over the limit of 253, "
  // ; " holds separators but no name, and "@ID" collides with the automatic "@id" because case is
  // ignored. The rows with two columns fail on the second, so a valid first column does not save
  // the definition.
  const std::vector<TAddCase> cases = {
      {"IX_OBS", "OBS", addIndex + "unsupported field type!"},
      {"IX_RAW", "CODIGO;RAW", addIndex + "unsupported field type!"},
      {"IX_X", "NOME,NADA", "Cannot add index. Field 'NADA' not found - Native error: 01067"},
      {"", "NOME", addIndex + "name is empty."},
      {std::string(254, 'I'), "NOME", addIndex + "name length > .253"},
      {"IX", " ; ", addIndex + "empty field name list"},
      {"Name", "CODIGO", addIndex + "index \"Name\" already exists!"},
      {"@ID", "CODIGO", addIndex + "index \"@ID\" already exists!"},
  };
  for (const TAddCase& c : cases)
    EXPECT_EQ(MessageOf([&] { Table->AddIndex(c.Name, c.Fields, false, "", "", 0); }), c.Expected) << c.Name;
  // Catches the exception itself to read the error number as a value, where the rows above see it
  // just as the text 01067.
  try {
    Table->AddIndex("IX_X", "NADA", false, "", "", 0);
  } catch (const ETblException& e) {
    EXPECT_EQ(e.NativeError(), 1067);
  }
  // None of the refused definitions left an index behind.
  EXPECT_EQ(IndexNames(), (std::vector<std::string>{"@id", "NAME"}));

  const std::string deleteIndex = "Error in TEasyDataManager.DeleteIndex - ";
  EXPECT_EQ(MessageOf([&] { Table->DeleteIndex("", false); }), deleteIndex + "name is empty.");
  EXPECT_EQ(MessageOf([&] { Table->DeleteIndex("NADA", false); }), deleteIndex + "index \"NADA\" doesn't exist!");
  // Deletes the index declared as "NAME", again without regard to case.
  Table->DeleteIndex("name", false);
  EXPECT_FALSE(Table->IsIndexExists("NAME"));
  Table->CloseTable();
  EXPECT_EQ(MessageOf([&] { Table->DeleteIndex("@id", false); }), deleteIndex + "table is not opened.");
  // A bad declared index refuses the table before any file is made.
  TEasyDataManager other("OUTRA", Database);
  EXPECT_EQ(MessageOf([&] { other.CreateTable(kCustomerFields, {{"IX", "OBS"}}); }),
            "Cannot add index. Field 'OBS' not found - Native error: 01067");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("OUTRA.dat")));
}

TEST_F(IndexedTableTest, OrdersFollowAddsUpdatesAndDeletes) {
  Create();
  const int nameIndex = Table->InternalGetIndexNo("IX_NOME");
  const std::vector<std::string> pool = {"MARIA", "JOSÉ", "ANA", "", "ÉRICA", "BRUNO", "ana", "ZECA", "CÉLIA"};
  // A fixed seed makes the run repeatable, so a step number printed by a failure always means the
  // same change.
  uint32_t seed = 12345;
  auto next = [&](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    // Drops the low eight bits, which repeat with short periods in a generator of this kind. The
    // result lies in 0 to bound - 1, and bound must not be zero.
    return (seed >> 8) % bound;
  };
  // Small tables first (whose orders may go stale within a burst), then
  // past the point where every change keeps every order.
  for (int step = 0; step < 400; ++step) {
    const int64_t count = Table->RecordCount();
    const int current = static_cast<int>(next(4)) - 1;  // physical, or one of the three indexes
    // The literals in the pool are UTF-8, while the records hold ANSI text.
    const std::string name = Utf8ToAnsi(pool[next(static_cast<uint32_t>(pool.size()))]);
    // Below three records the step is always an add, so there is a record to pick for the other
    // actions. Up to step 199 the draw is 0 to 2, which gives adds and updates but no deletions;
    // from step 200 on a 3 deletes. Adds stay at least as likely as the rest together, so the
    // table keeps growing.
    const uint32_t action = count < 3 ? 0 : next(step < 200 ? 3 : 4);
    // An added record goes to the end, so its number is the count before the call. For the other
    // actions count is at least 3 here, which keeps the bound above zero.
    const int64_t recNo = action <= 1 ? count : next(static_cast<uint32_t>(count));
    // The record the result must point at: the new or changed one, or the
    // last record, which moves into the deleted one's place (none when the
    // last one itself goes).
    int64_t expectedRecNo = recNo;
    int64_t position;
    if (action <= 1) {
      const uint32_t id = static_cast<uint32_t>(Table->TableHeader().sequenceValue + 1);
      position = Table->aaAddRecord(CustomerRecord(*Table, id, static_cast<int32_t>(step), name, step % 7).data(), current);
    } else if (action == 2) {
      // The ID is taken from the stored record, so that the update changes the name and the other
      // values but leaves the record's place in the @id order alone.
      const uint32_t id = Table->Layout().RecordID(ReadBack(*Table, recNo).data());
      position = Table->aaUpdateRecord(CustomerRecord(*Table, id, step, name, -step).data(), current, recNo);
    } else {
      position = Table->aaDeleteRecord(current, recNo);
      if (recNo == count - 1) expectedRecNo = -1;
    }
    // Flushing now and then makes the changes meet both records that are still buffered and
    // records already written.
    if (step % 50 == 0) Table->FlushBuffers();
    // Without a current index the returned position is the record number itself. With one it is a
    // place in that index's order and has to be looked up there.
    if (current < 0) {
      EXPECT_EQ(position, recNo) << step;
    } else if (expectedRecNo >= 0) {
      const TIndexOrder order = Table->IndexOrder(current);
      // Stops the test before a negative position could be used as a subscript on the next line.
      ASSERT_GE(position, 0) << step;
      EXPECT_EQ(order[position], expectedRecNo) << step;
    }
    // The full check reads every record, so it runs after steps 39, 79 and so on up to 399, while
    // the returned position is checked at nearly every step.
    if (step % 40 == 39) ExpectOrdersRight(*Table);
  }
  // Makes sure the run really went past the ten records up to which orders may lag behind.
  EXPECT_GT(Table->RecordCount(), 20);
  ExpectOrdersRight(*Table);
  // Every record is found where it stands.
  for (int64_t recNo = 0; recNo < Table->RecordCount(); ++recNo)
    EXPECT_EQ(Table->IndexOrder(nameIndex)[Table->aaFindIndexValue(nameIndex, recNo)], recNo);
  // The record count is one past the last valid record number, and such a number is answered with
  // -1.
  EXPECT_EQ(Table->aaFindIndexValue(nameIndex, Table->RecordCount()), -1);
  Reopen();
  ExpectOrdersRight(*Table);
  Table->EmptyTable();
  EXPECT_TRUE(Table->IndexOrder(nameIndex).empty());
  AddNames({"B", "A"});
  ExpectOrdersRight(*Table);
}

// Searching by key compares keys kept in memory: after every kind of
// change each record is found under its present key, and only the records
// whose key equals it are. Every key is searched before the change, so that
// a key left stale by the change would be found wrong.
TEST_F(IndexedTableTest, KeySearchesFollowEveryChange) {
  // Works out the right answer the slow way, comparing each record with all the others, and holds
  // the search by key against it for every index the table has at that moment. The work grows with
  // the square of the record count, so it suits small tables.
  auto expectExact = [&](const std::string& what) {
    for (int k = 0; k < static_cast<int>(Table->IndexHeaders().size()); ++k) {
      // Made anew on each call, because some of the changes add or delete an index and so shift
      // the headers.
      const TIndexKeyComparer key(Table->IndexHeaders()[k], Table->Fields(), Table->Layout());
      const TIndexOrder order = Table->IndexOrder(k);
      for (int64_t recNo = 0; recNo < Table->RecordCount(); ++recNo) {
        const TBytes image = ReadBack(*Table, recNo);
        std::vector<int32_t> equal, found;
        for (int64_t other = 0; other < Table->RecordCount(); ++other)
          if (key.Compare(ReadBack(*Table, other).data(), image.data()) == 0) equal.push_back(static_cast<int32_t>(other));
        // The range is half open, from first up to but not including end, and counts positions in
        // the order. They must be turned into record numbers before they can be compared.
        const auto [first, end] = Table->FindKeyRange(k, image.data());
        for (int64_t at = first; at < end; ++at) found.push_back(order[static_cast<size_t>(at)]);
        // Records with equal keys may stand in any order within the range, whereas the expected
        // list is ascending by record number.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, equal) << what << ", index " << k << ", record " << recNo;
        EXPECT_EQ(order[static_cast<size_t>(Table->aaFindIndexValue(k, recNo))], recNo) << what << ", index " << k;
      }
    }
  };
  // Builds the change to run later. The capture by value copies the name, which is needed because
  // the string passed in is a temporary that is gone by the time the change runs.
  auto update = [](int64_t recNo, const std::string& name, double amount) {
    return [=](TEasyDataManager& table) {
      const uint32_t id = table.Layout().RecordID(ReadBack(table, recNo).data());
      table.aaUpdateRecord(CustomerRecord(table, id, 7, name, amount).data(), -1, recNo);
    };
  };
  struct TChangeCase {
    std::string Name;
    std::function<void(TEasyDataManager&)> Change;
  };
  const std::vector<TChangeCase> cases = {
      {"a name changed", update(1, "ZULEICA", 2.0)},
      {"a key changed into another record's", update(0, "CARLA", 4.5)},
      {"a name made null", update(2, "", 1.5)},
      {"a middle record deleted", [](TEasyDataManager& table) { table.aaDeleteRecord(-1, 1); }},
      {"the last record deleted", [](TEasyDataManager& table) { table.aaDeleteRecord(-1, table.RecordCount() - 1); }},
      {"a record added where one was deleted",
       [](TEasyDataManager& table) {
         // The new record takes the number just freed, 5 in a table of six, so a key still held
         // for the old record 5 would be found in place of AARAO's.
         table.aaDeleteRecord(-1, table.RecordCount() - 1);
         const uint32_t id = static_cast<uint32_t>(table.TableHeader().sequenceValue + 1);
         table.aaAddRecord(CustomerRecord(table, id, 1, "AARAO", 9.0).data(), 0);
       }},
      {"an index added", [](TEasyDataManager& table) { table.AddIndex("IX_CODIGO", "CODIGO", true, "", "", 0); }},
      {"an index deleted", [](TEasyDataManager& table) { table.DeleteIndex("IX_NOME", true); }},
      {"the table emptied and filled again",
       [](TEasyDataManager& table) {
         table.EmptyTable();
         for (const char* name : {"BIA", "ALICE"}) {
           const uint32_t id = static_cast<uint32_t>(table.TableHeader().sequenceValue + 1);
           table.aaAddRecord(CustomerRecord(table, id, 3, name, 1.0).data(), -1);
         }
       }},
  };
  for (const TChangeCase& c : cases) {
    Create();
    // BETO occurs twice, as records 1 and 4, so a search by name must return a range of two.
    // Renaming record 1 must then shrink the range for record 4 to one.
    AddNames({"CARLA", "BETO", "ANA", "DORA", "BETO", "EDU"});
    expectExact(c.Name + ", before");
    c.Change(*Table);
    expectExact(c.Name);
    Table->CloseTable();
    // Removes the table, so that the next case can create one of the same name in the same
    // directory.
    Table->DeleteTable();
  }
}

TEST_F(IndexedTableTest, NullsComeFirstInAnAscendingOrder) {
  Create();
  // The two empty names are stored as nulls, and they were added between the others so that the
  // order has to move them to the front.
  AddNames({"BETO", "", "ALDO", ""});
  const TIndexOrder order = Table->IndexOrder(Table->InternalGetIndexNo("IX_NOME"));
  EXPECT_EQ(NameAt(*Table, order[0]), std::nullopt);
  EXPECT_EQ(NameAt(*Table, order[1]), std::nullopt);
  EXPECT_EQ(NameAt(*Table, order[2]), "ALDO");
}

// ---------------------------------------------------------------- the index file

TEST_F(IndexedTableTest, TheFileHoldsDefinitionsAndOrdersButNoTemporaryIndex) {
  Create({});
  AddNames({"C", "A", "B"});
  EXPECT_EQ(Table->CreateTemporaryIndex("NOME", "", ""), "$_IDX_1");
  EXPECT_EQ(Table->CreateTemporaryIndex("VALOR", "", ""), "$_IDX_2");
  Table->CloseTable();
  // The header, one definition of one column, three record numbers.
  EXPECT_EQ(std::filesystem::file_size(IndexFile()), 16u + 256 + 4 + 4 + 1 + 1 + 1 + 1 + 1 + 12);
  ASSERT_EQ(Table->OpenTable(), otOk);
  EXPECT_EQ(IndexNames(), std::vector<std::string>{"@id"});

  // Declared in memory: kept out of the file until it is next written.
  const TBytes before = ReadFileBytes(IndexFile());
  // With true as the third argument the index lives in memory; the same name is declared again
  // below with false, which makes the file grow at once.
  Table->AddIndex("IX_NOME", "NOME", true, "", "", 0);
  EXPECT_EQ(ReadFileBytes(IndexFile()), before);
  Table->DeleteIndex("IX_NOME", true);
  Table->AddIndex("IX_NOME", "NOME", false, "", "", 0);
  EXPECT_GT(ReadFileBytes(IndexFile()).size(), before.size());
  Reopen();
  EXPECT_EQ(IndexNames(), (std::vector<std::string>{"@id", "IX_NOME"}));
  ExpectOrdersRight(*Table);
}

TEST_F(IndexedTableTest, PostingDoesNotRewriteTheOrders) {
  Create();
  std::vector<std::string> names;
  // As 7 and 40 share no factor, this gives 40 different names out of order: 0, 7, 14 and so on.
  // The orders by name and by record number therefore differ.
  for (int i = 0; i < 40; ++i) names.push_back("CLIENTE " + std::to_string((i * 7) % 40));
  AddNames(names);
  // Closing writes the orders of the 40 records, and the file as it stands then is the baseline
  // for the comparisons below.
  Reopen();
  const TBytes written = ReadFileBytes(IndexFile());
  AddNames({"NOVO"});
  Table->FlushBuffers();
  // Only the counter changes, marking the orders stale.
  TBytes afterFirst = ReadFileBytes(IndexFile());
  EXPECT_NE(afterFirst, written);
  // Puts the old counter, the first four bytes, back into the copy. If the rest now equals the
  // baseline, nothing else in the file was touched.
  std::copy(written.begin(), written.begin() + 4, afterFirst.begin());
  EXPECT_EQ(afterFirst, written);
  const TBytes marked = ReadFileBytes(IndexFile());
  for (int i = 0; i < 5; ++i) {
    AddNames({"MAIS " + std::to_string(i)});
    Table->FlushBuffers();
    // Once the orders are marked stale, further posts leave the file alone, counter included.
    EXPECT_EQ(ReadFileBytes(IndexFile()), marked);
  }
  // Closing writes the orders of all 46 records.
  Table->CloseTable();
  // Six records were added since the baseline, 46 against 40, and each takes a 4-byte number in
  // three orders: 72 bytes more.
  EXPECT_EQ(ReadFileBytes(IndexFile()).size(), written.size() + 6 * 3 * 4);
  Table.emplace("CLIENTES", Database);
  ASSERT_EQ(Table->OpenTable(), otOk);
  ExpectOrdersRight(*Table);
}

// How an index file is damaged, and which indexes the table has afterwards.
struct TDamageCase {
  const char* What;
  bool AutoIndexes;  // the table was made with the per-column indexes
  // Changes the file's bytes in place and may also make them longer or shorter.
  std::function<void(TBytes&)> Damage;
  // Damage among the definitions loses the declared indexes, while damage confined to the orders
  // or the counter does not, since orders can be built again from the records.
  bool DeclaredKept;  // IX_NOME survives
};

TEST_F(IndexedTableTest, DamagedOrStaleIndexFilesAreRebuiltOnOpen) {
  // Copies bytes instead of writing through a pointer, because the offsets need not be aligned:
  // the second definition starts at 285.
  auto setInt = [](TBytes& bytes, size_t offset, int32_t value) { std::memcpy(&bytes[offset], &value, 4); };
  // The definitions of @id and IX_NOME (one column each) and IX_VALOR (two)
  // come before the orders, which hold 5 records each.
  const size_t oneColumn = 256 + 4 + 4 + 5, twoColumns = 256 + 4 + 8 + 5;
  // A definition takes 269 bytes with one column and 273 with two, so the second starts at 16 +
  // 269 = 285 and the orders at 16 + 538 + 273 = 827. With 20 bytes per order, IX_NOME's begins at
  // 847 and the file ends at 887.
  const size_t secondDefinition = 16 + oneColumn, firstOrder = 16 + 2 * oneColumn + twoColumns;
  auto getInt = [](const TBytes& bytes, size_t offset) {
    int32_t value;
    std::memcpy(&value, &bytes[offset], 4);
    return value;
  };
  // The offsets used are 0 for the counter, 4 for the number of definitions, and 256 and 260
  // within a definition for its column count and first field number. Cutting the file to 372 bytes
  // leaves the first definition whole and ends 87 bytes into the second. Writing 3 at the start of
  // the first order makes record 3 appear twice there.
  const std::vector<TDamageCase> cases = {
      {"file emptied", false, [](TBytes& b) { b.clear(); }, false},
      {"shorter than its header", false, [](TBytes& b) { b.resize(10); }, false},
      {"no definitions", false, [&](TBytes& b) { setInt(b, 4, 0); }, false},
      {"a definition cut short", false, [](TBytes& b) { b.resize(16 + 256 + 100); }, false},
      {"a key column count beyond reason", false, [&](TBytes& b) { setInt(b, secondDefinition + 256, 161); }, false},
      {"a key column the table lacks", false, [&](TBytes& b) { setInt(b, secondDefinition + 260, 77); }, false},
      {"per-column indexes come back", true, [](TBytes& b) { b.resize(16 + 1000); }, false},
      {"stale counter over wrong orders", false,
       [&](TBytes& b) {
         setInt(b, 0, 999);
         const size_t names = firstOrder + 5 * 4;  // the order of IX_NOME
         // Swaps the first two entries. The order is still a permutation, so its content gives no
         // hint, and the counter is the one sign that it must be rebuilt.
         const int32_t first = getInt(b, names);
         setInt(b, names, getInt(b, names + 4));
         setInt(b, names + 4, first);
       },
       true},
      {"orders cut short", false, [&](TBytes& b) { b.resize(b.size() - 6); }, true},
      {"bytes after wrong orders", false,
       [&](TBytes& b) {
         const size_t names = firstOrder + 5 * 4;
         const int32_t first = getInt(b, names);
         setInt(b, names, getInt(b, names + 4));
         setInt(b, names + 4, first);
         // The counter is left as it was, so here the surplus length of 4 bytes is what must bring
         // about the rebuild of the swapped order.
         b.resize(b.size() + 4);
       },
       true},
      {"an order that is no permutation", false, [&](TBytes& b) { setInt(b, firstOrder, 3); }, true},
  };
  for (const TDamageCase& c : cases) {
    SCOPED_TRACE(c.What);
    Create(kIndexes, c.AutoIndexes);
    AddNames({"PEDRO", "", "ANA", "JOÃO", "BIA"});
    // The file must be closed before it is damaged, since closing writes it and would undo the
    // damage.
    Table->CloseTable();
    TBytes bytes = ReadFileBytes(IndexFile());
    c.Damage(bytes);
    WriteFileBytes(IndexFile(), bytes);
    Table.emplace("CLIENTES", Database);
    ASSERT_EQ(Table->OpenTable(), otOk);
    EXPECT_EQ(Table->IsIndexExists("IX_NOME"), c.DeclaredKept);
    EXPECT_TRUE(Table->IsIndexExists("@id"));
    EXPECT_EQ(Table->IsIndexExists("@@NOME"), c.AutoIndexes);
    // The check looks up IX_NOME, so it can run just where that index survived.
    if (c.DeclaredKept) ExpectOrdersRight(*Table);
    Table->CloseTable();
    // The file is whole again.
    Table.emplace("CLIENTES", Database);
    // A second open without new damage shows that what the first one repaired was also stored.
    ASSERT_EQ(Table->OpenTable(), otOk);
    EXPECT_EQ(Table->IsIndexExists("IX_NOME"), c.DeclaredKept);
    Table->DeleteTable();
  }
  // A missing index file is made anew.
  Create();
  AddNames({"X", "Y"});
  Table->CloseTable();
  std::filesystem::remove(IndexFile());
  Table.emplace("CLIENTES", Database);
  ASSERT_EQ(Table->OpenTable(), otOk);
  // The declared indexes were recorded in the file alone, so without it the table comes back with
  // just @id.
  EXPECT_EQ(IndexNames(), std::vector<std::string>{"@id"});
  EXPECT_GT(std::filesystem::file_size(IndexFile()), 16u);
}

TEST_F(IndexedTableTest, ConnectedDatasetsAreToldWhileOrdersAreBuilt) {
  Create();
  AddNames({"B", "A"});
  std::vector<std::string> events;
  int dataset = 0;
  Table->ConnectDataset({&dataset, false, false, nullptr, [&](bool start, bool finish, int percent) {
                           events.push_back((start ? "start " : finish ? "finish " : "") + std::to_string(percent));
                         }});
  Table->AddIndex("IX_CODIGO", "CODIGO", false, "", "", 0);
  // A single order is built here, so there is no step to report between the start and the finish.
  EXPECT_EQ(events, (std::vector<std::string>{"start 0", "finish 100"}));
  events.clear();
  Table->BuildAllIndexes();
  // Four orders are built now: @id, the two of kIndexes and IX_CODIGO. Each is worth 25 percent,
  // and the fourth is reported by the finish.
  EXPECT_EQ(events, (std::vector<std::string>{"start 0", "25", "50", "75", "finish 100"}));
}

// ---------------------------------------------------------------- a writer that dies

// A child appends records under an index and flushes after each, as posting
// does, and is killed at a deterministic point; the table reopens with
// orders that list every record in the right place.
TEST(IndexProcessTest, AKilledWriterLeavesOrdersThatAreRightAfterReopening) {
  struct TKillCase {
    bool DatabaseFile;
    int ClosedRecords;  // records written and closed before the child starts
    int KillAtPost;     // before its flush when odd, after it when even
  };
  std::vector<TKillCase> cases;
  // Two kinds of storage, two starting sizes and four kill points make 16 cases. The starting
  // sizes lie on either side of the ten records up to which a table counts as small.
  for (const bool file : {true, false})
    for (const int closed : {0, 12})
      for (const int post : {1, 5, 14, 30}) cases.push_back({file, closed, post});
  for (const TKillCase& c : cases) {
    SCOPED_TRACE(std::string(c.DatabaseFile ? "database file" : "directory") + ", " +
                 std::to_string(c.ClosedRecords) + " closed, killed at post " + std::to_string(c.KillAtPost));
    TTempDir dir;
    const std::string name = c.DatabaseFile ? dir.File("db.edb") : dir.Path().string();
    auto addRecord = [](TEasyDataManager& table, int n, int currentIndex) {
      // Since 101 is prime and n stays at 42 or below, the names are all different, and they come
      // out of order: 37, 74, 10 for the first three.
      const std::string text = "NOME " + std::to_string((n * 37) % 101);
      table.aaAddRecord(CustomerRecord(table, n, n, text, n).data(), currentIndex);
    };
    {
      // The block ends the parent's use of the database before the child opens it.
      TOwnDatabase db(name);
      db.CreateDatabase();
      TEasyDataManager table("T", db);
      table.CreateTable(kCustomerFields, kIndexes);
      ASSERT_EQ(table.OpenTable(), otOk);
      for (int n = 1; n <= c.ClosedRecords; ++n) addRecord(table, n, -1);
      table.CloseTable();
    }
    const int completed = RunKilledWriter(
        name, c.KillAtPost, [] { return int64_t{0}; },
        [&](TEasyDataManager& table, int post) {
          // Adding the number of closed records lets the child's IDs continue after those the
          // parent wrote. The record is added with IX_NOME as the current index, unlike the
          // parent's.
          addRecord(table, c.ClosedRecords + post, table.InternalGetIndexNo("IX_NOME"));
        });

    TOwnDatabase db(name);
    TEasyDataManager table("T", db);
    ASSERT_EQ(table.OpenTable(), otOk);
    // The post under way when the child died may or may not have reached
    // the file; every completed one has.
    const int64_t written = table.RecordCount() - c.ClosedRecords;
    // With 4 posts completed, 4 or 5 new records are right; 3 would mean that a finished post was
    // lost.
    EXPECT_TRUE(written == completed || written == completed + 1) << "completed " << completed;
    ExpectOrdersRight(table);
    table.CloseTable();
  }
}

// A child declares an index and deletes another, killed before each of its
// file changes in turn: the table opens with the indexes it had before,
// between or after the two, never fewer, and with their orders right.
TEST(IndexProcessTest, AnIndexDeclaredOrDeletedByAKilledProcessIsThereWhollyOrNotAtAll) {
  using TNames = std::vector<std::string>;
  // The three states in the order they are passed through. The names are compared as whole lists,
  // so their sequence counts too, and a table lacking both IX_VALOR and IX_CODIGO matches none of
  // them.
  const std::vector<TNames> sets = {{"@id", "IX_NOME", "IX_VALOR"},
                                    {"@id", "IX_NOME", "IX_VALOR", "IX_CODIGO"},
                                    {"@id", "IX_NOME", "IX_CODIGO"}};
  for (const bool databaseFile : {true, false}) {
    bool killed = true;
    // Moves the kill one file change further each round and stops after the first round in which
    // the child ran to its end. The number of file changes thus need not be known, and that last
    // round checks the undisturbed result.
    for (int change = 1; killed; ++change) {
      SCOPED_TRACE(std::string(databaseFile ? "database file" : "directory") + ", killed at file change " +
                   std::to_string(change));
      // A new directory for every round, so that what a killed child left behind does not reach
      // the next one.
      TTempDir dir;
      const std::string name = databaseFile ? dir.File("db.edb") : dir.Path().string();
      {
        TOwnDatabase db(name);
        db.CreateDatabase();
        TEasyDataManager table("T", db);
        table.CreateTable(kCustomerFields, kIndexes);
        ASSERT_EQ(table.OpenTable(), otOk);
        for (int n = 1; n <= 12; ++n)
          table.aaAddRecord(CustomerRecord(table, n, (n * 7) % 12, "NOME " + std::to_string((n * 5) % 12), n).data(), -1);
        table.CloseTable();
      }
      killed = RunKilledAtFileChange(change, [] {}, [&] {
        TOwnDatabase db(name);
        TEasyDataManager table("T", db);
        // Throws instead of using a gtest assertion, as a failure recorded in the child process
        // would not show up in the parent's results.
        if (table.OpenTable() != otOk) throw std::runtime_error("cannot open");
        // The new index is added before the old one is deleted, which is why no stage in between
        // has fewer than three indexes.
        table.AddIndex("IX_CODIGO", "CODIGO", false, "", "", 0);
        table.DeleteIndex("IX_VALOR", false);
        table.CloseTable();
      });

      TOwnDatabase db(name);
      TEasyDataManager table("T", db);
      ASSERT_EQ(table.OpenTable(), otOk);
      TNames names;
      for (const IndexHeaderType& header : table.IndexHeaders()) names.push_back(header.indexName);
      EXPECT_NE(std::find(sets.begin(), sets.end(), names), sets.end()) << ::testing::PrintToString(names);
      // Declaring and deleting indexes must leave the records alone, wherever the child was
      // killed.
      EXPECT_EQ(table.RecordCount(), 12);
      ExpectOrdersRight(table);
      table.CloseTable();
      // Ends the whole test at the first bad round, as the rounds that follow would mostly repeat
      // the same failure.
      if (HasFailure()) return;
    }
  }
}

}  // namespace
