// Tests of a dataset's searches: the filter text (answered from indexes and
// by scans alike), the per-record handler, the find operations, key search,
// ranges, Locate and Lookup, and master-detail links.
#include <gtest/gtest.h>

#include "engine/storage/table/easy_data_manager.h"
#include "platform/db/data_source.h"
#include "platform/db/field_kinds.h"
#include "tests/engine/access/access_fixture.h"
#include "tests/support/pinned_locale.h"

namespace {

// Gives the search tests a customers table under a pinned locale; all but one of them start from
// the same six sample rows. A test narrows or orders the view, then walks it or searches it and
// compares the codes or names it meets. Filter text, record handler, range, current index and
// master link all shape one view, so several tests combine them or take them away again to show
// that none leaves a trace. Positions matter as much as answers: a search that fails is expected
// to leave the dataset on the record where it stood.
class TSearchTest : public TAccessTest {
protected:
  // The expected answers depend on collation. "NOME <= 'Bruno'" must include "ana", although by
  // plain byte order a lower-case "a" comes after "B".
  TPinnedLocale FLocale{"en_US.UTF-8"};
};

// ---------------------------------------------------------------- filters

struct TFilterCase {
  // Blank text, even with spaces in it, selects every record although filtering is on.
  const char* Filter;
  TFilterOptions Options;
  // The codes the view should show, one digit each and in view order, so the string's length is
  // also the expected record count.
  const char* Codes;
};

// Each case runs on the table's own indexes and again with an index on
// every column (both case rules): the answers must not differ.
class Filters : public TSearchTest, public testing::WithParamInterface<std::tuple<TFilterCase, bool>> {};

// Both runs share one expected string, so a condition answered from an index has to treat case,
// prefixes and empty amounts just as a scan does.
TEST_P(Filters, SelectTheSameRecordsWithAndWithoutIndexes) {
  const auto& [c, indexed] = GetParam();
  AddSampleRows();
  auto table = OpenTable();
  if (indexed) {
    // The fourth argument names the columns compared without case. It gives this index the case
    // rule that the ByName index lacks.
    table->DataManager()->AddIndex("ByNameCI", "NOME", true, "NOME", "", 0);
    table->DataManager()->AddIndex("ByAmount", "VALOR", true, "", "", 0);
  }
  table->SetFilterOptions(c.Options);
  table->SetFilter(c.Filter);
  // Until this call the text and its options are merely kept, and the view still shows the whole
  // table.
  table->SetFiltered(true);
  EXPECT_EQ(Codes(*table), c.Codes);
  // The count must agree with the walk just made, though it need not be found the same way.
  EXPECT_EQ(table->RecordCount(), static_cast<int>(std::string(c.Codes).size()));
}

// Without foNoPartialCompare a text matches as a prefix, so 'B' finds both Brunos (2 and 5); with
// it, 'B' finds nobody. Record 6 has no amount and counts as below 20, hence "16" for "VALOR <
// 20". The "not" case drops 2 and 5 by name and 2 and 4 by amount, which leaves 1, 3 and 6. Names
// ending in a lower-case "a" are 1, 3, 4 and 6, and "CODIGO > 1" takes away the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, Filters,
    testing::Combine(
        testing::Values(TFilterCase{"", 0, "123456"}, TFilterCase{"   ", 0, "123456"},
                        TFilterCase{"NOME = 'B'", 0, "25"}, TFilterCase{"NOME = 'B'", foNoPartialCompare, ""},
                        TFilterCase{"NOME = 'ana'", foCaseInsensitive | foNoPartialCompare, "13"},
                        TFilterCase{"NOME = 'ana'", foNoPartialCompare, "3"},
                        TFilterCase{"NOME > 'Bruno'", foNoPartialCompare, "46"},
                        TFilterCase{"NOME <= 'Bruno'", foNoPartialCompare, "1235"},
                        TFilterCase{"CODIGO < 3", 0, "12"}, TFilterCase{"CODIGO <> 2", 0, "13456"},
                        TFilterCase{"VALOR >= 20", 0, "2345"}, TFilterCase{"VALOR < 20", 0, "16"},
                        TFilterCase{"VALOR = ''", 0, "6"}, TFilterCase{"VALOR <> ''", 0, "12345"},
                        TFilterCase{"not (NOME = 'Bruno' or VALOR = 20)", 0, "136"},
                        TFilterCase{"NOME like '%a' and CODIGO > 1", 0, "346"},
                        TFilterCase{"NOME like 'b%'", foCaseInsensitive, "25"}),
        testing::Bool()));

