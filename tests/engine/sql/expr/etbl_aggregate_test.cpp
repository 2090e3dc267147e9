// Tests of the accumulating part of the aggregates: a stream of values with
// NULLs and repeats, fed row by row between Init and GetDataValue.
#include <gtest/gtest.h>

#include "engine/sql/expr/etbl_expression.h"
#include "tests/engine/sql/expr/fake_rows.h"
#include "tests/engine/sql/sql_test_support.h"

namespace {

// One column x holding the given values, one per row.
TFakeRows Column(TFieldType type, const std::vector<TETblDataValue>& values) {
  TFakeRows rows;
  // The size 21 is passed for each column type, numbers included. With one value to a row, the row
  // index is also the index into values.
  rows.Columns = {{"t", "x", type, 21}};
  for (const TETblDataValue& v : values) rows.Rows.push_back({v});
  return rows;
}

// The aggregate text over every row of rows.
std::string Aggregate(const std::string& text, TFakeRows& rows) {
  TEasyLexer lexer(text, nullptr);
  lexer.GetNextCommand();
  TETblExpression expression(&lexer);
  expression.ParseValueExpr();
  expression.AssignAO(&rows);
  // Parsing and binding stand outside the try, so only failures from Init, Accumulate or
  // GetDataValue become an error text. A bad SQL text would make the test itself fail.
  try {
    expression.Init();
    // Accumulate takes no row: it reads the one that Current points at, through the columns bound
    // by AssignAO. That is why rows is taken by non-const reference.
    for (rows.Current = 0; rows.Current < rows.Rows.size(); ++rows.Current) expression.Accumulate();
    // Current is now past the last row and no dataset is passed, so the result has to come from
    // what was accumulated, not from a row.
    return Render(expression.GetDataValue(nullptr));
  } catch (const ETblException& e) {
    return "error " + std::to_string(e.NativeError());
  }
}

struct TAggregateCase {
  const char* Text;
  const char* WithValues;  // over 1, NULL, 3, 3, NULL, -4
  const char* OverNulls;   // over two NULLs
};

class Aggregates : public testing::TestWithParam<TAggregateCase> {};

TEST_P(Aggregates, SkipNullsAndRepeatsWhenAsked) {
  const TETblDataValue null = NullValue(ftInteger);
  TFakeRows values = Column(ftInteger, {IntValue(1), null, IntValue(3), IntValue(3), null, IntValue(-4)});
  TFakeRows nulls = Column(ftInteger, {null, null});
  // Each call parses the text again, so nothing gathered over the first column can leak into the
  // run over the NULLs.
  EXPECT_EQ(Aggregate(GetParam().Text, values), GetParam().WithValues) << GetParam().Text;
  EXPECT_EQ(Aggregate(GetParam().Text, nulls), GetParam().OverNulls) << GetParam().Text;
}

// The values that count are 1, 3, 3 and -4, with sum 3; without the repeat they are 1, 3 and -4,
// with sum 0. COUNT(*) counts rows and so includes the NULLs. When there is nothing to add up, the
// counts give 0 and the other aggregates give NULL. Expressions work on both sides of an
// aggregate: MAX(x) - MIN(x) is 3 - (-4) = 7, and SUM(x * 2) is 2 + 6 + 6 - 8 = 6.
INSTANTIATE_TEST_SUITE_P(
    IntegerColumn, Aggregates,
    testing::Values(TAggregateCase{"COUNT(*)", "6 : Integer", "2 : Integer"},
                    TAggregateCase{"COUNT(x)", "4 : Integer", "0 : Integer"},
                    TAggregateCase{"COUNT(DISTINCT x)", "3 : Integer", "0 : Integer"},
                    TAggregateCase{"SUM(x)", "3 : Large Integer", "NULL : Large Integer"},
                    TAggregateCase{"SUM(DISTINCT x)", "0 : Large Integer", "NULL : Large Integer"},
                    TAggregateCase{"AVG(x)", "0 : Integer", "NULL : Integer"},  // 3 / 4 truncated
                    TAggregateCase{"AVG(DISTINCT x)", "0 : Integer", "NULL : Integer"},
                    TAggregateCase{"MIN(x)", "-4 : Integer", "NULL : Integer"},
                    TAggregateCase{"MAX(x)", "3 : Integer", "NULL : Integer"},
                    TAggregateCase{"MAX(x) - MIN(x)", "7 : Integer", "NULL : Integer"},
                    TAggregateCase{"SUM(x * 2)", "6 : Large Integer", "NULL : Large Integer"}));

TEST(AggregatesOfOtherTypes, AverageFloatsAndCompareTexts) {
  TETblDataValue a, b;
  a.SetAsFloat(1.0);
  b.SetAsFloat(2.0);
  TFakeRows floats = Column(ftFloat, {a, b, NullValue(ftFloat)});
  // The NULL is left out of the divisor too: 3.0 / 2 is 1.5, where dividing by all three rows
  // would give 1.0.
  EXPECT_EQ(Aggregate("AVG(x)", floats), "1.5 : Float");
  TFakeRows texts = Column(ftString, {TextValue("Mara"), TextValue("Ana"), NullValue(ftString), TextValue("Zeca")});
  // The same rows can serve several calls because Aggregate sets Current back to 0 each time.
  EXPECT_EQ(Aggregate("MIN(x)", texts), "'Ana' : String");
  EXPECT_EQ(Aggregate("MAX(x)", texts), "'Zeca' : String");
  EXPECT_EQ(Aggregate("SUM(x)", texts), "error 2109");
  EXPECT_EQ(Aggregate("AVG(x)", texts), "error 2109");
}

TEST(AggregatesOfOtherTypes, IntegerSumsDoNotWrap) {
  // The sum 4000000000 exceeds the 32-bit maximum of 2147483647 and would wrap to -294967296. AVG
  // needs the wide sum as well, although its result fits an Integer again.
  TFakeRows big = Column(ftInteger, {IntValue(2000000000), IntValue(2000000000)});
  EXPECT_EQ(Aggregate("SUM(x)", big), "4000000000 : Large Integer");
  EXPECT_EQ(Aggregate("AVG(x)", big), "2000000000 : Integer");
}

TEST(AggregatesOfOtherTypes, InitStartsAFreshGroup) {
  TFakeRows rows = Column(ftInteger, {IntValue(5)});
  TEasyLexer lexer("COUNT(x) + SUM(x)", nullptr);
  lexer.GetNextCommand();
  TETblExpression expression(&lexer);
  expression.ParseValueExpr();
  expression.AssignAO(&rows);
  // Both rounds use one parsed tree and the same row. Init has to reach both aggregates below the
  // plus sign: each round gives 1 + 5 = 6, while counts and sums carried over would make the
  // second 2 + 10 = 12.
  for (int group = 0; group < 2; ++group) {
    expression.Init();
    expression.Accumulate();
    EXPECT_EQ(Render(expression.GetDataValue(nullptr)), "6 : Large Integer");
  }
}

}  // namespace
