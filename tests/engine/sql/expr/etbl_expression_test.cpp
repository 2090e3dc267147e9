// Tests of the expression grammar: the trees built for each construct (as
// TestTree prints them), where the parser stops, and the errors.
#include "engine/sql/expr/etbl_expression.h"

#include <gtest/gtest.h>

#include "engine/sql/command/sql_script_processor.h"
#include "tests/engine/sql/sql_test_support.h"

namespace {

// Picks the entry point that Tree calls, since the two grammars read the same text differently. A
// leading "(" is an ordinary arithmetic group in a value, so "(a + 1) * 2" builds a tree, while in
// a condition it opens a nested condition and "(1 + 1) = 2" fails with 1041.
enum TExprKind { ekValue, ekSearch };

// Parses text as one expression; the whole text must be used.
std::string Tree(const std::string& text, TExprKind kind) {
  // The expression below is given this lexer's address and reads its tokens through it, so the
  // lexer must be declared first. Locals are destroyed in reverse order, which keeps it alive for
  // as long as the expression.
  TEasyLexer lexer(text, nullptr);
  // A command has to be fetched before there are tokens to parse. The marker returned on failure
  // matches no expected tree, so such a case fails with a readable value.
  if (!lexer.GetNextCommand()) return "<no command>";
  TETblExpression expression(&lexer);
  // Neither call returns a result: the tree stays inside the expression and the shared lexer's
  // cursor moves past the tokens used. An exception raised here is not caught, so googletest
  // reports the case as failed.
  if (kind == ekValue) expression.ParseValueExpr();
  else expression.ParseSearchExpression();
  // GetCurrentToken returns true only while a token is left, which makes it the test for unused
  // text. With "a b" the parser takes a, the cursor rests on b, and the function returns "<stopped
  // at b>".
  TToken rest;
  if (lexer.GetCurrentToken(rest)) return "<stopped at " + rest.Text + ">";
  // Reached only when nothing is left over, so a matching tree also proves that the whole text was
  // used.
  return expression.TestTree();
}

// One input with its expected tree. The cases fill it by position, so reordering the fields means
// reordering each initializer. The pointers refer to string literals, which live for the whole
// program and so are still valid when the tests run.
struct TTreeCase {
  TExprKind Kind;
  const char* Text;
  // The exact TestTree output: one node per line, children indented two spaces deeper than their
  // parent, and a newline after each line including the last.
  const char* Tree;
};

// Needs no state of its own; it only ties the parameter type to the test. Both the search and the
// value suites instantiate it, and Kind tells the body which parser to run.
class ExpressionTrees : public testing::TestWithParam<TTreeCase> {};

TEST_P(ExpressionTrees, AreBuiltAsTheGrammarSays) {
  // The left side is a std::string, so the comparison is by content and not by pointer. The input
  // is streamed because googletest names these cases by index and would otherwise print the struct
  // as raw bytes.
  EXPECT_EQ(Tree(GetParam().Text, GetParam().Kind), GetParam().Tree) << GetParam().Text;
}

// Shared by the inputs that must collapse to the same tree: "=" and "==", enclosing parentheses,
// IS TRUE and IS NOT FALSE leave no node of their own. If one of them starts to add a node, its
// case fails against this text.
const char* const kAEq1 = "Comparison doEQ\n  (a)  [field]\n  Const 1 : Integer\n";

// Where NOT stands decides the node. Inside a predicate it selects another operator, as in
// doNOTLIKE or doNOTBETWEEN; before EXISTS it becomes a flag on the sub-query node; before other
// conditions it adds a doNOT parent. BETWEEN takes the first AND that follows it: in "a BETWEEN 1
// AND 2 AND b = 1" the first AND separates the bounds and the second joins the two conditions.
// String constants print unescaped, so 'O''Brien' shows one quote, while sub-query text gets its
// doubled quotes and brackets back and has spaces around inner parentheses.
INSTANTIATE_TEST_SUITE_P(
    SearchConditions, ExpressionTrees,
    testing::Values(
        TTreeCase{ekSearch, "a = 1", kAEq1},
        TTreeCase{ekSearch, "(a == 1)", kAEq1},
        TTreeCase{ekSearch, "t.a <> x.b",
                  "Comparison doNE\n  (t.a)  [field]\n  (x.b)  [field]\n"},
        TTreeCase{ekSearch, "a != NULL", "Comparison doNE\n  (a)  [field]\n  Const NULL : unknown\n"},
        TTreeCase{ekSearch, "NOT a = 1", "Boolean doNOT\n  Comparison doEQ\n    (a)  [field]\n    Const 1 : Integer\n"},
        TTreeCase{ekSearch, "! a = 1", "Boolean doNOT\n  Comparison doEQ\n    (a)  [field]\n    Const 1 : Integer\n"},
        // AND is one flat node; nested ANDs dissolve into the root.
        TTreeCase{ekSearch, "a = 1 AND b = 2 AND (c = 3 AND d = 4)",
                  "Boolean doAND\n"
                  "  Comparison doEQ\n    (a)  [field]\n    Const 1 : Integer\n"
                  "  Comparison doEQ\n    (b)  [field]\n    Const 2 : Integer\n"
                  "  Comparison doEQ\n    (c)  [field]\n    Const 3 : Integer\n"
                  "  Comparison doEQ\n    (d)  [field]\n    Const 4 : Integer\n"},
        TTreeCase{ekSearch, "a = 1 && b = 2",
                  "Boolean doAND\n"
                  "  Comparison doEQ\n    (a)  [field]\n    Const 1 : Integer\n"
                  "  Comparison doEQ\n    (b)  [field]\n    Const 2 : Integer\n"},
        // OR associates to the left.
        TTreeCase{ekSearch, "a = 1 OR b = 2 OR c = 3",
                  "Boolean doOR\n"
                  "  Boolean doOR\n"
                  "    Comparison doEQ\n      (a)  [field]\n      Const 1 : Integer\n"
                  "    Comparison doEQ\n      (b)  [field]\n      Const 2 : Integer\n"
                  "  Comparison doEQ\n    (c)  [field]\n    Const 3 : Integer\n"},
        TTreeCase{ekSearch, "Nome Like 'E%'", "Boolean doLIKE\n  (Nome)  [field]\n  Const 'E%' : String\n"},
        TTreeCase{ekSearch, "CPF like '%O''Brien%'", "Boolean doLIKE\n  (CPF)  [field]\n  Const '%O'Brien%' : String\n"},
        TTreeCase{ekSearch, "a NOT LIKE b", "Boolean doNOTLIKE\n  (a)  [field]\n  (b)  [field]\n"},
        TTreeCase{ekSearch, "t.a IS NULL", "Boolean doISNULL\n  (t.a)  [field]\n"},
        TTreeCase{ekSearch, "a IS NOT NULL", "Boolean doISNOTNULL\n  (a)  [field]\n"},
        TTreeCase{ekSearch, "a NOT BETWEEN 1 AND 2",
                  "Boolean doNOTBETWEEN\n  (a)  [field]\n  Const 1 : Integer\n  Const 2 : Integer\n"},
        TTreeCase{ekSearch, "a BETWEEN 1 AND 2 AND b = 1",
                  "Boolean doAND\n"
                  "  Boolean doBETWEEN\n    (a)  [field]\n    Const 1 : Integer\n    Const 2 : Integer\n"
                  "  Comparison doEQ\n    (b)  [field]\n    Const 1 : Integer\n"},
        // IN lists take items with or without commas.
        TTreeCase{ekSearch, "a IN (1, 2 3)",
                  "Boolean doIN\n  (a)  [field]\n  Const 1 : Integer\n  Const 2 : Integer\n  Const 3 : Integer\n"},
        TTreeCase{ekSearch, "a NOT IN ('x')", "Boolean doNOTIN\n  (a)  [field]\n  Const 'x' : String\n"},
        // Sub-queries keep their text, rebuilt from the tokens.
        TTreeCase{ekSearch, "a NOT IN (SELECT b FROM t WHERE c = 'x''y' AND [d e].f > (1))",
                  "SubQueryIN NOT (SELECT b FROM t WHERE c = 'x''y' AND [d e].f > ( 1 ))\n  (a)  [field]\n"},
        TTreeCase{ekSearch, "NOT EXISTS (SELECT * FROM t)", "SubQueryExists NOT (SELECT * FROM t)\n"},
        TTreeCase{ekSearch, "EXISTS (select x.y from t)", "SubQueryExists (select x.y from t)\n"},
        // A parenthesis that opens a SELECT is a scalar sub-query operand,
        // also at the start of a condition and inside further parentheses;
        // one that holds a condition stays a group.
        TTreeCase{ekSearch, "(SELECT COUNT(*) FROM t) > 0",
                  "Comparison doGT\n  SubQuery (SELECT COUNT ( * ) FROM t)\n  Const 0 : Integer\n"},
        TTreeCase{ekSearch, "(SELECT b FROM t) = a", "Comparison doEQ\n  SubQuery (SELECT b FROM t)\n  (a)  [field]\n"},
        TTreeCase{ekSearch, "a = (SELECT b FROM t)", "Comparison doEQ\n  (a)  [field]\n  SubQuery (SELECT b FROM t)\n"},
        TTreeCase{ekSearch, "((SELECT b FROM t)) > 0",
                  "Comparison doGT\n  SubQuery (SELECT b FROM t)\n  Const 0 : Integer\n"},
        TTreeCase{ekSearch, "((SELECT b FROM t) * 2) <= a",
                  "Comparison doLE\n  Arithmetic doMUL\n    SubQuery (SELECT b FROM t)\n    Const 2 : Integer\n"
                  "  (a)  [field]\n"},
        TTreeCase{ekSearch, "((SELECT b FROM t) > 0)",
                  "Comparison doGT\n  SubQuery (SELECT b FROM t)\n  Const 0 : Integer\n"},
        TTreeCase{ekSearch, "((SELECT b FROM t)) IS NOT NULL", "Boolean doISNOTNULL\n  SubQuery (SELECT b FROM t)\n"},
        TTreeCase{ekSearch, "(SELECT b FROM t) NOT LIKE 'x%'",
                  "Boolean doNOTLIKE\n  SubQuery (SELECT b FROM t)\n  Const 'x%' : String\n"},
        TTreeCase{ekSearch, "NOT (SELECT b FROM t) IN (1, 2)",
                  "Boolean doNOT\n  Boolean doIN\n    SubQuery (SELECT b FROM t)\n    Const 1 : Integer\n"
                  "    Const 2 : Integer\n"},
        TTreeCase{ekSearch, "((SELECT b FROM t) = 1 OR a = 1) AND (c = 1)",
                  "Boolean doAND\n"
                  "  Boolean doOR\n"
                  "    Comparison doEQ\n      SubQuery (SELECT b FROM t)\n      Const 1 : Integer\n"
                  "    Comparison doEQ\n      (a)  [field]\n      Const 1 : Integer\n"
                  "  Comparison doEQ\n    (c)  [field]\n    Const 1 : Integer\n"},
        TTreeCase{ekSearch, "TRUE", "Const TRUE : Logical\n"},
        TTreeCase{ekSearch, "ISNULL(a)", "IsNullFunction doISNULLFUNCTION\n  (a)  [field]\n"},
        // IS TRUE / FALSE / UNKNOWN after a primary.
        TTreeCase{ekSearch, "(a = 1) IS TRUE", kAEq1},
        TTreeCase{ekSearch, "(a = 1) IS NOT FALSE", kAEq1},
        TTreeCase{ekSearch, "(a = 1) IS NOT TRUE",
                  "Boolean doNOT\n  Comparison doEQ\n    (a)  [field]\n    Const 1 : Integer\n"},
        TTreeCase{ekSearch, "(a = 1) IS FALSE",
                  "Boolean doNOT\n  Comparison doEQ\n    (a)  [field]\n    Const 1 : Integer\n"},
        TTreeCase{ekSearch, "(a = 1) IS UNKNOWN",
                  "Boolean doISNULL\n  Comparison doEQ\n    (a)  [field]\n    Const 1 : Integer\n"},
        TTreeCase{ekSearch, "(a = 1) IS NOT UNKNOWN",
                  "Boolean doISNOTNULL\n  Comparison doEQ\n    (a)  [field]\n    Const 1 : Integer\n"}));

// Subtraction has no two-operand node: "a - b" is doADD of a and a one-child doSUB of b, the same
// doSUB that "-5" gives, while unary plus vanishes. Arithmetic nests to the left, so "a / b * c"
// is (a / b) * c, but a chain of || becomes one doCONCAT with all its operands side by side. A
// string literal on either side turns + into doCONCAT. $FFFFFFFFFF is ten hex digits, 2^40 - 1 =
// 1099511627775, which does not fit in 32 bits and therefore prints as Large Integer.
INSTANTIATE_TEST_SUITE_P(
    ValueExpressions, ExpressionTrees,
    testing::Values(
        TTreeCase{ekValue, "a - b", "Arithmetic doADD\n  (a)  [field]\n  Arithmetic doSUB\n    (b)  [field]\n"},
        TTreeCase{ekValue, "2 * 3 + 4",
                  "Arithmetic doADD\n  Arithmetic doMUL\n    Const 2 : Integer\n    Const 3 : Integer\n  Const 4 : Integer\n"},
        TTreeCase{ekValue, "a / b * c",
                  "Arithmetic doMUL\n  Arithmetic doDIV\n    (a)  [field]\n    (b)  [field]\n  (c)  [field]\n"},
        TTreeCase{ekValue, "-5", "Arithmetic doSUB\n  Const 5 : Integer\n"},
        TTreeCase{ekValue, "+5", "Const 5 : Integer\n"},
        TTreeCase{ekValue, "~a", "Arithmetic doBitwiseNOT\n  (a)  [field]\n"},
        TTreeCase{ekValue, "!a", "Boolean doNOT\n  (a)  [field]\n"},
        TTreeCase{ekValue, "a % 2", "Arithmetic doMOD\n  (a)  [field]\n  Const 2 : Integer\n"},
        TTreeCase{ekValue, "a MOD 2", "Arithmetic doMOD\n  (a)  [field]\n  Const 2 : Integer\n"},
        TTreeCase{ekValue, "a & 1 | 2",
                  "Arithmetic doBitwiseOR\n  Arithmetic doBitwiseAND\n    (a)  [field]\n    Const 1 : Integer\n"
                  "  Const 2 : Integer\n"},
        TTreeCase{ekValue, "a << 2", "Arithmetic doSHL\n  (a)  [field]\n  Const 2 : Integer\n"},
        TTreeCase{ekValue, "a SHR 2", "Arithmetic doSHR\n  (a)  [field]\n  Const 2 : Integer\n"},
        TTreeCase{ekValue, "a ^ b", "Arithmetic doXOR\n  (a)  [field]\n  (b)  [field]\n"},
        // Literals.
        TTreeCase{ekValue, "1.5", "Const 1.5 : Float\n"},
        TTreeCase{ekValue, "$FFFFFFFFFF", "Const 1099511627775 : Large Integer\n"},
        TTreeCase{ekValue, "'abc'", "Const 'abc' : String\n"},
        TTreeCase{ekValue, "''", "Const NULL : String\n"},
        TTreeCase{ekValue, "NULL", "Const NULL : Integer\n"},
        TTreeCase{ekValue, "FALSE", "Const FALSE : Logical\n"},
        TTreeCase{ekValue, "[date]", "(date)  [field]\n"},
        TTreeCase{ekValue, "t.[order]", "(t.order)  [field]\n"},
        // Concatenation: || and + between strings; a string literal cannot
        // start a numeric expression.
        TTreeCase{ekValue, "name || 'x'", "StringFunction doCONCAT\n  (name)  [field]\n  Const 'x' : String\n"},
        TTreeCase{ekValue, "name + 'x'", "StringFunction doCONCAT\n  (name)  [field]\n  Const 'x' : String\n"},
        TTreeCase{ekValue, "'x' + 1", "StringFunction doCONCAT\n  Const 'x' : String\n  Const 1 : Integer\n"},
        TTreeCase{ekValue, "a || b || 'c'",
                  "StringFunction doCONCAT\n  (a)  [field]\n  (b)  [field]\n  Const 'c' : String\n"},
        // Parentheses and sub-queries.
        TTreeCase{ekValue, "(a + 1) * 2",
                  "Arithmetic doMUL\n  Arithmetic doADD\n    (a)  [field]\n    Const 1 : Integer\n  Const 2 : Integer\n"},
        TTreeCase{ekValue, "(SELECT MAX(a) FROM t)", "SubQuery (SELECT MAX ( a ) FROM t)\n"},
        // Aggregates.
        TTreeCase{ekValue, "COUNT(*)", "Aggregated doCOUNTALL\n"},
        TTreeCase{ekValue, "count(*)", "Aggregated doCOUNTALL\n"},
        TTreeCase{ekValue, "COUNT DISTINCT (x)", "Aggregated doCOUNT DISTINCT\n  (x)  [field]\n"},
        TTreeCase{ekValue, "COUNT(DISTINCT x)", "Aggregated doCOUNT DISTINCT\n  (x)  [field]\n"},
        TTreeCase{ekValue, "sum(a) + 1",
                  "Arithmetic doADD\n  Aggregated doSUM\n    (a)  [field]\n  Const 1 : Integer\n"},
        // Functions.
        TTreeCase{ekValue, "UPPER(name)", "StringFunction doUPPER\n  (name)  [field]\n"},
        TTreeCase{ekValue, "RTRIM(LOWER(a) || 'x')",
                  "StringFunction doRTRIM\n  StringFunction doCONCAT\n    StringFunction doLOWER\n"
                  "      (a)  [field]\n    Const 'x' : String\n"},
        TTreeCase{ekValue, "SUBSTRING(name FROM 2 FOR 3)",
                  "StringFunction doSUBSTRING\n  (name)  [field]\n  Const 2 : Integer\n  Const 3 : Integer\n"},
        TTreeCase{ekValue, "SUBSTRING(name, 2, 3)",
                  "StringFunction doSUBSTRING\n  (name)  [field]\n  Const 2 : Integer\n  Const 3 : Integer\n"},
        TTreeCase{ekValue, "SUBSTRING(name, 2)", "StringFunction doSUBSTRING\n  (name)  [field]\n  Const 2 : Integer\n"},
        TTreeCase{ekValue, "POSITION('a' IN name)",
                  "StringFunction doPOS\n  Const 'a' : String\n  (name)  [field]\n"},
        TTreeCase{ekValue, "POS('a', name)", "StringFunction doPOS\n  Const 'a' : String\n  (name)  [field]\n"},
        TTreeCase{ekValue, "LENGTH(name) * 2",
                  "Arithmetic doMUL\n  StringFunction doLENGTH\n    (name)  [field]\n  Const 2 : Integer\n"},
        TTreeCase{ekValue, "TOSTRING(d FROM 'DD/MM')", "DateFunction doTOSTRING 'DD/MM'\n  (d)  [field]\n"},
        TTreeCase{ekValue, "TODATE(s, 'YYYY-MM-DD')", "DateFunction doTODATE 'YYYY-MM-DD'\n  (s)  [field]\n"},
        TTreeCase{ekValue, "EXTRACT(YEAR FROM d)", "DateFunction doYEAR\n  (d)  [field]\n"},
        TTreeCase{ekValue, "EXTRACT(MONTHNAME, d)", "DateFunction doMONTHNAME\n  (d)  [field]\n"},
        TTreeCase{ekValue, "DAY(d)", "DateFunction doDAY\n  (d)  [field]\n"},
        TTreeCase{ekValue, "NOW", "DateFunction doSYSDATE\n"},
        TTreeCase{ekValue, "CURRENT_TIMESTAMP", "DateFunction doSYSDATE\n"},
        TTreeCase{ekValue, "CURRENT_DATE", "DateFunction doCURRENT_DATE\n"},
        TTreeCase{ekValue, "ABS(-a)", "Arithmetic doABS\n  Arithmetic doSUB\n    (a)  [field]\n"},
        TTreeCase{ekValue, "CEIL(a)", "Arithmetic doCEILING\n  (a)  [field]\n"},
        TTreeCase{ekValue, "POW(a, 2)", "Arithmetic doPOWER\n  (a)  [field]\n  Const 2 : Integer\n"},
        TTreeCase{ekValue, "MOD(7, 2)", "Arithmetic doMOD\n  Const 7 : Integer\n  Const 2 : Integer\n"},
        TTreeCase{ekValue, "ROUND(a)", "Arithmetic doROUND\n  (a)  [field]\n"},
        TTreeCase{ekValue, "TRUNC(a, 2)", "Arithmetic doTRUNCATE\n  (a)  [field]\n  Const 2 : Integer\n"},
        TTreeCase{ekValue, "RAND", "Arithmetic doRANDOM\n"},
        TTreeCase{ekValue, "RANDOM(10)", "Arithmetic doRANDOM\n  Const 10 : Integer\n"},
        TTreeCase{ekValue, "CAST(x AS VARCHAR)", "Cast doCAST String\n  (x)  [field]\n"},
        TTreeCase{ekValue, "CAST(NULL, INTEGER)", "Cast doCAST Integer\n  Const NULL : unknown\n"},
        TTreeCase{ekValue, "CAST(x AS CHAR(10))", "Cast doCAST String\n  (x)  [field]\n"},
        TTreeCase{ekValue, "ISNULL(a, 0) + 1",
                  "Arithmetic doADD\n  IsNullFunction doISNULLFUNCTION\n    (a)  [field]\n    Const 0 : Integer\n"
                  "  Const 1 : Integer\n"},
        TTreeCase{ekValue, "LASTAUTOINC(MEMORY t PASSWORD 'p')", "System LASTAUTOINC MEMORY t PASSWORD 'p'\n"},
        TTreeCase{ekValue, "LASTAUTOINC()", "System LASTAUTOINC\n"}));

// Input that the value parser leaves partly or wholly unread without raising. There is no Kind
// field because these cases all run as value expressions.
struct TStopCase {
  const char* Text;
  const char* StopsAt;  // the first token the value expression leaves
};

// Kept apart from ExpressionTrees because the expectation is a token, not a tree, though both go
// through Tree.
class ExpressionStops : public testing::TestWithParam<TStopCase> {};

TEST_P(ExpressionStops, LeaveTheCursorOnTheFirstUnusedToken) {
  // Rebuilds the marker that Tree returns, so the two spellings must change together. For "1 FROM
  // t" the expected value is "<stopped at FROM>".
  EXPECT_EQ(Tree(GetParam().Text, ekValue), std::string("<stopped at ") + GetParam().StopsAt + ">");
}

// Stopping without an error lets the caller decide what may follow, such as FROM after a select
// item. In the last two cases the cursor is still on the first token, so a caller has to notice
// that nothing was read: "SELECT date FROM t" ends in error 1090. In brackets, [date] is an
// ordinary field.
INSTANTIATE_TEST_SUITE_P(Cases, ExpressionStops,
                         testing::Values(TStopCase{"NOW()", "("},  // NOW takes no parentheses
                                         TStopCase{"a b", "b"},
                                         TStopCase{"1 FROM t", "FROM"},
                                         TStopCase{", a", ","},   // nothing parsed, nothing raised
                                         TStopCase{"date", "date"}));

// Runs the root queries on a plain field, an expression holding an aggregate and an expression of
// constants, with a negative check for each so that a query that answers true to everything fails.
TEST(ExpressionQueries, AnswerAboutTheRoot) {
  // One lexer serves three commands separated by semicolons. Each GetNextCommand moves on to the
  // next one, so each expression is parsed before the following call.
  TEasyLexer lexer("t.a; sum(b) + 1; 1 + 2", nullptr);
  // ASSERT and not EXPECT, because without a command the parse and the checks after it would mean
  // nothing.
  ASSERT_TRUE(lexer.GetNextCommand());
  TETblExpression field(&lexer);
  field.ParseValueExpr();
  std::string table, name;
  // Fills both arguments by reference: "t.a" yields table "t" and name "a". Joining them with a
  // dot lets one comparison check both parts.
  field.GetFieldInfo(table, name);
  EXPECT_TRUE(field.IsField());
  EXPECT_EQ(table + "." + name, "t.a");
  EXPECT_FALSE(field.isConstant());
  ASSERT_TRUE(lexer.GetNextCommand());
  TETblExpression aggregate(&lexer);
  aggregate.ParseValueExpr();
  // The root of "sum(b) + 1" is the addition and the aggregate is its child, so this holds only if
  // the query looks below the root.
  EXPECT_TRUE(aggregate.IsAggregated());
  EXPECT_FALSE(aggregate.IsField());
  ASSERT_TRUE(lexer.GetNextCommand());
  TETblExpression constant(&lexer);
  constant.ParseValueExpr();
  // The parser does not fold constants: "1 + 2" stays an addition over two Const nodes. The answer
  // therefore has to come from the operands, not from the root being a literal.
  EXPECT_TRUE(constant.isConstant());
  EXPECT_FALSE(constant.IsAggregated());
  // Parse raises here even though the same expression has just been parsed without trouble; the
  // trees in these tests come from ParseValueExpr and ParseSearchExpression. The call stands last,
  // so nothing uses the object after the throw.
  EXPECT_THROW(constant.Parse(), Exception);
}

// Each of the three comparisons stands for one outcome: X names a plain column's alias and is
// replaced, y names the alias of an expression and stays, and z matches no alias and stays.
TEST(ExpressionPseudonyms, ReplaceAliasesOfPlainColumnsOnly) {
  // X is upper case here and lower case in the list, which is what exercises the comparison
  // without case.
  TEasyLexer lexer("X = 1 AND y = 2 AND z = 3", nullptr);
  ASSERT_TRUE(lexer.GetNextCommand());
  TETblExpression condition(&lexer);
  condition.ParseSearchExpression();
  // Sized up front, so the members not assigned below keep the item type's defaults; list[0]
  // relies on this for IsExpression.
  std::vector<TETblSelectListItem> list(3);
  list[0].TableName = "t";
  // Table and field are both carried over, so the unqualified X becomes t.Nome in the tree.
  list[0].FieldName = "Nome";
  list[0].Pseudonym = "x";  // compared without case
  // This flag alone sets the item apart from a replaceable one. An expression has no table and
  // field to put in place of the alias, so y must survive.
  list[1].IsExpression = true;
  list[1].Pseudonym = "y";
  // An item with a field but no pseudonym must not match anything; z would show up as w if it did.
  list[2].FieldName = "w";
  condition.ReplacePseudonyms(list);
  // The replaced field sits two levels below the root, so the replacement has to walk down the
  // tree. The constants and the flat doAND are expected unchanged.
  EXPECT_EQ(condition.TestTree(),
            "Boolean doAND\n"
            "  Comparison doEQ\n    (t.Nome)  [field]\n    Const 1 : Integer\n"
            "  Comparison doEQ\n    (y)  [field]\n    Const 2 : Integer\n"
            "  Comparison doEQ\n    (z)  [field]\n    Const 3 : Integer\n");
}

// A deep copy has to pass two checks: it prints the same as the original, and it shares no child
// node with it. Either one alone would let a faulty Clone through.
TEST(ExpressionNodes, CopyDeeply) {
  // Mixes a sub-query, plain fields and a string constant under one OR, so Clone has to reproduce
  // several kinds of node, including the stored sub-query text.
  TEasyLexer lexer("a IN (SELECT b FROM t) OR c LIKE 'x'", nullptr);
  ASSERT_TRUE(lexer.GetNextCommand());
  TETblExpression condition(&lexer);
  condition.ParseSearchExpression();
  // Builds the expression around a finished root instead of a lexer, so no parsing takes place for
  // the copy.
  TETblExpression copy(condition.RootNode()->Clone());
  EXPECT_EQ(copy.TestTree(), condition.TestTree());
  // Compares addresses. A copy that merely pointed at the original's children would print the same
  // tree and pass the line above, but fail here. Child 0 is the IN sub-query node, and at() throws
  // rather than reading out of bounds should the root have no children.
  EXPECT_NE(copy.RootNode()->Children.at(0).get(), condition.RootNode()->Children.at(0).get());
}

// Holds a complete statement, not a bare expression, because some of these errors are raised by
// the code around the expression once the parser has stopped.
struct TErrorCase {
  const char* Sql;
  // The plain number. In message text the same code is padded to five digits, so 2115 appears as
  // 02115.
  int32_t NativeError;
};

// Separate from ExpressionMessages so that a change of wording breaks only the few message cases
// and not this long table of codes.
class ExpressionErrors : public testing::TestWithParam<TErrorCase> {};

TEST_P(ExpressionErrors, RaiseTheirNativeCode) {
  // Used only to explain a failure here; the exact wording is checked by ExpressionMessages.
  std::string message;
  // Constructing the temporary processor is enough to parse the script, so the error comes out of
  // the constructor. The lambda needs no capture because GetParam is static. EXPECT_EQ evaluates
  // its arguments before the streamed text, so message is already filled when it is printed.
  EXPECT_EQ(NativeErrorOf([] { TSQLScriptProcessor(GetParam().Sql, nullptr); }, &message), GetParam().NativeError)
      << GetParam().Sql << "\n" << message;
}

// A function usually has separate codes for a missing "(", a missing argument and a surplus token:
// UPPER gives 2094, 2096 and 2095, so the numbers do not follow one fixed order. Some codes are
// shared: 2144 is a format that is not a string literal in both TOSTRING and TODATE, and 2111 is
// an unclosed group in conditions and values alike. A trailing comma matters too: ROUND(a) is
// valid but ROUND(1,) raises 83, and MOD(1) gives 81 where MOD(1,) gives 82. RAND may stand bare,
// but RANDOM() with empty parentheses raises 79.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionErrors,
    testing::Values(
        // Search conditions.
        TErrorCase{"SELECT * FROM t WHERE", 1039},
        TErrorCase{"SELECT * FROM t WHERE a = 1 OR", 1037},
        TErrorCase{"SELECT * FROM t WHERE a = 1 AND", 1038},
        TErrorCase{"SELECT * FROM t WHERE NOT", 1040},
        TErrorCase{"SELECT * FROM t WHERE a", 1041},
        TErrorCase{"SELECT * FROM t WHERE (1 + 1) = 2", 1041},  // "(" starts a condition here
        TErrorCase{"SELECT * FROM t WHERE (a = 1) IS 5", 1042},
        TErrorCase{"SELECT * FROM t WHERE (a = 1) IS NOT 5", 1043},
        TErrorCase{"SELECT * FROM t WHERE (a = 1) IS NULL", 1044},
        TErrorCase{"SELECT * FROM t WHERE (a = 1 b)", 2111},
        // A sub-query alone is no condition.
        TErrorCase{"SELECT * FROM t WHERE (SELECT b FROM u)", 1041},
        TErrorCase{"SELECT * FROM t WHERE ((SELECT b FROM u)) AND a = 1", 1041},
        // Value expressions and functions.
        TErrorCase{"SELECT date FROM t", 1090},
        TErrorCase{"SELECT 12a FROM t", 44},
        TErrorCase{"SELECT (1 2) FROM t", 2111},
        TErrorCase{"SELECT UPPER x FROM t", 2094},
        TErrorCase{"SELECT UPPER(a b) FROM t", 2095},
        TErrorCase{"SELECT UPPER() FROM t", 2096},
        TErrorCase{"SELECT SUBSTRING a FROM t", 2126},
        TErrorCase{"SELECT SUBSTRING(FROM 2) FROM t", 2127},
        TErrorCase{"SELECT SUBSTRING(a 2) FROM t", 2128},
        TErrorCase{"SELECT SUBSTRING(a, 'x') FROM t", 2129},
        TErrorCase{"SELECT SUBSTRING(a FROM 2 3) FROM t", 2130},
        TErrorCase{"SELECT TOSTRING a FROM t", 2147},
        TErrorCase{"SELECT TOSTRING(,'x') FROM t", 2148},
        TErrorCase{"SELECT TOSTRING(a 'x') FROM t", 2149},
        TErrorCase{"SELECT TOSTRING(a, b) FROM t", 2144},
        TErrorCase{"SELECT TOSTRING(a, 'x' b) FROM t", 2131},
        TErrorCase{"SELECT POS a FROM t", 2132},
        TErrorCase{"SELECT POS(, a) FROM t", 2134},
        TErrorCase{"SELECT POSITION('a', b) FROM t", 2135},
        TErrorCase{"SELECT POS('a',) FROM t", 2136},
        TErrorCase{"SELECT POS('a', b c) FROM t", 2133},
        TErrorCase{"SELECT LENGTH a FROM t", 2137},
        TErrorCase{"SELECT LENGTH() FROM t", 2138},
        TErrorCase{"SELECT LENGTH(a b) FROM t", 2139},
        TErrorCase{"SELECT TODATE a FROM t", 2142},
        TErrorCase{"SELECT TODATE() FROM t", 2141},
        TErrorCase{"SELECT TODATE(a) FROM t", 2143},
        TErrorCase{"SELECT TODATE(a, b) FROM t", 2144},
        TErrorCase{"SELECT TODATE(a, 'x' b) FROM t", 2145},
        TErrorCase{"SELECT EXTRACT YEAR FROM t", 74},
        TErrorCase{"SELECT EXTRACT(YEAR a) FROM t", 75},
        TErrorCase{"SELECT YEAR a FROM t", 71},
        TErrorCase{"SELECT YEAR() FROM t", 73},
        TErrorCase{"SELECT YEAR(a b) FROM t", 72},
        TErrorCase{"SELECT ABS a FROM t", 78},
        TErrorCase{"SELECT ABS() FROM t", 79},
        TErrorCase{"SELECT ABS(1 2) FROM t", 80},
        TErrorCase{"SELECT MOD(1) FROM t", 81},
        TErrorCase{"SELECT MOD(1,) FROM t", 82},
        TErrorCase{"SELECT ROUND(1,) FROM t", 83},
        TErrorCase{"SELECT RANDOM() FROM t", 79},
        TErrorCase{"SELECT COUNT(* 1) FROM t", 2103},
        TErrorCase{"SELECT SUM a FROM t", 2104},
        TErrorCase{"SELECT SUM() FROM t", 2105},
        TErrorCase{"SELECT SUM(a b) FROM t", 2106},
        TErrorCase{"SELECT CAST(x AS MEMO) FROM t", 2115},
        TErrorCase{"SELECT CAST(x AS FOO) FROM t", 2115},
        TErrorCase{"SELECT CAST(x AS INTEGER y) FROM t", 2116},
        TErrorCase{"SELECT ISNULL a FROM t", 69},
        TErrorCase{"SELECT ISNULL() FROM t", 66},
        TErrorCase{"SELECT ISNULL(a b) FROM t", 67},
        TErrorCase{"SELECT LASTAUTOINC a FROM t", 2155},
        TErrorCase{"SELECT LASTAUTOINC(MEMORY 5) FROM t", 2152},
        TErrorCase{"SELECT LASTAUTOINC(t PASSWORD 5) FROM t", 2153},
        TErrorCase{"SELECT LASTAUTOINC(t u) FROM t", 2154}));