TEST_F(TSearchTest, FilterChangesShowAtOnceAndABadOneIsDropped) {
  AddSampleRows();
  auto table = OpenTable();
  table->SetFilter("VALOR = 20");
  EXPECT_EQ(table->RecordCount(), 6);  // not filtered yet
  table->SetFiltered(true);
  EXPECT_EQ(Codes(*table), "24");
  // The new text replaces the old one while filtering stays on, with no need to switch it off and
  // on.
  table->SetFilter("VALOR = 50");
  EXPECT_EQ(Codes(*table), "5");
  // A text that cannot be parsed raises the error and also turns filtering off. The view then
  // shows all six records, neither the last good filter's single record nor an empty view.
  EXPECT_EQ(ErrorText([&] { table->SetFilter("NOME = 'unterminated"); }), "Unterminated string unterminated");
  EXPECT_FALSE(table->Filtered());
  EXPECT_EQ(table->RecordCount(), 6);
  // A record posted that the filter rejects stays in the table only.
  table->SetFilter("VALOR > 25");
  // Needed again, because the rejected text above switched filtering off.
  table->SetFiltered(true);
  // Eva's amount of 5 fails "VALOR > 25". The filtered view stays at 3 and 5, while a newly opened
  // dataset counts seven records.
  AddRow(*table, 7, "Eva", 5);
  EXPECT_EQ(Codes(*table), "35");
  EXPECT_EQ(OpenTable()->RecordCount(), 7);
}

TEST_F(TSearchTest, TheRecordHandlerSkipsWhileTheCountKeepsTheTextFilter) {
  AddSampleRows();
  auto table = OpenTable();
  // The handler is asked per record and takes away code 4 alone, from the 2, 3, 4 and 5 that the
  // text lets through.
  table->OnFilterRecord = [](TDataSet& ds, bool& accept) { accept = ds.FieldByName("CODIGO").AsInteger() != 4; };
  table->SetFilter("VALOR >= 20");
  table->SetFiltered(true);
  EXPECT_EQ(Codes(*table), "235");
  // The count comes from the text filter and does not run the handler. It says 4 where a walk
  // meets three records, so callers must not size a loop by it when a handler is set.
  EXPECT_EQ(table->RecordCount(), 4);
}

// ---------------------------------------------------------------- find operations

TEST_F(TSearchTest, FindOperationsWalkTheMatchesOfTheFilterText) {
  AddSampleRows();
  auto table = OpenTable();
  // Filtering is never switched on here. The find operations use the text by themselves, and the
  // view keeps showing the records in between.
  table->SetFilter("VALOR = 20 or VALOR = 50");
  EXPECT_TRUE(table->FindFirst());
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 2);
  EXPECT_TRUE(table->FindNext());
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 4);
  EXPECT_TRUE(table->FindNext());
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 5);
  // Code 5 is the last match, so the step fails and the dataset stays there instead of running on
  // to record 6 or to the end.
  EXPECT_FALSE(table->FindNext());
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 5);
  EXPECT_TRUE(table->FindPrior());
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 4);
  EXPECT_TRUE(table->FindLast());
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 5);
  // A change of the table is seen by the next step.
  AddRow(*OpenTable(), 7, "Eva", 20);
  // The same step failed from this record a moment ago. It now reaches code 7, added through
  // another dataset, so a list of matches kept from before the change would give the wrong answer.
  EXPECT_TRUE(table->FindNext());
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 7);

  // Text compares whole unless the text ends with "*".
  table->SetFilter("NOME = 'Bru'");
  // Compare the filter cases above, where 'B' with no options matched Bruno as a prefix. Here the
  // same kind of text has to end with a star to do so.
  EXPECT_FALSE(table->FindFirst());
  table->SetFilter("NOME = 'Bru*'");
  EXPECT_TRUE(table->FindFirst());
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 2);

  // Without a text, or BDE-like and not filtered, they only navigate.
  table->SetFilter("");
  EXPECT_TRUE(table->FindLast());
  // Eva's record, added above, is now the last in code order.
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 7);
  EXPECT_FALSE(table->FindNext());
  table->SetFilter("VALOR = 50");
  table->BDELikeFilter = true;
  // Only code 5 has the amount 50, yet the first record is reached: with BDELikeFilter set and
  // filtering off, the text is ignored.
  EXPECT_TRUE(table->FindFirst());
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 1);
}

