// edb dump: the SQL it writes rebuilds the tables through edb sql with the
// same rows, memos, indexes, options and auto-increment counters, whatever
// quotes and semicolons the names and values hold.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "tests/tools/edb/edb_runner.h"
#include "tests/support/own_database.h"

namespace {

// Builds db.edb and judges its dump mostly by replaying it: ExpectReplayGivesTheSame runs the SQL
// into a newly created copy.edb and compares both databases through edb's own export and dump
// commands. The last test instead checks that a value SQL cannot carry stops the dump. Tables made
// in this process live in an inner block, so their objects are gone before edb runs on the same
// file.
class EdbDumpTest : public EdbTest {
protected:
  // Dumps db.edb, replays the text into a new copy.edb and checks that the
  // tables came across: the same export of each table, and the same dump.
  void ExpectReplayGivesTheSame(const std::vector<std::string>& tables) {
    const TRun dump = Edb("dump db.edb --output dump.sql");
    ASSERT_EQ(dump.Status, 0) << dump.Err;
    ASSERT_EQ(Edb("create copy.edb").Status, 0);
    const TRun replay = Edb("sql copy.edb", {}, {}, "dump.sql");
    ASSERT_EQ(replay.Status, 0) << replay.Err;
    EXPECT_EQ(replay.Out, "");
    for (const std::string& table : tables) {
      SCOPED_TRACE(table);
      // The name goes between single quotes on the command line, so a caller has to pass an
      // apostrophe in it as '\'' to keep the quoting intact.
      const TRun original = Edb("export db.edb '" + table + "'");
      ASSERT_EQ(original.Status, 0) << original.Err;
      EXPECT_EQ(Edb("export copy.edb '" + table + "'").Out, original.Out);
    }
    // The exports show only the columns' names and values. Comparing the dumps also covers what
    // CSV has no place for, such as index definitions and the LASTAUTOINC counter.
    EXPECT_EQ(Edb("dump copy.edb").Out, ReadFile(FDir.File("dump.sql")));
  }
};

TEST_F(EdbDumpTest, ASampleReplaysIntoANewFile) {
  ASSERT_EQ(Edb("sample db.edb --customers 60").Status, 0);
  // Deletions leave the counter above the row count and move rows around.
  const TRun deleted = Edb("sql db.edb \"delete from SOLVARIS where UF = 'SP' or UF = 'RJ'\"");
  ASSERT_EQ(deleted.Status, 0) << deleted.Err;
  const TRun dump = Edb("dump db.edb SOLVARIS");
  ASSERT_EQ(dump.Status, 0) << dump.Err;
  EXPECT_NE(dump.Out.find("ALTER TABLE [SOLVARIS] ADD (LASTAUTOINC 60, NOAUTOINDEXES);\n"), std::string::npos);
  ExpectReplayGivesTheSame({"SOLVARIS"});
}

TEST_F(EdbDumpTest, QuotesAndSemicolonsInNamesAndValuesStayInside) {
  const std::string name = FDir.File("db.edb");
  {
    TOwnDatabase db(name);
    db.CreateDatabase();
    TEasyDataManager table("O'BRIEN; X", db);
    // Index fields are joined by semicolons; 1 marks the primary key and 2 a unique index, and the
    // lists after that name the descending and then the case-insensitive fields. IX_ODD thus comes
    // out as [it's] DESC, [NOTE x] NOCASE.
    table.CreateTable({{"CODIGO", ftAutoInc}, {"it's", ftString, 40}, {"a;b", ftMemo}, {"DROP", ftInteger, 0, true},
                       {"QUANDO", ftDateTime}, {"HORA", ftTime}, {"SIM", ftBoolean}, {"VALOR", ftFloat}, {"NOTE x", ftString, 10}},
                      {{"PK_DROP", "DROP", 1}, {"IX_ODD", "it's;NOTE x", 2, "it's", "NOTE x"}, {"IX_WHEN", "QUANDO;HORA", 0, "HORA"}},
                      true);
    TEasyDataManager other("VAZIA", db);
    other.CreateTable({{"NOME", ftString, 10}, {"FOTO", ftBlob}});
  }
  // Ab and ab do not clash in the unique IX_ODD, though it ignores case in NOTE x, because the
  // rows differ in it's. The second row also leaves QUANDO and HORA empty.
  Write("rows.csv",
        "CODIGO,it's,a;b,DROP,QUANDO,HORA,SIM,VALOR,NOTE x\r\n"
        "3,\"x'); DROP TABLE t; --\",\"linha 1\r\n'; fim [a]]b] \"\"q\"\"\",1,2024-02-29 23:59:58,13:05:09,true,0.1,Ab\r\n"
        "9,]],/* ; */ -- ;,2,,,false,-1.5e-07,ab\r\n");
  const TRun imported = Edb("import db.edb \"O'BRIEN; X\" rows.csv");
  ASSERT_EQ(imported.Status, 0) << imported.Err;
  ExpectReplayGivesTheSame({"O'\\''BRIEN; X", "VAZIA"});
  const std::string dump = ReadFile(FDir.File("dump.sql"));
  EXPECT_NE(dump.find("  PRIMARY KEY (DROP),\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("CREATE UNIQUE INDEX [IX_ODD] ON [O'BRIEN; X] ([it's] DESC, [NOTE x] NOCASE);\n"), std::string::npos)
      << dump;
}

TEST_F(EdbDumpTest, BinaryValuesHaveNoSqlAndAreRefused) {
  const std::string name = FDir.File("db.edb");
  {
    TOwnDatabase db(name);
    db.CreateDatabase();
    TEasyDataManager table("FOTOS", db);
    table.CreateTable({{"NOME", ftString, 10}, {"FOTO", ftBlob}});
  }
  Write("rows.csv", "NOME,FOTO\r\nA,\r\n");
  ASSERT_EQ(Edb("import db.edb FOTOS rows.csv").Status, 0);
  // The only row has an empty FOTO: a binary column does not stop the dump until it holds a value.
  EXPECT_EQ(Edb("dump db.edb").Status, 0);
  Write("rows.csv", "NOME,FOTO\r\nB,00FF10\r\n");
  ASSERT_EQ(Edb("import db.edb FOTOS rows.csv").Status, 0);
  const TRun run = Edb("dump db.edb --output dump.sql");
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("the column FOTO holds a binary value, which SQL cannot write"), std::string::npos) << run.Err;
  // The earlier dump named no output file, so a dump.sql found here could only come from the
  // refused run.
  EXPECT_FALSE(std::filesystem::exists(FDir.File("dump.sql")));
  EXPECT_NE(Edb("dump db.edb NADA").Err.find("no table NADA in db.edb"), std::string::npos);
}

}  // namespace
