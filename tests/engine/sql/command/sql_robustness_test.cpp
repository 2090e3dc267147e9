// Robustness of the SQL front end against hostile text: thousands of
// mutated statements, deep nesting and very long flat input. Any outcome but
// a parse or a clear engine error (a crash, a hang, a malformed message)
// fails.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/lexer/easy_parser.h"
#include "engine/sql/command/sql_command_dump.h"
#include "engine/sql/command/sql_script_processor.h"
#include "platform/sys/exception.h"
#include "tests/engine/sql/sql_test_support.h"

namespace {

const char* const kCorpus[] = {
    "select * from SOLVARIS",
    "Select * from Solvaris Where Nome Like 'E%'",
    "Select * from Solvaris Where Cidade Like '%O''BRIEN%'",
    "SELECT DISTINCT TOP 10, 5 a AS x, t.b y, [c d] \"z\", t.*, a + 1 AS s INTO MEMORY db.res FROM db1.t AS t1 "
    "PASSWORD 'pw', MEMORY u WHERE x = 1 GROUP BY a, t.b HAVING COUNT(*) > 1 ORDER BY a DESC, t.b",
    "SELECT * FROM a NATURAL LEFT OUTER JOIN b USING (k) CROSS JOIN c INNER JOIN (d JOIN e ON d.x = e.x) ON a.k = d.k",
    "SELECT a FROM t UNION ALL SELECT a FROM u INTERSECT SELECT a FROM v EXCEPT CORRESPONDING BY (a) (SELECT a FROM w)",
    "SELECT a - b, 2 * 3 + 4, name || 'x', 'x' + 1, (SELECT MAX(a) FROM t), SUBSTRING(n FROM 2 FOR 3), "
    "CAST(x AS VARCHAR) FROM t WHERE a NOT IN (SELECT [x].y FROM t WHERE c = 'x''y') OR NOT EXISTS (SELECT * FROM q)",
    "SELECT UPPER(a), LOWER(b), TRIM(c), POS('a', b), POSITION('a' IN b), LENGTH(c) * 2, TOSTRING(d, 'DD/MM/YYYY'), "
    "TODATE(s, 'YYYY-MM-DD'), EXTRACT(YEAR FROM d), MONTH(d), NOW, CURRENT_DATE FROM t",
    "SELECT ABS(-a), CEIL(a), FLOOR(a), SIGN(a), MOD(a, 2), POWER(a, 2), ROUND(a, 1), TRUNC(a), HEX(a), RAND, "
    "RANDOM(5), a MOD 3, a & 1 | 2, ~a, a << 1, a SHR 1, a ^ b, ISNULL(a, 0), LASTAUTOINC(MEMORY t) FROM t",
    "SELECT * FROM t WHERE a = 1 AND (b = 2 OR c <> 3) AND d BETWEEN 1 AND 5 AND e IS NOT NULL AND f IN (1, 2, 3) "
    "AND (g = 1) IS NOT TRUE AND h NOT LIKE 'x%' && i != 4",
    "SELECT COUNT(*), COUNT(DISTINCT a), SUM(b), AVG(c), MIN(d), MAX(e) FROM t GROUP BY f HAVING SUM(b) > 10",
    "SELECT a FROM t WHERE a = :p AND b = :s",
    "INSERT INTO MEMORY t PASSWORD 'p' (a, [b c], date) VALUES (1, 'x', NULL)",
    "INSERT INTO t (a) SELECT b FROM u WHERE c > 1",
    "UPDATE MEMORY t PASSWORD 'p' SET a = 1, [order] = b + 1 WHERE c = 2",
    "DELETE FROM t WHERE a = 1; DELETE FROM u",
    "CREATE TABLE MEMORY t (id AUTOINC, name STRING(20) DEFAULT 'x' NOT NULL, price CURRENCY NULL, flag BOOLEAN, "
    "PASSWORD 'pw', BLOBCOMPRESSIONLEVEL FASTEST, BLOBBLOCKSIZE 1024, LASTAUTOINC 7, PRIMARY KEY (id), NOAUTOINDEXES)",
    "ALTER TABLE t MODIFY (a STRING(5) NULL, b NOT NULL, NEW PASSWORD 'n')",
    "DROP TABLE MEMORY t; CREATE UNIQUE INDEX ix ON t (a DESC NOCASE, b, PASSWORD 'p'); DROP INDEX t.ix",
    "select $1E, 0x1F, 1e5, .5, 1.5 from t -- comment\n/* block */ where a <= b >= c == d",
};

// Pieces a mutation inserts: the characters and words the lexer and the
// grammar treat specially.
const char* const kPieces[] = {
    "(", ")", "'", "\"", "[", "]", ";", "--", "/*", "*/", ",", ".", "*", "$", "0x", "1e", "9", ":p", ":q", "||",
    "!", "~", "<>", "=", " ", "\n", "\xe9", "SELECT ", " FROM ", " WHERE ", " NOT ", " AND ", " OR ", " IN (",
    "CAST(", " AS ", "NULL", "EXISTS (SELECT a FROM t)", "UNION ", "JOIN ", "ON ", "COUNT(*)", "IS ", "TRUE",
    "SUBSTRING(", "EXTRACT(", "LASTAUTOINC(", "CREATE TABLE ", "INSERT INTO ", "VALUES (", "PASSWORD ",
};

std::string Mutate(std::string text, std::mt19937& random) {
  auto pick = [&random](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound)(random); };
  const size_t mutations = 1 + pick(3);
  for (size_t m = 0; m < mutations; ++m) {
    const size_t at = pick(text.size());
    switch (pick(3)) {
      case 0:
        text.erase(at, 1 + pick(7));
        break;
      case 1:
        text.insert(at, kPieces[pick(std::size(kPieces) - 1)]);
        break;
      case 2:
        text.insert(at, text.substr(pick(text.size()), 1 + pick(15)));
        break;
      default:
        if (at < text.size()) text[at] = static_cast<char>(pick(255));
        break;
    }
  }
  return text;
}

