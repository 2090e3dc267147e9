// Tests of expression evaluation: the NULL rules of the Boolean operators,
// comparisons across types, arithmetic and the numeric functions, strings,
// LIKE, result types, column references and sub-queries, each through the
// parsed tree of an SQL text evaluated over a fake row.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/sql/expr/etbl_expression.h"
#include "tests/engine/sql/expr/fake_rows.h"
#include "tests/engine/sql/sql_test_support.h"
#include "tests/support/pinned_locale.h"

namespace {

// Selects the parser entry point: ekValue uses ParseValueExpr and ekSearch uses
// ParseSearchExpression, which the cases with comparisons, AND, OR, IN, LIKE and EXISTS go
// through.
enum TExprKind { ekValue, ekSearch };

// The columns every case can read: n a NULL Integer, i = 7, s = 'Elisa',
// b = true, m a Memo, d = 5 March 2013, w a Word of 65535.
TFakeRows SampleRow() {
  TFakeRows rows;
  // The values of the row below follow the order of these columns, so a new column needs its value
  // at the same position.
  rows.Columns = {{"t", "n", ftInteger, 4},  {"t", "i", ftInteger, 4}, {"t", "s", ftString, 21},
                  {"t", "b", ftBoolean, 1},  {"t", "m", ftMemo, 0},    {"t", "d", ftDate, 4},
                  {"t", "w", ftWord, 2}};
  TETblDataValue b, w;
  b.SetAsBoolean(true);
  // The largest Word, chosen because the same 16 bits read as a signed number would be -1.
  w.SetAsWord(65535);
  rows.Rows = {{NullValue(ftInteger), IntValue(7), TextValue("Elisa"), b, TextValue("memo", ftMemo),
                DateValue(2013, 3, 5), w}};
  // Sub-queries are looked up by their SQL text, and each listed value is one result row. The
  // three entries cover one row, no row and more than one.
  rows.SubQueries["SELECT one FROM t"] = {IntValue(1)};
  rows.SubQueries["SELECT none FROM t"] = {};
  rows.SubQueries["SELECT two FROM t"] = {IntValue(1), IntValue(2)};
  return rows;
}

// The caller owns both objects and should declare the lexer first, so that it outlives the
// expression built on it. The expression is returned unbound: AssignAO is left to the caller,
// because some tests evaluate without it.
std::unique_ptr<TETblExpression> Parse(TEasyLexer& lexer, TExprKind kind) {
  lexer.GetNextCommand();
  auto expression = std::make_unique<TETblExpression>(&lexer);
  if (kind == ekValue) expression->ParseValueExpr();
  else expression->ParseSearchExpression();
  return expression;
}

// The rendered value of text evaluated over rows (the sample row by default);
// a failure renders as "error N" (the native code) or its message.
std::string Eval(const std::string& text, TExprKind kind, TFakeRows* rows = nullptr) {
  // A new sample for each call, so that no case sees changes made by another.
  TFakeRows sample = SampleRow();
  if (!rows) rows = &sample;
  // Parsing is inside the try as well, so a case can expect an error without saying whether
  // parsing, binding or evaluation raises it.
  try {
    TEasyLexer lexer(text, nullptr);
    auto expression = Parse(lexer, kind);
    expression->AssignAO(rows);
    // The rows serve twice: as the operator that AssignAO bound the columns to, and as the dataset
    // passed in here, which sub-queries need.
    return Render(expression->GetDataValue(rows));
  } catch (const ETblException& e) {
    return "error " + std::to_string(e.NativeError());
  } catch (const Exception& e) {
    return e.Message();
  }
}

struct TEvalCase {
  TExprKind Kind;
  const char* Text;
  const char* Expected;
};

class Evaluation : public testing::TestWithParam<TEvalCase> {
protected:
  // Case results depend on the locale: '3/5/2013' has to be read month first to equal 5 March, and
  // texts are ordered by collation.
  TPinnedLocale FLocale{"en_US.UTF-8"};
};

TEST_P(Evaluation, GivesTheExpectedValue) {
  EXPECT_EQ(Eval(GetParam().Text, GetParam().Kind), GetParam().Expected) << GetParam().Text;
}

// The rendered forms of the three truth values; a NULL condition still carries the Logical type.
const char* const kTrue = "TRUE : Logical";
const char* const kFalse = "FALSE : Logical";
const char* const kNull = "NULL : Logical";

// AND answers with the first operand that is not true, so the order of its operands matters; OR
// goes on past a NULL in search of a true one. IN without a match gives NULL if the list holds a
// NULL, since that element might have matched. BETWEEN is decided by one false bound even if the
// other is NULL: 5 is above 3, whatever the lower bound is. ISNULL tests with one argument and
// replaces with two, and a replacement of an unsuitable type is an error.
INSTANTIATE_TEST_SUITE_P(
    NullRules, Evaluation,
    testing::Values(
        TEvalCase{ekSearch, "'' IS NULL", kTrue},
        TEvalCase{ekSearch, "NULL IS NULL", kTrue},
        TEvalCase{ekSearch, "NULL = NULL", kNull},
        TEvalCase{ekSearch, "n = n", kNull},
        TEvalCase{ekSearch, "n IS NOT NULL", kFalse},
        TEvalCase{ekSearch, "1 = 1 AND n = 1", kNull},
        TEvalCase{ekSearch, "n = 1 AND 1 = 0", kNull},  // stops at the NULL
        TEvalCase{ekSearch, "1 = 0 AND n = 1", kFalse},
        TEvalCase{ekSearch, "1 = 1 AND 2 = 2 AND 3 = 3", kTrue},
        TEvalCase{ekSearch, "n = 1 OR 1 = 1", kTrue},   // a later true wins over NULL
        TEvalCase{ekSearch, "n = 1 OR 1 = 0", kNull},
        TEvalCase{ekSearch, "1 = 0 OR 2 = 0", kFalse},
        TEvalCase{ekSearch, "NOT n = 1", kNull},
        TEvalCase{ekSearch, "NOT 1 = 0", kTrue},
        TEvalCase{ekSearch, "(n = 1) IS UNKNOWN", kTrue},
        TEvalCase{ekSearch, "3 IN (1, NULL, 3)", kTrue},
        TEvalCase{ekSearch, "4 IN (1, NULL, 3)", kNull},
        TEvalCase{ekSearch, "4 IN (1, 3)", kFalse},
        TEvalCase{ekSearch, "4 NOT IN (1, 3)", kTrue},
        TEvalCase{ekSearch, "4 NOT IN (1, NULL)", kNull},
        TEvalCase{ekSearch, "n IN (1, 2)", kNull},
        TEvalCase{ekSearch, "2 BETWEEN 1 AND 3", kTrue},
        TEvalCase{ekSearch, "2 NOT BETWEEN 1 AND 3", kFalse},
        TEvalCase{ekSearch, "5 BETWEEN NULL AND 3", kFalse},
        TEvalCase{ekSearch, "2 BETWEEN NULL AND 3", kNull},
        TEvalCase{ekSearch, "2 BETWEEN 1 AND NULL", kNull},
        TEvalCase{ekSearch, "n BETWEEN 1 AND 3", kNull},
        TEvalCase{ekValue, "ISNULL(n)", kTrue},
        TEvalCase{ekValue, "ISNULL(n, 5)", "5 : Integer"},
        TEvalCase{ekValue, "ISNULL(i, 5)", "7 : Integer"},
        TEvalCase{ekValue, "ISNULL(n, 'x')", "error 68"}));

// Both sides are first brought to a common type, which decides the result: as texts '9' sorts
// after '10', as numbers 9 is smaller. The date d has day number 41338, hence above 41000.
// Comparing w with 65535 holds only if the Word is read as unsigned. Memos compare with a text but
// not with each other.
INSTANTIATE_TEST_SUITE_P(
    ComparisonsAcrossTypes, Evaluation,
    testing::Values(
        TEvalCase{ekSearch, "'10' = 10", kTrue},     // compared as text
        TEvalCase{ekSearch, "'9' < '10'", kFalse},   // texts collate
        TEvalCase{ekSearch, "9 < 10", kTrue},
        TEvalCase{ekSearch, "1.5 > i", kFalse},
        TEvalCase{ekSearch, "i >= 7.0", kTrue},
        TEvalCase{ekSearch, "i <> 7", kFalse},
        TEvalCase{ekSearch, "i <= 6", kFalse},
        TEvalCase{ekSearch, "s = 'Elisa'", kTrue},
        TEvalCase{ekSearch, "s = 'ELISA'", kFalse},  // case-sensitive
        TEvalCase{ekSearch, "b = 1", kTrue},         // Boolean and Integer meet as Integer
        TEvalCase{ekSearch, "w = 65535", kTrue},
        TEvalCase{ekSearch, "d > 41000", kTrue},     // a date against a date-time number
        TEvalCase{ekSearch, "d = '3/5/2013'", kTrue},  // the locale's date format
        TEvalCase{ekSearch, "d = 'soon'", "'soon' is not a valid date"},
        TEvalCase{ekSearch, "m = m", "error 25"},  // two memos have no common type
        TEvalCase{ekSearch, "m = 'memo'", kTrue}));

// Integer division truncates toward zero, and MOD takes the sign of the dividend: -7 MOD 3 is -1
// and 7 % -3 is 1. In a sum the first operand decides about NULL, so n + 1 and 1 + n differ. ROUND
// with one argument adds 0.5 and truncates, while CAST rounds halves to the even neighbour.
// Casting 65535 to a SMALLINT keeps its 16 bits, which read as -1. The second argument of HEX
// selects the prefix and letter case, and the number of digits follows the type: four for a Word,
// eight for an Integer.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Evaluation,
    testing::Values(
        TEvalCase{ekValue, "7 / 2", "3 : Integer"},
        TEvalCase{ekValue, "-7 / 2", "-3 : Integer"},
        TEvalCase{ekValue, "7.0 / 2", "3.5 : Float"},
        TEvalCase{ekValue, "1 / 0", "Division by zero"},
        TEvalCase{ekValue, "2 * 3 + 4", "10 : Integer"},
        TEvalCase{ekValue, "i - 10", "-3 : Integer"},
        TEvalCase{ekValue, "2147483647 + 1", "-2147483648 : Integer"},  // 32-bit sums wrap
        TEvalCase{ekValue, "n + 1", "NULL : Integer"},
        TEvalCase{ekValue, "1 + n", "1 : Integer"},  // a later NULL is skipped
        TEvalCase{ekValue, "n * 2", "NULL : Integer"},
        TEvalCase{ekValue, "-7 MOD 3", "-1 : Large Integer"},
        TEvalCase{ekValue, "7 % -3", "1 : Large Integer"},
        TEvalCase{ekValue, "POWER(2, 10)", "1024 : Large Integer"},
        TEvalCase{ekValue, "POWER(2.0, -1)", "0.5 : Float"},
        TEvalCase{ekValue, "ABS(-3)", "3 : Integer"},
        TEvalCase{ekValue, "ABS(-2.5)", "2.5 : Float"},
        TEvalCase{ekValue, "SIGN(-2.5)", "-1 : Integer"},
        TEvalCase{ekValue, "CEILING(1.2)", "2 : Integer"},
        TEvalCase{ekValue, "FLOOR(-1.2)", "-2 : Integer"},
        TEvalCase{ekValue, "ROUND(2.5)", "3 : Large Integer"},
        TEvalCase{ekValue, "ROUND(-1.7)", "-1 : Large Integer"},  // truncation of -1.2
        TEvalCase{ekValue, "ROUND(5)", "NULL : Integer"},
        TEvalCase{ekValue, "ROUND(2.345, 2)", "2.35 : Float"},
        TEvalCase{ekValue, "ROUND(2.6, -1)", "3 : Float"},  // n <= 0 counts as 0
        TEvalCase{ekValue, "TRUNC(2.789, 1)", "2.7 : Float"},
        TEvalCase{ekValue, "TRUNC(-2.7)", "-2 : Large Integer"},
        TEvalCase{ekValue, "TRUNC(7)", "NULL : Integer"},
        TEvalCase{ekValue, "6 & 3", "2 : Integer"},
        TEvalCase{ekValue, "6 | 3", "7 : Integer"},
        TEvalCase{ekValue, "6 XOR 3", "5 : Integer"},
        TEvalCase{ekValue, "~0", "-1 : Integer"},
        TEvalCase{ekValue, "1 SHL 33", "2 : Integer"},  // counts modulo 32
        TEvalCase{ekValue, "-1 SHR 28", "15 : Integer"},  // zeros come in
        TEvalCase{ekValue, "1.5 & 1", "NULL : Float"},
        TEvalCase{ekValue, "HEX(255)", "'000000FF' : String"},
        TEvalCase{ekValue, "HEX(w, 1)", "'$FFFF' : String"},
        TEvalCase{ekValue, "HEX(255, 2)", "'0x000000ff' : String"},
        TEvalCase{ekValue, "HEX('AB')", "'4142' : String"},
        TEvalCase{ekValue, "HEX(1.5)", "NULL : String"},
        TEvalCase{ekValue, "d + 1", "06/03/2013 00:00:00.000 : Date"},  // a date keeps its type
        TEvalCase{ekValue, "-d", "error 2089"},
        TEvalCase{ekValue, "b + b", "error 2091"},
        TEvalCase{ekValue, "CAST('12' AS INTEGER)", "12 : Integer"},
        TEvalCase{ekValue, "CAST(2.5 AS INTEGER)", "2 : Integer"},  // halves to even
        TEvalCase{ekValue, "CAST(3.5 AS SMALLINT)", "4 : Small Integer"},
        TEvalCase{ekValue, "CAST(w AS SMALLINT)", "-1 : Small Integer"},
        TEvalCase{ekValue, "CAST('True' AS BOOLEAN)", "TRUE : Logical"},
        TEvalCase{ekValue, "CAST(b AS CURRENCY)", "error -1"},
        TEvalCase{ekValue, "CAST('x' AS INTEGER)", "'x' is not a valid integer value"},
        TEvalCase{ekValue, "LASTAUTOINC(t)", "42 : Integer"}));

