// edb sql's shell without a terminal: statements cut at the semicolons that
// end them, over several lines, the dot-commands, errors that leave the
// shell going, and the count of changed rows.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/tools/edb/edb_runner.h"
#include "tools/edb/edb_shell.h"
#include "tools/edb/edb_statements.h"

namespace {

// Tests the statement reader by itself and then the shell inside this process, with lines from a
// vector as its input and string streams as its outputs. The fixture makes a sample database of 40
// customers for each test by running the edb program; Shell then opens that file with a new
// session and a new shell at every call. A test therefore passes all the lines that depend on each
// other in one call.
TEST(SqlStatementReaderTest, StatementsEndAtSemicolonsOutsideLiteralsAndComments) {
  struct TCase {
    std::vector<const char*> Pieces;  // given one after another
    std::vector<std::string> Statements;
    bool Pending;      // a statement has begun that no ";" ended
    const char* Rest;  // what Finish gives
  };
  // In the eighth case the first piece leaves a literal open, so the ";" that begins the second
  // piece is text, and only the third piece ends the statement. Blanks and comments alone make no
  // statement, which is why the seventh case gives none, but a blank before a statement stays, as
  // in " select 2".
  const TCase cases[] = {
      {{"select 1; select 2;"}, {"select 1", " select 2"}, false, ""},
      {{"select ';' from t;"}, {"select ';' from t"}, false, ""},
      {{"select 'it''s;' from t;"}, {"select 'it''s;' from t"}, false, ""},
      {{"select \"a;b\", [c;d] from t;"}, {"select \"a;b\", [c;d] from t"}, false, ""},
      {{"select 1 -- not; the end\n;"}, {"select 1 -- not; the end\n"}, false, ""},
      {{"/* ; */ select 1;"}, {"/* ; */ select 1"}, false, ""},
      {{";;  ; -- nothing; here\n /* ; */ ;"}, {}, false, ""},
      {{"select 'a", ";b' from t", ";"}, {"select 'a;b' from t"}, false, ""},
      {{"select NOME\n", "from t\n", "where X = 1;\n"}, {"select NOME\nfrom t\nwhere X = 1"}, false, ""},
      {{"select 1"}, {}, true, "select 1"},
      {{"select 1; select 'open;"}, {"select 1"}, true, " select 'open;"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Pieces[0]);
    // Each case needs a reader of its own, because a reader carries an unfinished statement from
    // one Add to the next.
    TSqlStatementReader reader;
    std::vector<std::string> statements;
    for (const char* piece : c.Pieces)
      for (std::string& statement : reader.Add(piece)) statements.push_back(std::move(statement));
    EXPECT_EQ(statements, c.Statements);
    EXPECT_EQ(reader.Pending(), c.Pending);
    // Pending is asked before and after this call, since Finish hands out the unfinished text and
    // must leave nothing begun.
    EXPECT_EQ(reader.Finish(), c.Rest);
    EXPECT_FALSE(reader.Pending());
  }
}

// Lines a test types, and the prompts the shell showed for them.
class TTypedLines : public TEdbLineSource {
public:
  explicit TTypedLines(std::vector<std::string> lines) : FLines(std::move(lines)) {}
  std::optional<std::string> ReadLine(const char* prompt) override {
    // Noted before the test for the end, so the call that finds no more lines leaves its prompt
    // too: six lines give seven prompts.
    Prompts.push_back(prompt);
    // No value means the end of the input, which ends a run that had no .quit.
    if (FNext == FLines.size()) return std::nullopt;
    return FLines[FNext++];
  }
  std::vector<std::string> Prompts;

private:
  std::vector<std::string> FLines;
  size_t FNext = 0;
};

class EdbShellTest : public EdbTest {
protected:
  // A fatal failure here keeps the test body from running, so no test starts without its database.
  void SetUp() override { ASSERT_EQ(Edb("sample db.edb --customers 40").Status, 0); }

  // Runs the shell on the lines; what it wrote comes back.
  TRun Shell(const std::vector<std::string>& lines, std::vector<std::string>* prompts = nullptr) {
    // Declared outside the block so that they outlive the shell that writes to them; the session
    // is closed before their texts are read.
    std::ostringstream out, err;
    {
      TEdbSession session(FDir.File("db.edb"), "");
      TTypedLines typed(lines);
      TEdbShell(session, out, err).Run(typed);
      if (prompts) *prompts = typed.Prompts;
    }
    // The shell runs in this process and has no exit status, so the 0 is fixed and tests look at
    // Out and Err.
    return {0, out.str(), err.str()};
  }
};

TEST_F(EdbShellTest, AStatementTakesTheLinesUpToItsSemicolon) {
  std::vector<std::string> prompts;
  const TRun run = Shell({".mode csv", "select count(*) as N", "  from SOLVARIS", "  where NOME <> 'a;b';",
                          "select count(*) as M from SOLVARIS; select count(*) as K", "from SOLVARIS;"},
                         &prompts);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Out, "N\r\n40\r\nM\r\n40\r\nK\r\n40\r\n");
  // The third and fourth lines continue a statement, whose quoted ";" does not end it. The fifth
  // line ends that select's successor and begins another, so the prompt after it is again the one
  // for continued lines.
  const std::vector<std::string> expected = {"edb> ", "edb> ", "   ...> ", "   ...> ", "edb> ", "   ...> ", "edb> "};
  EXPECT_EQ(prompts, expected);
}