// ---------------------------------------------------------------- key search and ranges

TEST_F(TSearchTest, KeySearchOnTheCurrentIndex) {
  AddSampleRows();
  auto table = OpenTable();
  // From here, field assignments go into a search key and not into the current record, until
  // GotoKey or Cancel returns the dataset to browsing.
  table->SetKey();
  EXPECT_EQ(table->State(), dsSetKey);
  table->FieldByName("CODIGO").SetAsInteger(4);
  EXPECT_TRUE(table->GotoKey());
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "Carla");
  // No record has code 9, so the search reports false and the dataset stays on Carla.
  EXPECT_FALSE(table->FindKey({int64_t{9}}));
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "Carla");
  EXPECT_TRUE(table->FindKey({int64_t{3}}));
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "ana");
  // Only the index's columns go into a key.
  table->SetKey();
  // The refused assignment does not end key editing: the next one, to CODIGO, is accepted without
  // another SetKey.
  EXPECT_EQ(NativeError([&] { table->FieldByName("NOME").SetAsString("x"); }), 1086);
  // Cancel brings the key back as it was.
  table->FieldByName("CODIGO").SetAsInteger(1);
  table->Cancel();
  table->EditKey();
  // EditKey opens the kept key without clearing it, so a null here shows that the cancelled value
  // 1 did not survive.
  EXPECT_TRUE(table->FieldByName("CODIGO").IsNull());
  table->Cancel();

  table->SetIndexName("ByName");
  // No name equals "C", so the search stops at the first one after it in name order, which is
  // Carla.
  table->FindNearest({std::string("C")});
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "Carla");
  table->FindNearest({std::string("Bruno")});
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "Bruno");
  table->SetKey();
  table->FieldByName("NOME").SetAsString("Bruno");
  // An exclusive key skips the records equal to it. Both Brunos are passed over and the next name,
  // Carla, is found.
  table->SetKeyExclusive(true);
  table->GotoNearest();
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "Carla");
  // Nothing at or after the key: the position stays.
  table->FindNearest({std::string("Zeca")});
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "Carla");
}

struct TRangeCase {
  const char* Index;
  // A null bound is never assigned, which leaves that side of the range open.
  TVariant Start, End;
  // Whether records equal to the bound are left out, set for each end separately.
  bool StartExclusive, EndExclusive;
  // The expected names in index order, joined by spaces.
  const char* Names;
};

class Ranges : public TSearchTest, public testing::WithParamInterface<TRangeCase> {};

TEST_P(Ranges, ShowTheKeysBetweenTheBounds) {
  const TRangeCase& c = GetParam();
  AddSampleRows();
  auto table = OpenTable(c.Index);
  table->SetRangeStart();
  // A key accepts just the current index's columns, so the bound goes to field 0 (the code) or
  // field 1 (the name) according to the index.
  if (!VarIsNull(c.Start)) table->Fields(c.Index == std::string("ByCode") ? 0 : 1).SetValue(c.Start);
  // The flag belongs to the bound being edited, so it has to be set before SetRangeEnd moves on to
  // the other one.
  table->SetKeyExclusive(c.StartExclusive);
  table->SetRangeEnd();
  if (!VarIsNull(c.End)) table->Fields(c.Index == std::string("ByCode") ? 0 : 1).SetValue(c.End);
  table->SetKeyExclusive(c.EndExclusive);
  // The bounds take effect here, and the key editing begun by SetRangeStart ends.
  table->ApplyRange();
  EXPECT_EQ(NameList(*table), c.Names);
  table->CancelRange();
  EXPECT_EQ(table->RecordCount(), 6);
}