// Numbers are turned into text by the concatenations and by UPPER, but LENGTH refuses them.
// Positions count from 1, and 0 means not found: in 'Elisa' the text 'is' starts at 3, and three
// characters from 2 are 'lis'. TRIM removes tabs as well as blanks. A result with no characters
// left, as when SUBSTRING starts beyond the end, comes out as NULL.
INSTANTIATE_TEST_SUITE_P(
    Strings, Evaluation,
    testing::Values(
        TEvalCase{ekValue, "'x' || ''", "'x' : String"},
        TEvalCase{ekValue, "'' || 'x'", "NULL : String"},
        TEvalCase{ekValue, "'a' + 1", "'a1' : String"},
        TEvalCase{ekValue, "s || ' ' || i", "'Elisa 7' : String"},
        TEvalCase{ekValue, "UPPER(s)", "'ELISA' : String"},
        TEvalCase{ekValue, "LOWER('\xC7\xC3O')", "'\xE7\xE3o' : String"},  // Windows-1252 accents
        TEvalCase{ekValue, "TRIM('  a b \t')", "'a b' : String"},
        TEvalCase{ekValue, "LTRIM('  a ')", "'a ' : String"},
        TEvalCase{ekValue, "RTRIM('  a ')", "'  a' : String"},
        TEvalCase{ekValue, "TRIM('   ')", "NULL : String"},
        TEvalCase{ekValue, "UPPER(i)", "'7' : String"},
        TEvalCase{ekValue, "LENGTH(s)", "5 : Integer"},
        TEvalCase{ekValue, "LENGTH(i)", "error 2121"},
        TEvalCase{ekValue, "POS('is', s)", "3 : Integer"},
        TEvalCase{ekValue, "POSITION('z' IN s)", "0 : Integer"},
        TEvalCase{ekValue, "SUBSTRING(s FROM 2 FOR 3)", "'lis' : String"},
        TEvalCase{ekValue, "SUBSTRING(s, 4)", "'sa' : String"},
        TEvalCase{ekValue, "SUBSTRING(s, 9)", "NULL : String"}));

