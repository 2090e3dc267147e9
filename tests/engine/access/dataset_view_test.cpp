// Tests of what a dataset shows and how the engine reads it: column values
// of every type through GetFieldValue and SetFieldValue, the SQL condition,
// the first-row and TOP limits and DISTINCT of the visible list, and the
// current index chosen by columns (with orderings on temporary indexes).
#include <gtest/gtest.h>

#include "engine/storage/table/easy_data_manager.h"
#include "engine/sql/expr/etbl_value_convert.h"
#include "platform/db/field_kinds.h"
#include "platform/sys/calendar.h"
#include "platform/text/ansi.h"
#include "tests/engine/access/access_fixture.h"
#include "tests/engine/access/dataset_rows.h"

namespace {

using TDatasetViewTest = TAccessTest;

// ---------------------------------------------------------------- column values

struct TValueCase {
  const char* Name;
  TFieldType Type;
  int32_t Size;
  TETblDataValue Written;
  const char* Read;  // the value read back as text (dates as numbers); "NULL" for NULL
};

TETblDataValue Text(const std::string& text, TFieldType type = ftString) {
  TETblDataValue value;
  value.SetAsString(text, type);
  return value;
}

template <class F>
TETblDataValue Make(F set) {
  TETblDataValue value;
  set(value);
  return value;
}

std::string Shown(const TETblDataValue& value) {
  if (value.IsNull) return "NULL";
  if (value.DataType == ftWideString) return WideToAnsi(value.AsWideString());
  if (value.DataType == ftDate) return std::to_string(value.AsDate());
  if (value.DataType == ftTime) return std::to_string(value.AsTime());
  if (value.DataType == ftBlob || value.DataType == ftBytes)
    return std::string(reinterpret_cast<const char*>(value.pData()), static_cast<size_t>(value.DataSize() - 1));
  return ConvertValue(value, ftString).AsString();
}

TEST_F(TDatasetViewTest, ColumnValuesOfEveryTypeGoInAndComeBack) {
  const TValueCase cases[] = {
      {"S", ftString, 5, Text("abcdefgh"), "abcde"},
      {"SE", ftString, 5, Text(""), "NULL"},
      {"SN", ftString, 5, Make([](auto& v) { v.SetAsInteger(42); }), "42"},
      {"SI", ftSmallint, 0, Make([](auto& v) { v.SetAsSmallint(-7); }), "-7"},
      {"I", ftInteger, 0, Text("123"), "123"},
      {"W", ftWord, 0, Make([](auto& v) { v.SetAsWord(65535); }), "65535"},
      {"B", ftBoolean, 0, Make([](auto& v) { v.SetAsBoolean(true); }), "true"},
      {"F", ftFloat, 0, Make([](auto& v) { v.SetAsFloat(2.5); }), "2.5"},
      {"C", ftCurrency, 0, Make([](auto& v) { v.SetAsInteger(3); }), "3"},
      {"D", ftDate, 0, Make([](auto& v) { v.SetAsDate(730000); }), "730000"},
      {"T", ftTime, 0, Make([](auto& v) { v.SetAsTime(3600000); }), "3600000"},
      {"DT", ftDateTime, 0, Make([](auto& v) { v.SetAsDateTime(730000.0 * kMSecsPerDay + 5); }), "x"},
      {"WS", ftWideString, 6, Make([](auto& v) { v.SetAsWideString(u"\u00e7\u00e3olong"); }), "\xE7\xE3o"},
      {"L", ftLargeint, 0, Make([](auto& v) { v.SetAsLargeint(1LL << 40); }), "1099511627776"},
      {"M", ftMemo, 0, Text("a memo\r\nof two lines", ftMemo), "a memo\r\nof two lines"},
      {"BL", ftBlob, 0, Text(std::string("\0\1\2", 3), ftBlob), ""},
      {"MN", ftMemo, 0, TETblDataValue(), "NULL"},
  };
  TRudeVivor table;
  table.SetDatabaseName("Test");
  table.SetTableName("KINDS");
  for (const TValueCase& c : cases) table.FieldDefs().Add(c.Name, c.Type, c.Size);
  table.CreateTable();
  table.Open();
  table.DirectInsert();
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) table.SetFieldValue(i, cases[i].Written);
  // The new record reads back what was written before it is stored.
  TETblDataValue value;
  table.GetFieldValue(0, value);
  EXPECT_EQ(Shown(value), "abcde");
  table.DirectPost();
  table.First();
  ASSERT_EQ(table.TableFieldCount(), static_cast<int32_t>(std::size(cases)));
  for (int32_t i = 0; i < table.TableFieldCount(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_EQ(table.TableFieldName(i), cases[i].Name);
    EXPECT_EQ(table.TableFieldType(i), cases[i].Type);
    table.GetFieldValue(i, value);
    if (cases[i].Type == ftDateTime) {
      EXPECT_DOUBLE_EQ(value.AsDateTime(), 730000.0 * kMSecsPerDay + 5);
    } else if (cases[i].Type == ftBlob) {
      EXPECT_EQ(Shown(value), std::string("\0\1\2", 3));
    } else {
      EXPECT_EQ(Shown(value), cases[i].Read);
      if (!value.IsNull) {
        EXPECT_EQ(value.DataType, cases[i].Type);
      }
    }
  }
  // The field objects read the same record.
  EXPECT_EQ(table.FieldByName("S").AsString(), "abcde");
  EXPECT_EQ(table.FieldByName("WS").AsString(), "\xE7\xE3o");
  EXPECT_EQ(table.TableFieldNo("wS"), 12);
  EXPECT_EQ(table.TableFieldNo("nothing"), -2);
  EXPECT_EQ(table.TableFieldType(-1), ftAutoInc);
  table.GetFieldValue(-1, value);
  EXPECT_EQ(value.AsInteger(), 1);
}

TEST_F(TDatasetViewTest, SetFieldValueEditsTheCurrentRecordOnly) {
  AddSampleRows();
  auto table = OpenTable();
  EXPECT_EQ(NativeError([&] { table->SetFieldValue(1, Text("x")); }), 1085);
  table->Last();
  table->Edit();
  table->SetFieldValue(1, Text("Zelia"));
  table->SetFieldValue(3, Text("edited memo", ftMemo));
  table->Post();
  TETblDataValue value;
  table->GetFieldValue(1, value);
  EXPECT_EQ(value.AsString(), "Zelia");
  table->GetFieldValue(3, value);
  EXPECT_EQ(value.AsString(), "edited memo");
  EXPECT_EQ(table->FieldByName("OBS").AsString(), "edited memo");
  // Another record's memo stays NULL.
  table->First();
  table->GetFieldValue(3, value);
  EXPECT_TRUE(value.IsNull);
}

// ---------------------------------------------------------------- SQL condition, TOP, DISTINCT

struct TViewCase {
  const char* Condition;  // empty for none
  int32_t FirstRow, Top;
  const char* Distinct;
  const char* Index;
  const char* Names;
};

class SqlView : public TDatasetViewTest, public testing::WithParamInterface<TViewCase> {};

TEST_P(SqlView, ShowsTheNarrowedRowsInIndexOrder) {
  const TViewCase& c = GetParam();
  AddSampleRows();
  auto table = OpenTable(c.Index);
  std::unique_ptr<TDatasetCondition> condition;
  if (*c.Condition) {
    condition = std::make_unique<TDatasetCondition>(*table, c.Condition);
    table->SetSQLFilter(condition->Expression.get(), &condition->Rows);
  }
  table->SetSQLTopRowCount(c.FirstRow, c.Top);
  table->SetDistinct(c.Distinct);
  EXPECT_EQ(NameList(*table), c.Names);
  EXPECT_EQ(table->RecordCount(), static_cast<int>(Names(*table).size()));
  // Lifting every limit shows the whole table again.
  table->SetSQLFilter(nullptr, nullptr);
  table->SetSQLTopRowCount(-1, -1);
  table->SetDistinct("");
  EXPECT_EQ(table->RecordCount(), 6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlView,
    testing::Values(TViewCase{"", -1, -1, "", "ByCode", "Ana Bruno ana Carla Bruno Dora"},
                    TViewCase{"CODIGO > 2", -1, -1, "", "ByCode", "ana Carla Bruno Dora"},
                    TViewCase{"NOME LIKE 'B%' OR VALOR = 20", -1, -1, "", "ByCode", "Bruno Carla Bruno"},
                    // NULL (Dora's amount) is not true.
                    TViewCase{"VALOR < 100", -1, -1, "", "ByCode", "Ana Bruno ana Carla Bruno"},
                    TViewCase{"", 2, 3, "", "ByCode", "Bruno ana Carla"},
                    TViewCase{"", 5, -1, "", "ByCode", "Bruno Dora"},
                    TViewCase{"", -1, 0, "", "ByCode", ""},
                    // The collation puts "ana" before "Ana".
                    TViewCase{"CODIGO <> 1", 2, 2, "", "ByName", "Bruno Bruno"},
                    TViewCase{"", -1, -1, "NOME", "ByName", "ana Ana Bruno Carla Dora"},
                    // No index on the amount: a temporary one.
                    TViewCase{"CODIGO <> 4", -1, -1, "VALOR", "ByCode", "Ana Bruno ana Bruno Dora"},
                    // The first of a group failing the condition does not hide the next one.
                    TViewCase{"CODIGO > 2", -1, -1, "VALOR", "ByCode", "ana Carla Bruno Dora"},
                    TViewCase{"CODIGO > 1", 2, 2, "NOME", "ByName", "Bruno Carla"}));

TEST_F(TDatasetViewTest, SqlConditionErrorsAndDistinctWithoutIndex) {
  AddSampleRows();
  auto table = OpenTable();
  TDatasetCondition notBoolean(*table, "CODIGO + 1", true);
  EXPECT_EQ(NativeError([&] { table->SetSQLFilter(notBoolean.Expression.get(), &notBoolean.Rows); }), 48);
  table->SetSQLFilter(nullptr, nullptr);
  EXPECT_EQ(NativeError([&] { table->SetDistinct("NOWHERE"); }), 32);
  table->SetDistinct("");
  EXPECT_EQ(NativeError([&] { table->SetDistinct("OBS"); }), 32);  // a memo makes no key
}

TEST_F(TDatasetViewTest, NarrowedViewFollowsEditsOfItsOwnAndOthers) {
  AddSampleRows();
  auto table = OpenTable();
  TDatasetCondition condition(*table, "VALOR >= 20");
  table->SetSQLFilter(condition.Expression.get(), &condition.Rows);
  EXPECT_EQ(Codes(*table), "2345");
  // A new row that passes takes its place in the index order.
  AddRow(*table, 7, "Eva", 70);
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 7);
  EXPECT_EQ(table->RecNo(), 5);
  // A row edited out of the condition leaves the view but stays in the table.
  table->First();
  table->Next();
  ASSERT_EQ(table->FieldByName("CODIGO").AsInteger(), 3);
  const TBookmark four = [&] {
    table->Next();
    TBookmark b = table->GetBookmark();
    table->Prior();
    return b;
  }();
  table->Edit();
  table->FieldByName("VALOR").SetAsFloat(1);
  table->Post();
  EXPECT_EQ(Codes(*table), "2457");
  EXPECT_TRUE(table->BookmarkValid(four));
  table->GotoBookmark(four);
  EXPECT_EQ(table->RecNo(), 2);
  // Deleting in the narrowed view leaves the next row current.
  table->Delete();
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 5);
  EXPECT_EQ(Codes(*table), "257");
  // Another dataset's changes show at the next step.
  auto other = OpenTable();
  AddRow(*other, 8, "Fabio", 80);
  EXPECT_EQ(Codes(*table), "2578");
  EXPECT_EQ(other->RecordCount(), 7);
}