TEST_F(EdbShellTest, DotCommands) {
  // The script mixes a statement over two lines with a dot-command and has CRLF line ends; .read
  // must run both kinds.
  Write("script.sql", "select count(*) as N\r\nfrom SOLVARIS;\r\n.tables\r\n");
  struct TCase {
    std::vector<std::string> Lines;
    const char* Out;  // a part of the output
    const char* Err;  // a part of the errors, or "" for none
  };
  const TCase cases[] = {
      {{".tables"}, "SOLVARIS\n", ""},
      {{"  .schema SOLVARIS"}, "Table: SOLVARIS\nRecords: 40\n", ""},
      {{".schema"}, "  NOME                           String", ""},
      {{".mode csv", "select count(*) as N from SOLVARIS;", ".mode table", "select count(*) as M from SOLVARIS;"},
       "N\r\n40\r\nM\n--\n40\n(1 rows)\n", ""},
      {{".timer on", "select count(*) from SOLVARIS;"}, "(1 rows)\nRun Time: ", ""},
      {{".read " + FDir.File("script.sql")}, "(1 rows)\nSOLVARIS\n", ""},
      {{".help"}, "  .read FILE ", ""},
      {{".quit", ".tables"}, "", ""},
      {{".mode xml", ".tables"}, "SOLVARIS", "error: usage: .mode table|csv\n"},
      {{".schema A B"}, "", "error: usage: .schema [TABLE]\n"},
      {{".schema NADA"}, "", "no table NADA in "},
      {{".read missing.sql"}, "", "cannot read missing.sql"},
      {{".frobnicate"}, "", "error: unknown command .frobnicate; .help lists the shell's commands\n"},
      {{"select count(*) from SOLVARIS"}, "", "the last statement has no \";\" and was not run"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Lines[0]);
    const TRun run = Shell(c.Lines);
    // An empty Out is found in any output and so asks nothing of it, whereas an empty Err below
    // demands that no error was written.
    EXPECT_NE(run.Out.find(c.Out), std::string::npos) << run.Out;
    if (*c.Err) EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
    else EXPECT_EQ(run.Err, "");
  }
}

TEST_F(EdbShellTest, AnErrorIsShownAndTheShellGoesOn) {
  const TRun run = Shell({"select NOPE from SOLVARIS;", "select * from", "NADA;", "selec 1;",
                          "select count(*) as N from SOLVARIS;"});
  EXPECT_NE(run.Err.find("error: Field 'NOPE' not found - Native error: 00033\n"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("NADA"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("selec"), std::string::npos) << run.Err;
  // The whole output is compared, so the three failing statements must have written nothing here,
  // and the last one must still run.
  EXPECT_EQ(run.Out, "N\n--\n40\n(1 rows)\n");
}

TEST_F(EdbShellTest, ChangesReportTheRowsTheyChanged) {
  // A file read keeps the line breaks inside its quoted texts as they are.
  Write("memo.sql", "update SOLVARIS set OBS = 'a\r\nb;\nc'\r\nwhere NOME = 'ANA';\r\n");
  // The counts follow from the order: the delete removes all 40 customers, two inserts add one row
  // each, only ANA has UF SP when it becomes MG, and the file's update finds ANA alone.
  const TRun run = Shell({"delete from SOLVARIS", "where NOME <> 'x';", "insert into SOLVARIS (NOME, UF)",
                          "values ('ANA', 'SP');", "insert into SOLVARIS (NOME, UF) values ('RUI', 'RJ');",
                          "update SOLVARIS set UF = 'MG' where UF = 'SP';", ".read " + FDir.File("memo.sql"),
                          ".mode csv", "select NOME, UF, OBS from SOLVARIS;"});
  EXPECT_EQ(run.Err, "");
  // ANA's OBS holds line breaks and so stands in quotes with them unchanged; RUI's was never set
  // and leaves nothing after the last comma.
  EXPECT_EQ(run.Out, "40 rows affected\n1 rows affected\n1 rows affected\n1 rows affected\n1 rows affected\n"
                     "NOME,UF,OBS\r\nANA,MG,\"a\r\nb;\nc\"\r\nRUI,RJ,\r\n");
}

}  // namespace