// Pairs a statement with its full message, including position and code, so one comparison covers
// all three.
struct TMessageCase {
  const char* Sql;
  const char* Message;
};

class ExpressionMessages : public testing::TestWithParam<TMessageCase> {};

TEST_P(ExpressionMessages, NameTheFunctionAndTheToken) {
  std::string message;
  // The returned code is ignored because the message already ends with it.
  NativeErrorOf([] { TSQLScriptProcessor(GetParam().Sql, nullptr); }, &message);
  // Compares the whole string, so a change in punctuation, position or zero padding fails as well.
  EXPECT_EQ(message, GetParam().Message);
}

// Columns count from 1 and point at the offending token: in "SELECT UPPER() FROM t" the name fills
// columns 8 to 12, "(" is 13 and ")" is 14. When the text runs out, the token is printed as '' and
// the column is that of the last token read, so the case ending in OR reports 29, where OR begins.
// The function name can differ in case from the input, as TODATE is reported as 'ToDate'. An
// unrecognized type name such as FOO is reported as 'unknown'.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionMessages,
    testing::Values(
        TMessageCase{"SELECT CAST(x AS MEMO) FROM t",
                     "Cannot convert an expression to specified type: 'Memo' - Native error: 02115"},
        TMessageCase{"SELECT CAST(x AS FOO) FROM t",
                     "Cannot convert an expression to specified type: 'unknown' - Native error: 02115"},
        TMessageCase{"SELECT UPPER() FROM t",
                     "String argument expected for function 'UPPER', but ')' found at line 1, column 14 - Native "
                     "error: 02096"},
        TMessageCase{"SELECT SUM() FROM t",
                     "Argument expected for function 'SUM' at line 1, column 12 - Native error: 02105"},
        TMessageCase{"SELECT TODATE() FROM t",
                     "Argument expected for function 'ToDate' at line 1, column 15 - Native error: 02141"},
        TMessageCase{"SELECT * FROM t WHERE (a = 1) IS NULL",
                     "Token 'TRUE, FALSE or UNKNOWN' expected, but 'NULL' found at line 1, column 34 - Native error: "
                     "01044"},
        TMessageCase{"SELECT * FROM t WHERE a = 1 OR",
                     "Boolean expression expected, but '' found at line 1, column 29 - Native error: 01037"},
        TMessageCase{"SELECT * FROM t WHERE", "Unexpected end of SQL command found at line 1 - Native error: 01039"}));

}  // namespace