// The pattern has to cover the whole text, so 'a_c' rejects 'abcd'. A fixed part between two %
// must occur unbroken: 'xxabxcx' has a, b and c in order but not together. Doubling the sign
// changes the match: 'A%%' needs at least one character after the A, where 'A%' needs none. An
// Integer is converted to text for the match, whereas a date is refused.
INSTANTIATE_TEST_SUITE_P(
    Like, Evaluation,
    testing::Values(
        TEvalCase{ekSearch, "s LIKE 'E%'", kTrue},
        TEvalCase{ekSearch, "LOWER(s) LIKE 'E%'", kFalse},  // case-sensitive
        TEvalCase{ekSearch, "s NOT LIKE 'E%'", kFalse},
        TEvalCase{ekSearch, "NULL LIKE '%'", kTrue},  // a NULL side is the empty text
        TEvalCase{ekSearch, "n LIKE 'x'", kFalse},
        TEvalCase{ekSearch, "'' LIKE ''", kTrue},
        TEvalCase{ekSearch, "'A' LIKE 'A%%'", kFalse},
        TEvalCase{ekSearch, "'AB' LIKE 'A%%'", kTrue},
        TEvalCase{ekSearch, "'A' LIKE 'A%'", kTrue},
        TEvalCase{ekSearch, "'abc' LIKE 'a_c'", kTrue},
        TEvalCase{ekSearch, "'ac' LIKE 'a_c'", kFalse},
        TEvalCase{ekSearch, "'abcd' LIKE 'a_c'", kFalse},
        TEvalCase{ekSearch, "'xxabcxx' LIKE '%abc%'", kTrue},
        TEvalCase{ekSearch, "'xxabxcx' LIKE '%abc%'", kFalse},
        TEvalCase{ekSearch, "'50%' LIKE '50%'", kTrue},
        TEvalCase{ekSearch, "'abc' LIKE '%abc%'", kTrue},   // the fixed part at both ends
        TEvalCase{ekSearch, "'ab' LIKE '%abc%'", kFalse},
        TEvalCase{ekSearch, "'' LIKE 'A%'", kFalse},
        TEvalCase{ekSearch, "'x' LIKE '%_%'", kTrue},
        TEvalCase{ekSearch, "'' LIKE '%_%'", kFalse},
        TEvalCase{ekSearch, "'' LIKE '%'", kTrue},
        TEvalCase{ekSearch, "'abc' LIKE '%bc'", kTrue},
        TEvalCase{ekSearch, "'S\xC3O PAULO' LIKE '%\xC3O%'", kTrue},  // a byte outside ASCII
        TEvalCase{ekSearch, "i LIKE '7'", kTrue},  // the number meets the text as text
        TEvalCase{ekSearch, "d LIKE '%'", "error 2114"},
        // Many "%" over a long text answer at once instead of trying every split.
        TEvalCase{ekSearch,
                  "'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' LIKE '%a%a%a%a%a%a%a%a%a%a%b'",
                  kFalse}));

