// Tests of the filter language: the operation lists built from filter texts,
// the syntax errors, and the records selected set-wise (Parse) and one by
// one (IsRecordMatches), which must agree, under the filter options.
#include "engine/filter/search_parser.h"

#include <gtest/gtest.h>

#include "platform/text/ansi.h"
#include "tests/engine/sql/expr/fake_rows.h"
#include "tests/support/pinned_locale.h"

namespace {

// A table of five customers over TFakeRows; it answers comparisons by
// scanning its records.
class TFakeTable : public TFilterDataSet {
public:
  // Holds the records and also Current, the cursor that says which record a comparison reads. Both
  // evaluation paths move it.
  TFakeRows Rows;

  // The last number of each column is its size. For strings it is one more than the longest value
  // kept: Estado has size 3 and holds two characters.
  TFakeTable() {
    Rows.Columns = {{"c", "Nome", ftString, 31}, {"c", "Cidade", ftString, 21}, {"c", "Estado", ftString, 3},
                    {"c", "A", ftInteger, 4},    {"c", "NOTA", ftInteger, 4},   {"c", "Ativo", ftBoolean, 1},
                    {"c", "Valor", ftFloat, 8}};
    // The nullptr becomes a NULL Nome in record 3, and \xE3 is a single byte, the a with tilde in
    // the ANSI text of record 4.
    const char* const names[] = {"JOANA", "JO", "JO*", nullptr, "jo\xE3o"};
    const char* const cities[] = {"X", "Y", "X", "V", "W"};
    const char* const states[] = {"Z", "Y", "Y", "W", "Y"};
    for (int i = 0; i < 5; ++i) {
      TETblDataValue active, value;
      // Ativo is true for records 0, 2 and 4, and Valor runs 0, 1.25, 2.5, 3.75, 5; so "Ativo =
      // true and Valor > 2" selects 2 and 4.
      active.SetAsBoolean(i % 2 == 0);
      value.SetAsFloat(i * 1.25);
      Rows.Rows.push_back({names[i] ? TextValue(names[i]) : NullValue(ftString), TextValue(cities[i]),
                           TextValue(states[i]), IntValue(i), IntValue(10 * i), active, value});
    }
  }