// From 2 to 4 with both ends exclusive only code 3 is left. From 5 with no end gives 5 and 6.
// Bounds in the wrong order, 5 to 2, give an empty view and neither an error nor a swap. From
// "Bruno" exclusive to "Dora" inclusive drops both Brunos and keeps Dora.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ranges,
    testing::Values(TRangeCase{"ByCode", int64_t{2}, int64_t{4}, false, false, "Bruno ana Carla"},
                    TRangeCase{"ByCode", int64_t{2}, int64_t{4}, true, true, "ana"},
                    TRangeCase{"ByCode", int64_t{5}, {}, false, false, "Bruno Dora"},
                    TRangeCase{"ByCode", {}, int64_t{1}, false, false, "Ana"},
                    TRangeCase{"ByCode", int64_t{5}, int64_t{2}, false, false, ""},
                    // A bound compares whole: "C" is below "Carla".
                    TRangeCase{"ByName", std::string("B"), std::string("C"), false, false, "Bruno Bruno"},
                    TRangeCase{"ByName", std::string("Bruno"), std::string("Dora"), true, false, "Carla Dora"}));

TEST_F(TSearchTest, RangeFilterAndValuesTogether) {
  AddSampleRows();
  auto table = OpenTable();
  table->SetRange({int64_t{2}}, {int64_t{5}});
  EXPECT_EQ(Codes(*table), "2345");
  table->SetFilter("VALOR = 20");
  table->SetFiltered(true);
  EXPECT_EQ(Codes(*table), "24");
  // Only the end is opened for change and the start stays at 2. With the end moved to 3 the range
  // holds 2 and 3, and the amount filter keeps 2.
  table->EditRangeEnd();
  table->FieldByName("CODIGO").SetAsInteger(3);
  table->ApplyRange();
  EXPECT_EQ(Codes(*table), "2");
  table->SetFiltered(false);
  // Filter and range are lifted separately; the whole table returns only after both are gone.
  table->CancelRange();
  EXPECT_EQ(Codes(*table), "123456");
}

// ---------------------------------------------------------------- Locate and Lookup

struct TLocateCase {
  // Column names are parted by ";" or "," and are found whatever their case, as "nome;VALOR"
  // shows.
  const char* Fields;
  // One value for each column named, in the same order.
  std::vector<TVariant> Values;
  TLocateOptions Options;
  int Found;  // the code found, 0 for none
};

class Locates : public TSearchTest, public testing::WithParamInterface<TLocateCase> {};

TEST_P(Locates, FindTheFirstMatchInTheView) {
  const TLocateCase& c = GetParam();
  AddSampleRows();
  auto table = OpenTable();
  // Starting on record 6 shows that Locate searches the view from its top and not from the current
  // record, and gives a failed search a known place to stay.
  table->Last();
  EXPECT_EQ(table->Locate(c.Fields, c.Values, c.Options), c.Found != 0);
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), c.Found ? c.Found : 6);
}

// The text "3" is converted to suit the integer column. A null value finds nothing, not even Dora,
// whose amount is empty. With two columns both must match: "Bruno" with 50 is record 5, while
// "Bruno" with 30 is nobody.
INSTANTIATE_TEST_SUITE_P(
    Cases, Locates,
    testing::Values(TLocateCase{"CODIGO", {int64_t{4}}, 0, 4}, TLocateCase{"CODIGO", {std::string("3")}, 0, 3},
                    TLocateCase{"CODIGO", {int64_t{9}}, 0, 0}, TLocateCase{"NOME", {std::string("bruno")}, 0, 0},
                    TLocateCase{"NOME", {std::string("bruno")}, loCaseInsensitive, 2},
                    TLocateCase{"NOME", {std::string("Car")}, 0, 0},
                    TLocateCase{"NOME", {std::string("Car")}, loPartialKey, 4},
                    TLocateCase{"nome;VALOR", {std::string("Bruno"), 50.0}, 0, 5},
                    TLocateCase{"NOME,VALOR", {std::string("Bruno"), int64_t{30}}, 0, 0},
                    TLocateCase{"VALOR", {20.0}, 0, 2}, TLocateCase{"NOME", {TVariant()}, 0, 0},
                    TLocateCase{"NOME;VALOR", {std::string("Dora"), TVariant()}, 0, 0}));