// Parses text and fails the test unless it parses or raises a clear error.
void ExpectParsesOrFailsCleanly(const std::string& text) {
  TParams params;
  params.Add("p", ftInteger, int64_t{5});
  params.Add("s", ftString, std::string("x'y"));
  try {
    TSQLScriptProcessor processor(text, &params);
    for (int i = 0; i < processor.QueryCount(); ++i) EXPECT_FALSE(DumpCommand(processor.Query(i)).empty());
  } catch (const ETblException& e) {
    EXPECT_NE(e.Message().find(" - Native error: "), std::string::npos) << text;
  } catch (const EConvertError& e) {
    ADD_FAILURE() << "malformed message (" << e.Message() << ") for: " << text;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected " << e.what() << " for: " << text;
  }
}

TEST(SqlRobustness, MutatedStatementsParseOrFailCleanly) {
  std::mt19937 random(20261216);
  for (const char* statement : kCorpus) ExpectParsesOrFailsCleanly(statement);
  for (int i = 0; i < 20000; ++i) {
    const char* statement = kCorpus[i % std::size(kCorpus)];
    ExpectParsesOrFailsCleanly(Mutate(statement, random));
    if (HasFailure()) return;  // one report is enough
  }
}

std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// n sub-queries, each inside the IN predicate of the one before.
std::string NestedInSubQueries(int n) {
  return "SELECT * FROM t WHERE " + Repeat("a IN (SELECT a FROM t WHERE ", n) + "a = 1" + Repeat(")", n);
}

// n levels of a parenthesised condition holding an IN sub-query.
std::string MixedNesting(int n) {
  return "SELECT * FROM t WHERE " + Repeat("(a = 1 OR a IN (SELECT a FROM t WHERE ", n) + "a = 1" +
         Repeat("))", n);
}

struct TNestingCase {
  const char* Name;
  std::function<std::string(int)> Build;
};

// The native code a script raises while parsing (0: it parses); message
// receives the text.
int32_t ParseError(const std::string& sql, std::string* message = nullptr) {
  return NativeErrorOf([&sql] { TSQLScriptProcessor(sql, nullptr); }, message);
}

class SqlNesting : public testing::TestWithParam<TNestingCase> {};