// Used as a value, a sub-query must give exactly one row: none is error 56, two are error 57.
// EXISTS only asks whether there is a row, and IN compares with each of them; i is 7, which is
// neither 1 nor 2.
INSTANTIATE_TEST_SUITE_P(
    SubQueries, Evaluation,
    testing::Values(
        TEvalCase{ekValue, "(SELECT one FROM t) + 1", "2 : Integer"},
        TEvalCase{ekValue, "(SELECT none FROM t)", "error 56"},
        TEvalCase{ekValue, "(SELECT two FROM t)", "error 57"},
        TEvalCase{ekSearch, "EXISTS (SELECT one FROM t)", kTrue},
        TEvalCase{ekSearch, "NOT EXISTS (SELECT none FROM t)", kTrue},
        TEvalCase{ekSearch, "EXISTS (SELECT none FROM t)", kFalse},
        TEvalCase{ekSearch, "2 IN (SELECT two FROM t)", kTrue},
        TEvalCase{ekSearch, "i IN (SELECT two FROM t)", kFalse},
        TEvalCase{ekSearch, "i NOT IN (SELECT two FROM t)", kTrue}));

TEST(EvaluationSources, SubQueriesWithoutADataSetFailAndRetryAfterAFailedOpen) {
  TFakeRows rows = SampleRow();
  TEasyLexer lexer("(SELECT late FROM t)", nullptr);
  auto expression = Parse(lexer, ekValue);
  // AssignAO is not called in this test, so the dataset passed here is the only source for the
  // sub-query, and without it nothing can be opened.
  EXPECT_EQ(NativeErrorOf([&] { expression->GetDataValue(nullptr); }), 55);
  // The text is not registered yet, so opening it throws. The failure must not be remembered as a
  // result, or the next evaluation could not succeed.
  EXPECT_THROW(expression->GetDataValue(&rows), Exception);
  rows.SubQueries["SELECT late FROM t"] = {IntValue(5)};
  EXPECT_EQ(Render(expression->GetDataValue(&rows)), "5 : Integer");
  // The scalar result is kept: the query is not opened again.
  rows.SubQueries["SELECT late FROM t"] = {};
  // The query now has no rows, so opening it again would give error 56 instead of the kept 5.
  EXPECT_EQ(Render(expression->GetDataValue(&rows)), "5 : Integer");
  // The two opens are the failed one and the successful one; neither the call without a dataset
  // nor the one answered from the kept value adds to the count.
  EXPECT_EQ(rows.OpenCount, 2);
}