TEST_F(TSearchTest, LocateTakesTheViewsOrderAndRestrictions) {
  // Thirty rows whose amount is the code modulo 3: many candidates.
  {
    auto table = OpenTable();
    // The names run against the codes: code 1 is N99 and code 30 is N70, so name order is
    // descending code order. The amount 1 belongs to codes 1, 4, 7 and so on up to 28.
    for (int code = 1; code <= 30; ++code) AddRow(*table, code, "N" + std::to_string(100 - code), code % 3);
  }
  auto table = OpenTable("ByName");
  EXPECT_TRUE(table->Locate("VALOR", {1.0}, 0));
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 28);  // N72 comes first by name
  table->SetFilter("CODIGO < 20");
  table->SetFiltered(true);
  EXPECT_TRUE(table->Locate("VALOR", {1.0}, 0));
  // Below 20 the highest code with amount 1 is 19, named N81, which comes first by name among the
  // matches still visible.
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 19);
  // Code 25 exists in the table, but the filter hides it.
  EXPECT_FALSE(table->Locate("CODIGO", {int64_t{25}}, 0));
  // Few candidates: the same rule.
  EXPECT_TRUE(table->Locate("VALOR;CODIGO", {1.0, int64_t{4}}, 0));
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 4);
}

TEST_F(TSearchTest, LookupReadsWithoutMoving) {
  AddSampleRows();
  auto table = OpenTable();
  table->First();
  // The result holds one value for each column asked for, in the order of the list, and an empty
  // column comes back as null.
  const std::vector<TVariant> found = table->Lookup("NOME", {std::string("Carla")}, "CODIGO;VALOR;OBS");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(std::get<int64_t>(found[0]), 4);
  EXPECT_DOUBLE_EQ(std::get<double>(found[1]), 20);
  EXPECT_TRUE(VarIsNull(found[2]));
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 1);
  // Exact and with case.
  EXPECT_TRUE(table->Lookup("NOME", {std::string("carla")}, "CODIGO").empty());
  EXPECT_TRUE(table->Lookup("NOME", {std::string("Car")}, "CODIGO").empty());
  // An unknown result column is an error and not an empty answer, even though the record itself
  // exists.
  EXPECT_FALSE(ErrorText([&] { table->Lookup("NOME", {std::string("Carla")}, "NOWHERE"); }).empty());
}

// How NOME is indexed: alone (a whole name is searched by sort key), as the
// first of two columns (searched by comparing values), or not at all (a walk
// along the view); each index comes with both case rules.
enum TNameIndexing { niAlone, niLeading, niNone };

struct TNameLocateCase {
  // Printed with a failure, to tell the cases apart.
  const char* What;
  const char* Value;
  TLocateOptions Options;
  const char* Order;   // the current index
  const char* Filter;  // none when empty
  int Found;           // the code found, 0 for none
};

class NameLocates : public TSearchTest,
                    public testing::WithParamInterface<std::tuple<TNameLocateCase, TNameIndexing>> {};

