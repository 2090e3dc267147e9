// edb sql: a query's rows as an aligned table or as CSV in export's formats,
// the SQL from standard input, the database file's password, and refusals
// and errors.
#include <gtest/gtest.h>

#include "tests/tools/edb/edb_runner.h"

namespace {

class EdbSqlTest : public EdbTest {
protected:
  void SetUp() override { ASSERT_EQ(Edb("sample db.edb --customers 40").Status, 0); }
};

TEST_F(EdbSqlTest, RowsComeAsATableWithTheirCount) {
  const TRun run = Edb("sql db.edb \"select count(*) as N, count(CPF) as C from SOLVARIS where CPF like '%'\"");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "N  | C\n---+---\n40 | 40\n(1 rows)\n");
  const TRun none = Edb("sql db.edb \"select NOME, UF from SOLVARIS where UF = 'XX'\"");
  EXPECT_EQ(none.Out, "NOME | UF\n-----+---\n(0 rows)\n");
}

TEST_F(EdbSqlTest, CsvIsExportsFormat) {
  const TRun exported = Edb("export db.edb SOLVARIS");
  const TRun queried = Edb("sql --csv db.edb \"select * from SOLVARIS\"");
  ASSERT_EQ(queried.Status, 0) << queried.Err;
  EXPECT_EQ(queried.Out, exported.Out);
  // A materialized result writes its values the same way.
  const TRun grouped = Edb("sql db.edb --csv \"select UF, count(*) as N from SOLVARIS where UF = 'SP' group by UF\"");
  EXPECT_EQ(grouped.Out.substr(0, 6), "UF,N\r\n");
}

TEST_F(EdbSqlTest, TheTextComesFromStandardInputWhenNotGiven) {
  const std::string command = "cd '" + FDir.Path().string() + "' && echo \"select count(*) from SOLVARIS\" | " +
                              EDB_PROGRAM + " sql db.edb --csv";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_NE(out.find("\r\n40\r\n"), std::string::npos) << out;
}

TEST_F(EdbSqlTest, ChangesAreRefusedAndErrorsShowTheEnginesMessage) {
  const struct {
    const char* Sql;
    const char* Message;
  } cases[] = {
      {"delete from SOLVARIS", "refused"},
      {"insert into SOLVARIS (NOME) values ('x')", "refused"},
      {"select NOPE from SOLVARIS", "Field 'NOPE' not found - Native error: 00033"},
      {"select * from SOLVARIS where NOPE = 1", "Native error: 01069"},
      {"", "Blank SQL command - Native error: 01001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TRun run = Edb(std::string("sql db.edb \"") + c.Sql + "\"");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
  }
  EXPECT_EQ(Edb("\"select count(*) from SOLVARIS\"").Status, 2);
  EXPECT_EQ(Edb("sql db.edb a b").Status, 2);
}

TEST_F(EdbSqlTest, AnEncryptedFileTakesThePasswordAsTheOtherCommandsDo) {
  ASSERT_EQ(Edb("sample secret.edb --customers 3", "pw").Status, 0);
  const TRun run = Edb("sql secret.edb \"select count(*) from SOLVARIS\"", "pw");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("(1 rows)"), std::string::npos);
  EXPECT_EQ(Edb("sql secret.edb \"select count(*) from SOLVARIS\"").Status, 1);
  EXPECT_EQ(Edb("sql secret.edb \"select count(*) from SOLVARIS\"", "wrong").Status, 1);
}

}  // namespace
