// edb import: CSV written by export reads back into the same values, the
// header's columns in any order, and a file with anything wrong in it
// leaves the table as it was.
#include <gtest/gtest.h>

#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "tests/tools/edb/edb_runner.h"
#include "tests/support/own_database.h"

namespace {

// Feeds CSV text to edb import and judges the result by what edb export prints afterwards.
// MakeTable creates an empty VENDAS through the engine classes, Write puts the CSV where edb finds
// it, and Export returns the table as text to compare. The header lists the columns in the order
// in which MakeTable creates them, and kRows is spelled exactly as export spells its values, so
// the three have to change together.
const char kHeader[] = "CODIGO,NOME,QTD,VALOR,PRECO,DIA,HORA,OBS,ATIVO,MOMENTO,GRANDE,PEQ,PALAVRA\r\n";
// Rows as export writes them: every kind of value, quotes, line breaks and
// the ends of the number ranges.
const char kRows[] =
    "1,\"JOÃO \"\"ZÉ\"\", FILHO\",-3,1234.50,0.1,2024-02-29,13:05:09,\"linha 1\r\nação; fim\",true,"
    "2024-02-29 23:59:58,-9223372036854775808,-32768,65535\r\n"
    "7,MARIA,2147483647,0.0001,-1.5e-07,0001-01-01,00:00:00,,false,1899-12-30 00:00:00,9223372036854775807,32767,0\r\n"
    "8,,,,,,,,,,,,\r\n";

class EdbImportTest : public EdbTest {
protected:
  // A new database file with an empty table of every kind of column, NOME
  // unique.
  void MakeTable(const std::string& file) {
    const std::string name = FDir.File(file);
    {
      TOwnDatabase db(name);
      db.CreateDatabase();
      TEasyDataManager table("VENDAS", db);
      // Two limits here feed the cases of AnythingWrongLeavesTheTableAsItWas: NOME takes 20
      // characters, which the 24 of PEDRO DE ALCANTARA FILHO exceed, and the 2 makes IX_NOME
      // unique, so a second MARIA is refused.
      table.CreateTable({{"CODIGO", ftAutoInc}, {"NOME", ftString, 20}, {"QTD", ftInteger}, {"VALOR", ftCurrency},
                         {"PRECO", ftFloat}, {"DIA", ftDate}, {"HORA", ftTime}, {"OBS", ftMemo}, {"ATIVO", ftBoolean},
                         {"MOMENTO", ftDateTime}, {"GRANDE", ftLargeint}, {"PEQ", ftSmallint}, {"PALAVRA", ftWord}},
                        {{"IX_NOME", "NOME", 2}});
    }
  }
  // The status is checked with EXPECT because ASSERT cannot be used in a function that returns a
  // value; after a failed export the caller compares whatever was printed.
  std::string Export(const std::string& file) {
    const TRun run = Edb("export " + file + " VENDAS");
    EXPECT_EQ(run.Status, 0) << run.Err;
    return run.Out;
  }
};

TEST_F(EdbImportTest, ExportedRowsImportBackIdentically) {
  MakeTable("a.edb");
  MakeTable("b.edb");
  Write("rows.csv", std::string(kHeader) + kRows);
  const TRun first = Edb("import a.edb VENDAS rows.csv");
  ASSERT_EQ(first.Status, 0) << first.Err;
  EXPECT_EQ(first.Out, "3 rows imported into VENDAS\n");
  const std::string exported = Export("a.edb");
  // Checked against the literal text, since a mistake that import and export make alike could pass
  // the round trip into b.edb unseen.
  EXPECT_EQ(exported, std::string(kHeader) + kRows);
  Write("exported.csv", exported);
  ASSERT_EQ(Edb("import b.edb VENDAS exported.csv").Status, 0);
  EXPECT_EQ(Export("b.edb"), exported);

  // The customers of a sample, memos included.
  ASSERT_EQ(Edb("sample s.edb --customers 40").Status, 0);
  ASSERT_EQ(Edb("sample e.edb --customers 0").Status, 0);
  ASSERT_EQ(Edb("export s.edb SOLVARIS s.csv").Status, 0);
  const TRun customers = Edb("import e.edb SOLVARIS s.csv");
  ASSERT_EQ(customers.Status, 0) << customers.Err;
  EXPECT_EQ(Edb("export e.edb SOLVARIS").Out, ReadFile(FDir.File("s.csv")));
}

TEST_F(EdbImportTest, TheHeaderNamesTheColumnsInAnyOrder) {
  MakeTable("db.edb");
  // The text starts with a UTF-8 byte order mark, writes two column names in lower case and ends
  // its lines with LF alone. The q after \xBF also ends that escape; a name starting with a digit
  // or a letter from a to f would be read as part of it.
  Write("some.csv", "\xEF\xBB\xBFqtd,nome,CODIGO\n5,ANA,40\n,BIA,\n");
  const TRun run = Edb("import db.edb vendas some.csv");
  ASSERT_EQ(run.Status, 0) << run.Err;
  // BIA's row gives no CODIGO and gets 41, one above the 40 given explicitly before it. Columns
  // missing from the header stay empty.
  EXPECT_EQ(Export("db.edb"), std::string(kHeader) + "40,ANA,5,,,,,,,,,,\r\n41,BIA,,,,,,,,,,,\r\n");
}

TEST_F(EdbImportTest, AnythingWrongLeavesTheTableAsItWas) {
  MakeTable("db.edb");
  Write("rows.csv", std::string(kHeader) + kRows);
  ASSERT_EQ(Edb("import db.edb VENDAS rows.csv").Status, 0);
  const std::string before = Export("db.edb");
  const std::string good = "20,NOVO,1,2.50,3,2020-01-01,10:00:00,x,true,2020-01-01 10:00:00,1,2,3\r\n";
  struct TCase {
    std::string Csv;
    const char* Message;  // a part of the error
  };
  // The two record ID cases differ in where the other row is: 7 is already in the table, while 20
  // comes from the line above in the same file.
  const TCase cases[] = {
      {kHeader + good + "21,PEDRO,12x,,,,,,,,,,\r\n",
       "line 3, column QTD: '12x' is not a whole number from -2147483648 to 2147483647"},
      {kHeader + good + "21,PEDRO,,\"12,50\",,,,,,,,,\r\n", "line 3, column VALOR: '12,50' is not a number"},
      {kHeader + good + "21,PEDRO,,,,2023-02-29,,,,,,,\r\n", "line 3, column DIA: '2023-02-29' is not a date (YYYY-MM-DD)"},
      {kHeader + good + "21,PEDRO,,,,,25:00:00,,,,,,\r\n", "line 3, column HORA: '25:00:00' is not a time"},
      {kHeader + good + "21,PEDRO,,,,,,,yes,,,,\r\n", "line 3, column ATIVO: 'yes' is not true or false"},
      {kHeader + good + "21,PEDRO,,,,,,,,,,40000,\r\n", "line 3, column PEQ: '40000' is not a whole number from -32768"},
      {kHeader + good + "21,PEDRO DE ALCANTARA FILHO,,,,,,,,,,,\r\n",
       "line 3, column NOME: 'PEDRO DE ALCANTARA FILHO' is longer than the column's 20 characters"},
      {kHeader + good + "7,PEDRO,,,,,,,,,,,\r\n", "line 3, column CODIGO: '7' is a record ID another row has"},
      {kHeader + good + "20,PEDRO,,,,,,,,,,,\r\n", "line 3, column CODIGO: '20' is a record ID another row has"},
      {kHeader + good + "21,PEDRO\r\n", "line 3 has 2 fields where the header has 13"},
      {kHeader + good + "21,\"PEDRO,,,,,,,,,,,\r\n", "line 3: a quoted field is not closed"},
      {"NOME,NOPE\r\nPEDRO,1\r\n", "the header names a column NOPE that the table VENDAS does not have"},
      {"NOME,QTD,nome\r\nPEDRO,1,X\r\n", "the header names the column nome twice"},
      // Found only while writing: the unique index on NOME.
      {kHeader + good + "21,MARIA,,,,,,,,,,,\r\n", "line 3: "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Csv);
    Write("bad.csv", c.Csv);
    const TRun run = Edb("import db.edb VENDAS bad.csv");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    // The cases share one table, so a row that slipped in, such as 20, would upset the later ones
    // too.
    EXPECT_EQ(Export("db.edb"), before);
  }
  const TRun missing = Edb("import db.edb VENDAS missing.csv");
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Err.find("cannot read missing.csv"), std::string::npos) << missing.Err;
  // rows.csv exists and has been imported before, which leaves the unknown table as the reason for
  // this error.
  EXPECT_NE(Edb("import db.edb NADA rows.csv").Err.find("no table NADA in db.edb"), std::string::npos);
}

}  // namespace