// Each case must give one answer by three search paths. For "ANA" without case both 1 and 3 match,
// and the descending code order makes 3 the first. "Bru*" is a prefix search under loPartialKey,
// but without that option it is a literal name that nobody has.
TEST_P(NameLocates, AnswerAlikeWhateverIndexesTheName) {
  const auto& [c, indexing] = GetParam();
  SCOPED_TRACE(c.What);
  AddSampleRows();
  auto table = OpenTable();
  AddRow(*table, 7, "");  // a customer without a name
  TEasyDataManager& manager = *table->DataManager();
  // The table's own name index has to go, or the niNone run would still find one to search by.
  manager.DeleteIndex("ByName", true);
  // The fifth argument names the descending columns. With this order the two Brunos are met as 5
  // and then 2, so an answer taken straight from a name index in its own order can be told from
  // the right one.
  manager.AddIndex("ByCodeDesc", "CODIGO", true, "", "CODIGO", 0);
  if (indexing == niAlone) {
    manager.AddIndex("ByNameOnly", "NOME", true, "", "", 0);
    manager.AddIndex("ByNameOnlyCI", "NOME", true, "NOME", "", 0);
  } else if (indexing == niLeading) {
    manager.AddIndex("ByNameCode", "NOME;CODIGO", true, "", "", 0);
    manager.AddIndex("ByNameCodeCI", "NOME;CODIGO", true, "NOME", "", 0);
  }
  table->SetIndexName(c.Order);
  if (*c.Filter) {
    table->SetFilter(c.Filter);
    table->SetFiltered(true);
  }
  table->Last();
  // The starting record depends on the order and the filter: code 7 under ByCode, code 1 under
  // ByCodeDesc. It is read here because a failed search has to return to it.
  const int before = table->FieldByName("CODIGO").AsInteger();
  EXPECT_EQ(table->Locate("NOME", {std::string(c.Value)}, c.Options), c.Found != 0);
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), c.Found ? c.Found : before);
}

// Codes 1..6: Ana, Bruno, ana, Carla, Bruno, Dora; 7 has no name.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameLocates,
    testing::Combine(
        testing::Values(
            TNameLocateCase{"a whole name", "Bruno", 0, "ByCode", "", 2},
            TNameLocateCase{"the first of equal names in the current order", "Bruno", 0, "ByCodeDesc", "", 5},
            TNameLocateCase{"the name sorting last", "Dora", 0, "ByCode", "", 6},
            TNameLocateCase{"case counts", "bruno", 0, "ByCode", "", 0},
            TNameLocateCase{"names apart only by case", "ana", 0, "ByCodeDesc", "", 3},
            TNameLocateCase{"case ignored", "bruno", loCaseInsensitive, "ByCode", "", 2},
            TNameLocateCase{"case ignored, the first in the current order", "ANA", loCaseInsensitive, "ByCodeDesc",
                            "", 3},
            TNameLocateCase{"a prefix is not a whole name", "Car", 0, "ByCode", "", 0},
            TNameLocateCase{"a prefix", "Car", loPartialKey, "ByCode", "", 4},
            TNameLocateCase{"a prefix without case", "BR", loPartialKey | loCaseInsensitive, "ByCodeDesc", "", 5},
            TNameLocateCase{"a prefix drops its closing star", "Bru*", loPartialKey, "ByCode", "", 2},
            TNameLocateCase{"a star belongs to a whole name", "Bru*", 0, "ByCode", "", 0},
            TNameLocateCase{"a name nobody has", "Xavier", 0, "ByCode", "", 0},
            TNameLocateCase{"an empty name finds the record without one", "", 0, "ByCode", "", 7},
            TNameLocateCase{"only the filtered view", "Bruno", 0, "ByCode", "CODIGO > 2", 5},
            TNameLocateCase{"a record the filter hides", "Ana", 0, "ByCode", "CODIGO > 2", 0}),
        testing::Values(niAlone, niLeading, niNone)));

// An index declared on the open table keeps the keys it was sorted by; they
// must follow the records through changes made afterwards.
TEST_F(TSearchTest, LocateByAnIndexFollowsLaterChanges) {
  AddSampleRows();
  auto table = OpenTable();
  // Declared before the changes below, so its keys are built from the old names.
  table->DataManager()->AddIndex("ByNameOnly", "NOME", true, "", "", 0);
  ASSERT_TRUE(table->Locate("CODIGO", {int64_t{2}}, 0));
  table->Edit();
  // Bruno with code 2 becomes Bia. A stale key would still lead a search for "Bruno" to this
  // record.
  table->FieldByName("NOME").SetAsString("Bia");
  table->Post();
  ASSERT_TRUE(table->Locate("CODIGO", {int64_t{1}}, 0));
  table->Delete();  // the last record moves into its place
  // A second Bruno again, but code 5 comes before 8 in code order and must stay the one found.
  AddRow(*table, 8, "Bruno");
  // "Ana" expects 0 because her record is deleted, and "ana" with code 3 must not stand in for
  // her, since case counts.
  const std::vector<std::pair<std::string, int>> expected = {
      {"Bia", 2}, {"Bruno", 5}, {"Dora", 6}, {"Carla", 4}, {"ana", 3}, {"Ana", 0}};
  for (const auto& [name, code] : expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(table->Locate("NOME", {name}, 0), code != 0);
    if (code) {
      EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), code);
    }
  }
}