TEST(EvaluationSources, ColumnsAreBoundByNameAndReadFromTheCurrentRow) {
  TFakeRows rows;
  rows.Columns = {{"a", "x", ftInteger, 4}, {"b", "x", ftInteger, 4}, {"b", "y", ftString, 10}};
  rows.Rows = {{IntValue(1), IntValue(2), TextValue("p")}, {IntValue(3), IntValue(4), TextValue("q")}};
  // Both tables have an x, so the bare name cannot be resolved. It shares its native code with a
  // name that does not exist.
  EXPECT_EQ(Eval("x + 1", ekValue, &rows), "error 2108");  // ambiguous
  EXPECT_EQ(Eval("z", ekValue, &rows), "error 2108");      // unknown
  // Table and column names are matched without regard to letter case: A.x finds a.x and b.X finds
  // b.x. The first row gives 1 * 10 + 2 = 12.
  TEasyLexer lexer("A.x * 10 + b.X", nullptr);
  auto expression = Parse(lexer, ekValue);
  expression->AssignAO(&rows);
  // Without a dataset the column reads from its operator.
  EXPECT_EQ(Render(expression->GetDataValue(nullptr)), "12 : Integer");
  // Moving the row is enough: the binding stays valid without another AssignAO, and the second row
  // gives 3 * 10 + 4 = 34.
  rows.Current = 1;
  EXPECT_EQ(Render(expression->GetDataValue(nullptr)), "34 : Integer");
  // An expression that has parsed nothing refuses to be evaluated, yet its type can still be asked
  // for without a failure.
  TETblExpression empty(nullptr);
  EXPECT_EQ(NativeErrorOf([&] { empty.GetDataValue(&rows); }), 1070);
  EXPECT_EQ(empty.GetDataType(), ftUnknown);
}