  // Finds the column without regard to case and returns its position, type and size. An unknown
  // name throws, and that message is what the "Zzz = 1" case expects.
  TFilterField FilterFieldByName(const std::string& name) override {
    for (int32_t i = 0; i < Rows.FieldCount(); ++i)
      if (AnsiSameText(Rows.FieldName(i), name)) return {i, Rows.FieldType(i), Rows.FieldSize(i)};
    throw Exception("Field not found: " + name);
  }
  int32_t PhysicalRecordCount() override { return static_cast<int32_t>(Rows.Rows.size()); }
  void GetMatchedRecords(const TSearchOperation& operation, TFilterOptions options, TBitsArray& bits) override {
    // Only sets the bits of matching records and never clears one, so the result relies on the
    // array arriving zeroed. The loop leaves Current one past the last record; whoever reads a row
    // afterwards must set it again.
    for (Rows.Current = 0; Rows.Current < Rows.Rows.size(); ++Rows.Current)
      if (IsOperationMatching(operation, options, Rows)) bits.SetBit(static_cast<int32_t>(Rows.Current), 1);
  }
  // Uses the same comparison as GetMatchedRecords, so a difference between the two results comes
  // from how the parser combines the operations.
  bool IsRecordMatches(const TSearchOperation& operation, TFilterOptions options, TETblRowSource& record) override {
    return IsOperationMatching(operation, options, record);
  }
};

// Indexed by SearchOp, so the order must follow that enumeration. The null tests show up in the
// lists as "= NULL" and "<> NULL".
const char* const kOperatorNames[] = {"=", "<>", "<=", ">=", "<", ">", "like", "not like", "is null", "is not null"};

// The list as text: "not", "and", "or", "(", ")" and comparisons as
// "Nome = 'JO'~" (~ for partial).
std::string RenderList(const TSearchParser& parser) {
  std::string out;
  for (const TSearchOperation& op : parser.opArr) {
    if (!out.empty()) out += " ";
    switch (op.BoolOp) {
      case boNot: out += "not"; break;
      case boAnd: out += "and"; break;
      case boOr: out += "or"; break;
      case boOpenParenthesis: out += "("; break;
      case boCloseParenthesis: out += ")"; break;
      case boNone:
        // Quotes inside a value are not doubled again, so 'it''s' in a filter is rendered as
        // 'it's'.
        out += op.FieldName + " " + kOperatorNames[op.SearchOp] + " " + op.ValueBuffer.DisplayText() +
               (op.bPartialCompare ? "~" : "");
        break;
    }
  }
  return out;
}

struct TListCase {
  const char* Filter;
  TFilterOptions Options;
  const char* Expected;  // the list, or the message of the failure
};

class FilterLists : public testing::TestWithParam<TListCase> {
protected:
  // A fixture member, so the locale is in place before the test body runs and until it ends;
  // string order and case folding depend on it.
  TPinnedLocale FLocale{"en_US.UTF-8"};
};

TEST_P(FilterLists, AreBuiltInReadingOrder) {
  TFakeTable table;
  TSearchParser parser(&table);
  // Must be set before PreParse, as the options shape the list itself: 'JO*' becomes a partial
  // 'JO' by default but keeps its asterisk under foNoPartialCompare.
  parser.FilterOptions = GetParam().Options;
  std::string result;
  try {
    parser.PreParse(GetParam().Filter);
    result = RenderList(parser);
  } catch (const Exception& e) {
    // The failure text takes the place of the list, so one Expected column serves both outcomes
    // and an unexpected error shows its message in the mismatch.
    result = e.Message();
  }
  EXPECT_EQ(result, GetParam().Expected) << GetParam().Filter;
}

// By default string comparisons are partial, while "is null", number and Boolean ones are not. An
// empty string literal turns into NULL. In "A = 1x" the number ends at the x, which is then
// reported as leftover text.
INSTANTIATE_TEST_SUITE_P(
    Grammar, FilterLists,
    testing::Values(
        TListCase{"  ", 0, ""},
        TListCase{"(Cidade = 'X')", 0, "Cidade = 'X'~"},  // one comparison keeps no parentheses
        TListCase{"((Cidade='X'))", 0, "Cidade = 'X'~"},
        TListCase{"not (Cidade = 'X' or Estado = 'Y')", 0, "not ( Cidade = 'X'~ or Estado = 'Y'~ )"},
        TListCase{"A = 1 AND A = 2 or A = 3", 0, "A = 1 and A = 2 or A = 3"},
        TListCase{"NOTA = 1", 0, "not A = 1"},  // no word boundary after not
        TListCase{"[NOTA] = 1", 0, "NOTA = 1"},
        TListCase{"[ Nome ] like 'J%'", 0, "Nome like 'J%'~"},
        TListCase{"Nome NOT  LIKE \"a\"\"b\"", 0, "Nome not like 'a\"b'~"},
        TListCase{"Nome = 'it''s'", foNoPartialCompare, "Nome = 'it's'"},
        TListCase{"Nome = 'JO*'", 0, "Nome = 'JO'~"},
        TListCase{"Nome = 'JO*'", foNoPartialCompare, "Nome = 'JO*'"},
        TListCase{"Nome = ''", 0, "Nome = NULL~"},
        TListCase{"Nome <> ''", 0, "Nome <> NULL~"},
        TListCase{"Nome = ''", foNoPartialCompare, "Nome = NULL"},
        TListCase{"Nome is null", 0, "Nome = NULL"},
        TListCase{"Nome is  not null", 0, "Nome <> NULL"},
        TListCase{"Estado = 'ABCD'", foNoPartialCompare, "Estado = 'AB'"},  // cut to the field's size
        TListCase{"Ativo = TRUE", 0, "Ativo = TRUE"},
        TListCase{"Valor >= -2.5", 0, "Valor >= -2.5"},
        TListCase{"A<>7", 0, "A <> 7"},
        TListCase{"Nome = 'abc", 0, "Unterminated string abc"},
        TListCase{"Nome 'x'", 0, "Operator expected, but \"'x'\"  found"},
        TListCase{"(Nome = 'x'", 0, "Closing bracket \")\" expected, but \"\" found"},
        TListCase{"[Nome = 'x'", 0, "Closing square bracket \"]\" expected, but not found in \"[Nome = 'x'\""},
        TListCase{"[ ] = 1", 0, "Invalid field name \"[ ]\""},
        TListCase{"Nome = 'x' xyz", 0, "End of line expected, but \"xyz\" found"},
        TListCase{"Ativo = maybe", 0, "Number expected, but \"maybe\"  found"},
        TListCase{"Ativo = tru", 0, "Unexpected meet of \"tru\"  found"},
        TListCase{"A like '1%'", 0,
                  "Error in TEasyDataSet.PrepareValueBuffer - 'like / not like' operation call with not AnsiString "
                  "field!"},
        TListCase{"Zzz = 1", 0, "Field not found: Zzz"},
        TListCase{"A = 1x", 0, "End of line expected, but \"x\" found"}));

struct TSelectCase {
  const char* Filter;
  TFilterOptions Options;
  // Record numbers are joined without a separator, which is unambiguous only while the table has
  // at most ten records.
  const char* Records;  // numbers of the selected records
};

class FilterSelections : public testing::TestWithParam<TSelectCase> {
protected:
  TPinnedLocale FLocale{"en_US.UTF-8"};
};

// PreParse builds the operation list once; Parse then evaluates it for the whole table and
// IsRecordMatches for one record at a time. Comparing both with the same expected text proves that
// they agree.
TEST_P(FilterSelections, AgreeSetWiseAndRecordByRecord) {
  TFakeTable table;
  TSearchParser parser(&table);
  parser.FilterOptions = GetParam().Options;
  parser.PreParse(GetParam().Filter);
  TBitsArray& bits = parser.Parse();
  std::string setWise, oneByOne;
  // FindNext goes on from the last hit with the value given to FindFirst, and -1 ends the loop.
  for (int32_t i = bits.FindFirst(1); i >= 0; i = bits.FindNext()) setWise += std::to_string(i);
  // Current serves as the loop counter because IsRecordMatches reads the row it points to. It
  // starts again at 0, since a set-wise scan leaves it past the end.
  for (table.Rows.Current = 0; table.Rows.Current < table.Rows.Rows.size(); ++table.Rows.Current)
    if (parser.IsRecordMatches(table.Rows)) oneByOne += std::to_string(table.Rows.Current);
  EXPECT_EQ(setWise, GetParam().Records) << GetParam().Filter;
  EXPECT_EQ(oneByOne, GetParam().Records) << GetParam().Filter;
}

// Nome: JOANA, JO, JO*, NULL, joão; Cidade: X Y X V W; Estado: Z Y Y W Y; A: 0..4.
INSTANTIATE_TEST_SUITE_P(
    Records, FilterSelections,
    testing::Values(
        TSelectCase{"Nome = 'JO'", 0, "012"},
        TSelectCase{"Nome = 'JO'", foNoPartialCompare, "1"},
        TSelectCase{"Nome > 'JO'", foNoPartialCompare, "024"},
        TSelectCase{"Nome >= 'K'", 0, ""},
        TSelectCase{"Nome = 'JO*'", 0, "012"},
        TSelectCase{"Nome = 'JO*'", foNoPartialCompare, "2"},
        TSelectCase{"Nome = 'jo'", 0, "4"},
        TSelectCase{"Nome = 'jo'", foCaseInsensitive, "0124"},
        TSelectCase{"Nome = ''", 0, "3"},
        TSelectCase{"Nome <> ''", 0, "0124"},
        TSelectCase{"Nome is null or A = 0", 0, "03"},
        TSelectCase{"Nome < 'JOB'", foNoPartialCompare, "01234"},  // locale order; NULL first
        TSelectCase{"not (Cidade = 'X' or Estado = 'Y')", 0, "3"},
        TSelectCase{"(Cidade = 'X' or Nome = 'Z') and Estado = 'Y'", 0, "2"},
        TSelectCase{"Cidade = 'X' or Cidade = 'Y' and Estado = 'Z'", 0, "02"},  // and binds first
        TSelectCase{"not not Cidade = 'X'", 0, "02"},
        TSelectCase{"Nome like 'JO%'", 0, "012"},
        TSelectCase{"Nome like 'jo%'", foCaseInsensitive, "0124"},
        TSelectCase{"Nome not like 'JO%'", 0, "34"},
        TSelectCase{"Nome like '__'", 0, "1"},
        TSelectCase{"A > 1 and A <= 3", 0, "23"},
        TSelectCase{"A >= 3 or A < 1", 0, "034"},
        TSelectCase{"Ativo = true and Valor > 2", 0, "24"},
        TSelectCase{"A = 1 or (A = 2 or (A = 3 or (A = 4 or (A = 0 and (Nome = 'J' and (Cidade = 'X'))))))", 0,
                    "01234"}));  // nests deeper than the first five bit arrays

TEST(FilterParse, AnEmptyFilterIsBlank) {
  TFakeTable table;
  TSearchParser parser(&table);
  parser.PreParse("   ");
  // PreParse accepts a blank filter and leaves an empty list; only evaluating it fails.
  EXPECT_EQ(parser.opCount(), 0);
  try {
    parser.Parse();
    // Without this the test would pass when Parse throws nothing.
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TSearchParser.Parse - Expression is blank.");
  }
}

TEST(FilterParse, TheRightOperandIsSkippedOnceTheLeftDecides) {
  // A table that counts the comparisons it is asked for one record.
  struct TCountingTable : TFakeTable {
    int Asked = 0;
    bool IsRecordMatches(const TSearchOperation& operation, TFilterOptions options, TETblRowSource& record) override {
      ++Asked;
      return TFakeTable::IsRecordMatches(operation, options, record);
    }
  } table;
  TSearchParser parser(&table);
  // Since "and" binds first, this reads as (A = 1 and (...)) or Cidade = 'X'. For record 0, A = 1
  // is false, so the parenthesised pair is skipped and Cidade decides: two comparisons instead of
  // four.
  parser.PreParse("A = 1 and (A = 2 or A = 3) or Cidade = 'X'");
  table.Rows.Current = 0;  // A = 0, Cidade X
  EXPECT_TRUE(parser.IsRecordMatches(table.Rows));
  EXPECT_EQ(table.Asked, 2);  // A = 1, then the right side of or
}

TEST(BitsArray, CombinesAndSearchesBytes) {
  TBitsArray a(6), b(6);
  for (int i : {1, 2, 4}) a.SetBit(i, 1);
  for (int i : {2, 3, 4}) b.SetBit(i, 1);
  // Copied before OrBits changes a; the AND result checked below also shows that the copy has its
  // own bytes.
  TBitsArray both = a;
  both.AndBits(b);
  a.OrBits(b);
  EXPECT_EQ(std::vector<uint8_t>(both.bits), (std::vector<uint8_t>{0, 0, 1, 0, 1, 0}));
  EXPECT_EQ(std::vector<uint8_t>(a.bits), (std::vector<uint8_t>{0, 1, 1, 1, 1, 0}));
  // Turns 0 1 1 1 1 0 into 1 0 0 0 0 1, so ones are found at 0 and 5, the first and last
  // positions.
  a.NotBits();
  EXPECT_EQ(a.FindFirst(1), 0);
  EXPECT_EQ(a.FindNext(), 5);
  EXPECT_EQ(a.FindNext(), -1);
  // Asked again after the end, the search stays at -1 and does not wrap round.
  EXPECT_EQ(a.FindNext(), -1);
  EXPECT_EQ(both.FindFirst(0), 0);
}

}  // namespace
