// edb sql: a query's rows as an aligned table or as CSV in export's formats,
// the SQL from standard input, changes, scripts that stop at a failure, the
// shell on a terminal, the database file's password, and errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tools/edb/edb_runner.h"

namespace {

// Runs edb's sql command as a separate process on a sample of 40 customers made anew for each
// test, and checks its exit status and outputs. Each call opens the file again, so what a script
// changed is seen by counting rows in a later call. The expected status is 0 for success, 1 when
// the work fails and 2 for a wrong command line.
class EdbSqlTest : public EdbTest {
protected:
  void SetUp() override { ASSERT_EQ(Edb("sample db.edb --customers 40").Status, 0); }
};

TEST_F(EdbSqlTest, RowsComeAsATableWithTheirCount) {
  const TRun run = Edb("sql db.edb \"select count(*) as N, count(CPF) as C from SOLVARIS where CPF like '%'\"");
  EXPECT_EQ(run.Status, 0) << run.Err;
  // The first column is as wide as its widest text, "40", so N is followed by a blank of padding;
  // the last column gets none.
  EXPECT_EQ(run.Out, "N  | C\n---+---\n40 | 40\n(1 rows)\n");
  const TRun none = Edb("sql db.edb \"select NOME, UF from SOLVARIS where UF = 'XX'\"");
  // Without rows the heading still comes, and its names alone set the widths.
  EXPECT_EQ(none.Out, "NOME | UF\n-----+---\n(0 rows)\n");
}

TEST_F(EdbSqlTest, CsvIsExportsFormat) {
  const TRun exported = Edb("export db.edb SOLVARIS");
  const TRun queried = Edb("sql --csv db.edb \"select * from SOLVARIS\"");
  ASSERT_EQ(queried.Status, 0) << queried.Err;
  // Both outputs are compared whole, so a change to the format of either command alone fails here.
  EXPECT_EQ(queried.Out, exported.Out);
  // A materialized result writes its values the same way.
  const TRun grouped = Edb("sql db.edb --csv \"select UF, count(*) as N from SOLVARIS where UF = 'SP' group by UF\"");
  // The first six characters are the heading with its CRLF. The option stands after the file name
  // here and before it above; both orders must work.
  EXPECT_EQ(grouped.Out.substr(0, 6), "UF,N\r\n");
}

TEST_F(EdbSqlTest, TheTextComesFromStandardInputWhenNotGiven) {
  // Built by hand because Edb takes standard input from a file, while this text comes through a
  // pipe. It ends without a semicolon, which must not matter here.
  const std::string command = "cd '" + FDir.Path().string() + "' && echo \"select count(*) from SOLVARIS\" | " +
                              EDB_PROGRAM + " sql db.edb --csv";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // The status of a pipeline is that of its last command, so this is edb's and not echo's.
  EXPECT_EQ(pclose(pipe), 0);
  // The line break in front ends the heading, so 40 must be a row by itself, whatever the heading
  // says.
  EXPECT_NE(out.find("\r\n40\r\n"), std::string::npos) << out;
}

TEST_F(EdbSqlTest, ErrorsShowTheEnginesMessage) {
  const struct {
    const char* Sql;
    const char* Message;
  } cases[] = {
      {"select NOPE from SOLVARIS", "Field 'NOPE' not found - Native error: 00033"},
      {"select * from SOLVARIS where NOPE = 1", "Native error: 01069"},
      {"", "Blank SQL command - Native error: 01001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    // The quotes keep an empty text as an argument, so the blank case tests SQL that was given but
    // empty, not SQL read from standard input.
    const TRun run = Edb(std::string("sql db.edb \"") + c.Sql + "\"");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
  }
  // Here the SQL stands where a subcommand belongs, and the next line has one argument too many;
  // both are mistakes in the command line rather than failures of the work.
  EXPECT_EQ(Edb("\"select count(*) from SOLVARIS\"").Status, 2);
  EXPECT_EQ(Edb("sql db.edb a b").Status, 2);
}

// A script runs statement by statement; a mistake anywhere in its text
// stops it before anything ran, a statement that fails stops it after the
// ones before it.
TEST_F(EdbSqlTest, ScriptsChangeDataAndStopAtTheFirstFailure) {
  // Gives the whole CSV text, not a number, so counts are compared as texts such as "N\r\n40\r\n".
  auto count = [&](const std::string& where) {
    return Edb("sql --csv db.edb \"select count(*) as N from SOLVARIS" + where + "\"").Out;
  };
  // others must be counted before the deletes, as it is what should remain once the rows with UF
  // SP are gone.
  const std::string all = count(""), others = count(" where UF <> 'SP'");
  ASSERT_EQ(all, "N\r\n40\r\n");
  const TRun mistake = Edb("sql db.edb \"delete from SOLVARIS; selec 1\"");
  EXPECT_EQ(mistake.Status, 1);
  EXPECT_EQ(count(""), all);
  const TRun failing = Edb("sql db.edb \"delete from SOLVARIS where UF = 'SP'; select NOPE from SOLVARIS; delete from SOLVARIS\"");
  EXPECT_EQ(failing.Status, 1);
  EXPECT_NE(failing.Err.find("Field 'NOPE' not found"), std::string::npos) << failing.Err;
  // The first delete stays done and the last one never ran, which would have left 0 rows.
  EXPECT_EQ(count(""), others);
  const TRun changes = Edb("sql db.edb \"insert into SOLVARIS (NOME, UF) values ('ANA', 'SP'); "
                           "update SOLVARIS set UF = 'MG' where NOME = 'ANA'; select NOME, UF from SOLVARIS where UF = 'MG' and NOME = 'ANA'\"");
  EXPECT_EQ(changes.Status, 0) << changes.Err;
  // Standard output holds the select's table alone: the insert and the update before it add
  // nothing there.
  EXPECT_EQ(changes.Out, "NOME | UF\n-----+---\nANA  | MG\n(1 rows)\n");
}

TEST_F(EdbSqlTest, OnATerminalWithoutSqlItIsAShell) {
  // All lines are typed ahead before edb reads them. The .quit is needed to end the shell, as the
  // terminal stays open while the test reads.
  const TRun run = EdbOnTerminal("sql db.edb", "select count(*) as N\nfrom SOLVARIS;\nselect NOPE from SOLVARIS;\n.tables\n.quit\n");
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_NE(run.Out.find("edb> "), std::string::npos) << run.Out;
  // The program writes "\n", which the terminal turns into "\r\n", so this text differs from the
  // one expected through a pipe.
  EXPECT_NE(run.Out.find("40\r\n(1 rows)"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("error: Field 'NOPE' not found"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("SOLVARIS\r\n"), std::string::npos) << run.Out;
}

// Commands that change a file marked read-only say so, and change nothing.
TEST_F(EdbSqlTest, ChangesToAReadOnlyFileAreRefusedInPlainWords) {
  // Made first so that the import below has a source to read and can fail only for the mark on the
  // database.
  ASSERT_EQ(Edb("export db.edb SOLVARIS rows.csv").Status, 0);
  const std::string file = FDir.File("db.edb"), before = ReadFile(file);
  // All three write bits go, because the mark is judged by the bits and so holds even for a user
  // whom the system would let write anyway, such as root.
  std::filesystem::permissions(file, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  for (const char* args : {"sql db.edb \"delete from SOLVARIS\"", "import db.edb SOLVARIS rows.csv"}) {
    const TRun run = Edb(args);
    EXPECT_EQ(run.Status, 1) << args;
    EXPECT_NE(run.Err.find("the database file is read-only"), std::string::npos) << args << ": " << run.Err;
  }
  EXPECT_EQ(ReadFile(file), before);
  // Reading must still work while the file is marked.
  EXPECT_EQ(Edb("sql --csv db.edb \"select count(*) as N from SOLVARIS\"").Out, "N\r\n40\r\n");
}

TEST_F(EdbSqlTest, AnEncryptedFileTakesThePasswordAsTheOtherCommandsDo) {
  ASSERT_EQ(Edb("sample secret.edb --customers 3", "pw").Status, 0);
  const TRun run = Edb("sql secret.edb \"select count(*) from SOLVARIS\"", "pw");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("(1 rows)"), std::string::npos);
  // Without a password edb must fail rather than wait for one, as standard input is /dev/null and
  // not a terminal.
  EXPECT_EQ(Edb("sql secret.edb \"select count(*) from SOLVARIS\"").Status, 1);
  EXPECT_EQ(Edb("sql secret.edb \"select count(*) from SOLVARIS\"", "wrong").Status, 1);
}

}  // namespace