struct TTypeCase {
  const char* Text;
  TFieldType Type;
  // Expected size for text results; the cases with other result types expect 0.
  int32_t Size;
};

class ResultTypes : public testing::TestWithParam<TTypeCase> {};

// Type and size are asked for without computing a value, so they describe the tree and can differ
// from the type of an evaluated result: i / 2 reports Float here, while 7 / 2 evaluates to an
// Integer.
TEST_P(ResultTypes, FollowTheOperatorsAndTheArguments) {
  TFakeRows rows = SampleRow();
  TEasyLexer lexer(GetParam().Text, nullptr);
  auto expression = Parse(lexer, ekValue);
  // Column types and sizes come from the bound rows, so the questions below need this call first.
  expression->AssignAO(&rows);
  // Names are compared instead of enum values to make a failure readable; the std::string makes it
  // a comparison of contents, not of pointers.
  EXPECT_EQ(FieldTypeDisplayName(expression->GetDataType()), std::string(FieldTypeDisplayName(GetParam().Type)))
      << GetParam().Text;
  EXPECT_EQ(expression->GetDataSize(), GetParam().Size) << GetParam().Text;
}

// Text sizes follow from the parts. UPPER and MAX keep the 21 of their argument, DD/MM/YYYY needs
// 2 + 1 + 2 + 1 + 4 = 10, and DAYNAME reserves 9 for the longest English name, Wednesday. SUM
// widens an Integer column to a Large Integer, while AVG stays with Integer.
INSTANTIATE_TEST_SUITE_P(
    Nodes, ResultTypes,
    testing::Values(TTypeCase{"s", ftString, 21},
                    TTypeCase{"s || i", ftString, 32},  // 21 + 11 for an Integer
                    TTypeCase{"i + 1.5", ftFloat, 0},
                    TTypeCase{"i / 2", ftFloat, 0},
                    TTypeCase{"i MOD 2", ftLargeint, 0},
                    TTypeCase{"ROUND(1.5)", ftInteger, 0},
                    TTypeCase{"ROUND(1.5, 1)", ftFloat, 0},
                    TTypeCase{"POWER(i, 2)", ftLargeint, 0},
                    TTypeCase{"SUM(i)", ftLargeint, 0},
                    TTypeCase{"AVG(i)", ftInteger, 0},
                    TTypeCase{"MAX(s)", ftString, 21},
                    TTypeCase{"COUNT(*)", ftInteger, 0},
                    TTypeCase{"LENGTH(s)", ftInteger, 0},
                    TTypeCase{"UPPER(s)", ftString, 21},
                    TTypeCase{"CAST(i AS STRING(5))", ftString, 11},
                    TTypeCase{"ISNULL(s, 'abc')", ftString, 21},
                    TTypeCase{"TOSTRING(d, 'DD/MM/YYYY')", ftString, 10},
                    TTypeCase{"DAYNAME(d)", ftString, 9},
                    TTypeCase{"YEAR(d)", ftWord, 0},
                    TTypeCase{"TODATE('1', 'D')", ftDateTime, 0}));

}  // namespace