// ---------------------------------------------------------------- the current index by columns

TEST_F(TDatasetViewTest, IndexFieldNamesSelectsByLeadingColumns) {
  AddSampleRows();
  auto table = OpenTable();
  table->SetIndexFieldNames("nome");
  EXPECT_EQ(NameList(*table), "ana Ana Bruno Bruno Carla Dora");
  try {
    table->SetIndexFieldNames("VALOR;NOME");
    FAIL() << "no index starts with VALOR";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Index for fields \"VALOR;NOME\" does not exist.");
  }
  EXPECT_EQ(table->IndexFieldNames(), "nome");
  EXPECT_EQ(NameList(*table), "ana Ana Bruno Bruno Carla Dora");
  try {
    table->SetIndexName("Missing");
    FAIL() << "no such index";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Error in TEasyDataSet.OpenIndex - index \"Missing\" not found!");
  }
  EXPECT_EQ(table->IndexFieldNames(), "nome");
  table->SetIndexName("ByCode");
  EXPECT_EQ(table->IndexFieldNames(), "");
  EXPECT_EQ(Codes(*table), "123456");

  // Opening with unknown columns names them.
  TRudeVivor closed;
  closed.SetDatabaseName("Test");
  closed.SetTableName("CUSTOMERS");
  closed.SetIndexFieldNames("VALOR");
  try {
    closed.Open();
    FAIL() << "no index on VALOR";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TEasyDataSet.InternalOpen - Invalid index field names 'VALOR'");
  }
}