// A nesting well inside the limit parses; a deep one is refused with a
// clear message instead of exhausting the stack.
TEST_P(SqlNesting, IsBoundedByTheLimit) {
  EXPECT_EQ(ParseError(GetParam().Build(50)), 0);
  std::string message;
  EXPECT_EQ(ParseError(GetParam().Build(20000), &message), 1095);
  EXPECT_EQ(message.rfind("SQL text nested too deeply (more than " + std::to_string(kMaxSqlNestingDepth) +
                              " levels) at line 1, column ",
                          0),
            0u)
      << message;
  EXPECT_NE(message.find(" - Native error: 01095"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SqlNesting,
    testing::Values(
        TNestingCase{"ValueParentheses",
                     [](int n) { return "SELECT " + Repeat("(", n) + "1" + Repeat(")", n) + " FROM t"; }},
        TNestingCase{"ConditionParentheses",
                     [](int n) { return "SELECT * FROM t WHERE " + Repeat("(", n) + "a = 1" + Repeat(")", n); }},
        TNestingCase{"InListParentheses",
                     [](int n) { return "SELECT * FROM t WHERE a IN (" + Repeat("(", n) + "1" + Repeat(")", n) + ")"; }},
        TNestingCase{"FunctionCalls",
                     [](int n) { return "SELECT " + Repeat("UPPER(", n) + "a" + Repeat(")", n) + " FROM t"; }},
        TNestingCase{"Aggregates", [](int n) { return "SELECT " + Repeat("SUM(", n) + "a" + Repeat(")", n) + " FROM t"; }},
        TNestingCase{"OrChain", [](int n) { return "SELECT * FROM t WHERE a = 1" + Repeat(" OR a = 1", n); }},
        TNestingCase{"ProductChain", [](int n) { return "SELECT 1" + Repeat(" * 1", n) + " FROM t"; }},
        TNestingCase{"QueryParentheses",
                     [](int n) { return Repeat("(", n) + "SELECT a FROM t" + Repeat(")", n); }},
        TNestingCase{"UnionChain", [](int n) { return "SELECT a FROM t" + Repeat(" UNION SELECT a FROM t", n); }},
        TNestingCase{"JoinChain", [](int n) { return "SELECT * FROM t" + Repeat(" JOIN t ON a = b", n); }},
        TNestingCase{"TableParentheses",
                     [](int n) { return "SELECT * FROM " + Repeat("(", n) + "t" + Repeat(")", n); }},
        // Each sub-query is parsed by a parser of its own when it runs; the
        // statement that holds them is bounded all the same.
        TNestingCase{"InSubQueries", [](int n) { return NestedInSubQueries(n); }},
        TNestingCase{"ExistsSubQueries",
                     [](int n) {
                       return "SELECT * FROM t WHERE " + Repeat("EXISTS (SELECT * FROM t WHERE ", n) + "a = 1" +
                              Repeat(")", n);
                     }},
        TNestingCase{"ScalarSubQueries",
                     [](int n) { return "SELECT " + Repeat("(SELECT ", n) + "1" + Repeat(" FROM t)", n) + " FROM t"; }},
        TNestingCase{"SubQueriesInParentheses", [](int n) { return MixedNesting(n); }}),
    [](const testing::TestParamInfo<TNestingCase>& info) { return info.param.Name; });

// Every nested sub-query costs one level of the statement's bound, and so does
// every parenthesis inside one: a nesting just below the bound parses, one
// past it is refused.
TEST(SqlNesting, SubQueriesNestUpToTheBound) {
  const struct {
    const char* Name;
    std::function<std::string(int)> Build;
    int LevelsPerStep;
  } shapes[] = {{"IN sub-queries", NestedInSubQueries, 1}, {"parentheses and sub-queries", MixedNesting, 2}};
  for (const auto& shape : shapes) {
    // The deepest nesting that parses: nothing parses beyond the bound.
    int deepest = 0, refused = kMaxSqlNestingDepth + 1;
    while (refused - deepest > 1) {
      const int middle = (deepest + refused) / 2;
      (ParseError(shape.Build(middle)) == 0 ? deepest : refused) = middle;
    }
    EXPECT_EQ(ParseError(shape.Build(deepest + 1)), 1095) << shape.Name;
    // What the statement spends around its first sub-query is a handful of
    // levels; all the rest is left to the nesting.
    EXPECT_GE(deepest * shape.LevelsPerStep, kMaxSqlNestingDepth - 16) << shape.Name;
    EXPECT_LE(deepest * shape.LevelsPerStep, kMaxSqlNestingDepth) << shape.Name;
  }
  EXPECT_EQ(ParseError(NestedInSubQueries(300)), 1095);
  // The levels open around a sub-query count against the nesting inside it.
  auto parenthesesInSubQuery = [](int outside, int inside) {
    return "SELECT * FROM t WHERE " + Repeat("(", outside) + "a IN (SELECT a FROM t WHERE " + Repeat("(", inside) +
           "a = 1" + Repeat(")", inside + 1 + outside);
  };
  EXPECT_EQ(ParseError(parenthesesInSubQuery(0, 200)), 0);
  EXPECT_EQ(ParseError(parenthesesInSubQuery(60, 0)), 0);
  EXPECT_EQ(ParseError(parenthesesInSubQuery(60, 200)), 1095);
}

TEST(SqlNesting, FlatListsHaveNoDepthLimit) {
  EXPECT_NO_THROW(TSQLScriptProcessor("SELECT * FROM t WHERE a = 1" + Repeat(" AND a = 1", 20000), nullptr));
  EXPECT_NO_THROW(TSQLScriptProcessor("SELECT 1" + Repeat(" + 1", 20000) + " FROM t", nullptr));
  EXPECT_NO_THROW(TSQLScriptProcessor("SELECT 'a'" + Repeat(" || 'a'", 20000) + " FROM t", nullptr));
  EXPECT_NO_THROW(TSQLScriptProcessor("SELECT * FROM t WHERE a IN (1" + Repeat(", 1", 20000) + ")", nullptr));
  EXPECT_NO_THROW(TSQLScriptProcessor(Repeat("SELECT a FROM t;", 5000), nullptr));
}

// Each level is first read as a number, then again as a string: without
// remembering what was parsed this takes 2^levels steps.
TEST(SqlNesting, BacktrackingOverNestedLevelsStaysFast) {
  std::string value = "'a'";
  for (int i = 0; i < 60; ++i) value = "(" + value + " || 'b')";
  TSQLScriptProcessor processor("SELECT " + value + " FROM t", nullptr);
  EXPECT_EQ(processor.QueryCount(), 1);
}

}  // namespace