// ---------------------------------------------------------------- master-detail

class TMasterDetailTest : public TSearchTest {
protected:
  void SetUp() override {
    TSearchTest::SetUp();
    AddSampleRows();
    {
      auto table = OpenTable();
      // NOME is never assigned, so this master record has a null name to link by.
      table->Append();  // a customer without a name
      table->FieldByName("CODIGO").SetAsInteger(7);
      table->Post();
    }
    TRudeVivor orders;
    orders.SetDatabaseName("Test");
    orders.SetTableName("ORDERS");
    orders.FieldDefs().Add("CLIENTE", ftString, 20);
    orders.FieldDefs().Add("ITEM", ftString, 20);
    // The customer comes first because the link searches by it. The item comes second and so
    // orders the rows within one customer.
    orders.IndexDefs().Add({"ByCustomer", "CLIENTE;ITEM", 0});
    orders.CreateTable();
    orders.Open();
    // "Ana Maria" begins with "Ana", so she would turn up among Ana's orders if the link compared
    // prefixes. The order with the empty customer is there for the master without a name.
    for (const auto& [customer, item] : std::vector<std::pair<std::string, std::string>>{
             {"Ana", "pen"}, {"Ana Maria", "ink"}, {"Carla", "book"}, {"Ana", "cup"}, {"", "lost"}}) {
      orders.Append();
      orders.FieldByName("CLIENTE").SetAsString(customer);
      orders.FieldByName("ITEM").SetAsString(item);
      orders.Post();
    }
  }

  // Walks the whole detail view and joins the items with spaces. An empty result means that the
  // master's record has no orders.
  static std::string Items(TDataSet& ds) {
    std::string items;
    for (ds.First(); !ds.Eof(); ds.Next()) items += (items.empty() ? "" : " ") + ds.FieldByName("ITEM").AsString();
    return items;
  }
};

TEST_F(TMasterDetailTest, TheDetailFollowsTheMastersRecord) {
  auto master = OpenTable();
  TDataSource source;
  source.SetDataSet(master.get());
  TRudeVivor detail;
  detail.SetDatabaseName("Test");
  detail.SetTableName("ORDERS");
  detail.SetIndexName("ByCustomer");
  // The master's NOME is matched with the first column of the detail's current index, CLIENTE, so
  // the index and both master settings belong together.
  detail.SetMasterSource(&source);
  detail.SetMasterFields("NOME");
  detail.Open();
  // The pen was stored before the cup; they come out by item, the second column of the index.
  EXPECT_EQ(Items(detail), "cup pen");  // Ana's, not Ana Maria's
  master->Next();
  // Bruno has no orders, so the detail is empty rather than still showing Ana's.
  EXPECT_EQ(Items(detail), "");
  ASSERT_TRUE(master->Locate("CODIGO", {int64_t{4}}, 0));
  EXPECT_EQ(Items(detail), "book");
  // A new detail record takes the master's value.
  detail.Append();
  EXPECT_EQ(detail.FieldByName("CLIENTE").AsString(), "Carla");
  detail.FieldByName("ITEM").SetAsString("desk");
  detail.Post();
  EXPECT_EQ(Items(detail), "book desk");
  // A master without a name shows the orders without a customer.
  master->Last();
  // The master's last record is code 7, which has no name.
  EXPECT_EQ(Items(detail), "lost");
  // Without the master, every order.
  master->Close();
  // Five orders from the set-up and the desk added above.
  EXPECT_EQ(detail.RecordCount(), 6);

  // The source leads back to the detail itself, which would make the dataset its own master. The
  // assignment is refused at once.
  EXPECT_EQ(ErrorText([&] {
              TDataSource own;
              own.SetDataSet(&detail);
              detail.SetMasterSource(&own);
            }),
            "TEasyDataSet.SetDataSource - Invalid DataSource");
}

}  // namespace