struct TOrderCase {
  const char* Fields;
  const char* Desc;
  const char* CaseIns;
  const char* Names;
  bool NewIndex;  // no declared index has that ordering
};

class Ordering : public TDatasetViewTest, public testing::WithParamInterface<TOrderCase> {};

TEST_P(Ordering, UsesOrCreatesTheIndexOfTheOrdering) {
  const TOrderCase& c = GetParam();
  AddSampleRows();
  auto table = OpenTable();
  const size_t indexes = table->GetIndexNames().size();
  table->SetIndexFieldNames(c.Fields, c.Desc, c.CaseIns);
  EXPECT_EQ(NameList(*table), c.Names);
  EXPECT_EQ(table->GetIndexNames().size(), indexes + (c.NewIndex ? 1 : 0));
  // The same ordering again takes the index made the first time.
  table->SetIndexName("ByCode");
  table->SetIndexFieldNames(c.Fields, c.Desc, c.CaseIns);
  EXPECT_EQ(table->GetIndexNames().size(), indexes + (c.NewIndex ? 1 : 0));
  EXPECT_EQ(NameList(*table), c.Names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ordering,
    testing::Values(TOrderCase{"NOME", "", "", "ana Ana Bruno Bruno Carla Dora", false},
                    TOrderCase{"CODIGO", "CODIGO", "", "Dora Bruno Carla ana Bruno Ana", true},
                    TOrderCase{"VALOR;CODIGO", "VALOR", "", "Bruno ana Bruno Carla Ana Dora", true},
                    // Without case "Ana" and "ana" tie; the code decides.
                    TOrderCase{"NOME;CODIGO", "", "NOME", "Ana ana Bruno Bruno Carla Dora", true}));

TEST_F(TDatasetViewTest, OrderingOfAClosedDatasetAppliesAtOpening) {
  AddSampleRows();
  TRudeVivor table;
  table.SetDatabaseName("Test");
  table.SetTableName("CUSTOMERS");
  table.SetIndexFieldNames("VALOR", "VALOR", "");
  table.Open();
  EXPECT_EQ(Codes(table), "532416");
  // Another dataset adding and dropping an index does not disturb it.
  auto other = OpenTable();
  other->SetIndexFieldNames("NOME", "NOME", "");
  other->DataManager()->DeleteIndex("ByName", true);
  EXPECT_EQ(Codes(table), "532416");
  EXPECT_EQ(NameList(*other), "Dora Carla Bruno Bruno Ana ana");
}

}  // namespace
