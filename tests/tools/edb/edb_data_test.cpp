// edb sample and edb export: the customer table a sample database gets, the
// generator's determinism and plausibility as seen through the exported CSV,
// and how export quotes and converts each kind of value.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "platform/sys/calendar.h"
#include "platform/text/ansi.h"
#include "tests/tools/edb/edb_runner.h"
#include "sample/customer_generator.h"
#include "tests/support/own_database.h"

namespace {

using TRow = std::vector<std::string>;

// Splits RFC 4180 text into rows of fields.
std::vector<TRow> ParseCsv(const std::string& text) {
  std::vector<TRow> rows;
  TRow row;
  std::string field;
  // Carries over from one character to the next: while it is set, commas and line breaks belong to
  // the field. The text "a,""b""" in quotes thus gives the single field a,"b".
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        // A doubled quote inside a quoted field stands for one quote; the second is skipped so
        // that it does not end the field.
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      // A moved-from string has an unspecified content, so it is cleared before the next field is
      // collected.
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // Only CR followed by LF ends a row outside quotes; the LF is skipped below. A lone CR or LF
      // falls through to the last branch and stays in the field.
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      ++i;
    } else {
      field += c;
    }
  }
  // A last row without its line break is still in row and field here and would be missing from the
  // result, so it fails the test instead of being dropped silently.
  EXPECT_TRUE(row.empty() && field.empty()) << "the text does not end with a line break";
  return rows;
}

TEST(CpfTest, CheckDigits) {
  struct TCase {
    const char* Cpf;
    bool Valid;
  };
  // The last two digits are check digits: for 529982247 they are 2 and 5. The fourth and fifth
  // cases alter one of them each, and the rest have a wrong length or a letter. Eleven zeros count
  // as valid because their check digits do work out to 0 and 0.
  const TCase cases[] = {{"52998224725", true},  {"11144477735", true},  {"00000000000", true},
                         {"52998224715", false}, {"52998224724", false}, {"5299822472", false},
                         {"529982247250", false}, {"5299822472a", false}, {"", false}};
  for (const TCase& c : cases) EXPECT_EQ(IsValidCpf(c.Cpf), c.Valid) << c.Cpf;
}

class EdbDataTest : public EdbTest {
protected:
  // Samples a new database file and returns its customers as CSV.
  std::string SampleCsv(const std::string& file, int seed) {
    // The file must be new to each call, since sample refuses a database that already has the
    // table. The checks here are EXPECT and not ASSERT because a fatal assertion can only return
    // from a void function.
    const TRun sample = Edb("sample " + file + " --customers 50 --seed " + std::to_string(seed));
    EXPECT_EQ(sample.Status, 0) << sample.Err;
    const TRun exported = Edb("export " + file + " SOLVARIS");
    EXPECT_EQ(exported.Status, 0) << exported.Err;
    return exported.Out;
  }
};

TEST_F(EdbDataTest, SampleCreatesTheCustomerTable) {
  ASSERT_EQ(Edb("sample db.edb --customers 50 --seed 7").Status, 0);
  const std::string name = FDir.File("db.edb");
  std::string columns;
  {
    TOwnDatabase db(name);
    ASSERT_NO_THROW(db.OpenESFSFile());
    TEasyDataManager table("SOLVARIS", db);
    ASSERT_EQ(table.OpenTable(), otOk);
    EXPECT_EQ(table.RecordCount(), 50);
    for (const TFieldHeader& field : table.Fields()) {
      // Puts the whole schema in one string, so a single comparison covers names, order, types and
      // widths. The width shown for text is one less than the stored Size: CPF:11 stands for a
      // Size of 12. A type not listed gives "?", which the expected text never contains.
      columns += (columns.empty() ? "" : " ") + field.Name + ":";
      columns += field.Type == ftString   ? std::to_string(field.Size - 1)
                 : field.Type == ftDate     ? "date"
                 : field.Type == ftCurrency ? "money"
                 : field.Type == ftMemo     ? "memo"
                                            : "?";
    }
  }
  EXPECT_EQ(columns,
            "NOVO:1 CPF:11 RG:15 SERPENS:25 NOME:45 TELEFONE:15 CELULAR:15 NASCIMENTO:date NATURAL:25 BANCO:45 "
            "EMISSAO:date UF:2 PAI:45 MAE:45 ENDERECO:45 BAIRRO:45 NUM:6 COMPLEM:25 CIDADE:30 MUNICIPIO:30 "
            "ESTADO:2 CEP:8 CARGO:45 MATRICULA:8 ANONASCIME:4 ORGAO:40 ENDTRAB:180 MATSIAPE:15 MATINSTIT:15 NB:15 "
            "BANCOEPOS:45 AGENCIA:15 CONTA:15 TEMPODECONTA:4 CONSULTOR:45 MARGEM:money SENHACONSI:10 USUARIO:20 "
            "SENHAUSU:10 EMAIL:45 REF01:80 NOMEREF01:45 REF02:80 NOMEREF02:45 REF03:80 NOMEREF03:45 DATACAD:date "
            "ULTDATALT:date TIPOEMPRESTIMO:25 FUNCIONARIOPU:25 OBS:memo ESTADOCIVIL:25 SEXO:1 TIPORESIDEN:10 "
            "SALBRUTO:money SALLIQUIDO:money VALORSOLICITADO:money PARCELA:money PRAZO:2 TEMPORESIDEN:2 "
            "ADMISSAO:date SETOR:45 TELCOMERCIAL:25");
}

TEST_F(EdbDataTest, TheSameSeedGivesTheSameCustomers) {
  const std::string first = SampleCsv("a.edb", 7);
  // Equal seeds must agree across two separate files and runs; the different seed then shows that
  // the option is really used and the output is not simply constant.
  EXPECT_EQ(SampleCsv("b.edb", 7), first);
  EXPECT_NE(SampleCsv("c.edb", 8), first);
}

TEST_F(EdbDataTest, SampledCustomersArePlausible) {
  const std::vector<TRow> rows = ParseCsv(SampleCsv("db.edb", 7));
  // One header row and 50 customers.
  ASSERT_EQ(rows.size(), 51u);
  const TRow& header = rows[0];
  ASSERT_EQ(header.size(), 63u);
  // The name must be one of the header's: for an unknown one the result is 63, one past the last
  // field of a row.
  auto column = [&](const char* name) { return std::find(header.begin(), header.end(), name) - header.begin(); };
  // regex_match needs the whole field to fit, so an empty value fails as well, and so does an
  // amount with a sign or without exactly two decimals.
  const std::regex date(R"(\d{4}-\d{2}-\d{2})"), money(R"(\d+\.\d{2})"), digits(R"(\d+)");
  int withNotes = 0;
  for (size_t r = 1; r < rows.size(); ++r) {
    const TRow& row = rows[r];
    ASSERT_EQ(row.size(), 63u) << r;
    EXPECT_TRUE(IsValidCpf(row[column("CPF")])) << row[column("CPF")];
    // The CSV is UTF-8 while AnsiUpperCase works on ANSI text, so accented letters are only
    // compared properly after the conversion.
    const std::string name = Utf8ToAnsi(row[column("NOME")]);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(AnsiUpperCase(name), name);
    for (const char* field : {"NASCIMENTO", "EMISSAO", "DATACAD", "ULTDATALT"})
      EXPECT_TRUE(std::regex_match(row[column(field)], date)) << field << " " << row[column(field)];
    for (const char* field : {"MARGEM", "SALBRUTO", "SALLIQUIDO", "VALORSOLICITADO", "PARCELA"})
      EXPECT_TRUE(std::regex_match(row[column(field)], money)) << field << " " << row[column(field)];
    for (const char* field : {"CEP", "ANONASCIME", "PRAZO"})
      EXPECT_TRUE(std::regex_match(row[column(field)], digits)) << field << " " << row[column(field)];
    EXPECT_EQ(row[column("CEP")].size(), 8u);
    EXPECT_EQ(row[column("ANONASCIME")], row[column("NASCIMENTO")].substr(0, 4));
    // Ties two columns together: a customer without a post is a pensioner, one with a post a
    // public servant.
    EXPECT_EQ(row[column("SERPENS")], row[column("CARGO")].empty() ? "PENSIONISTA" : "SERVIDOR");
    EXPECT_EQ(row[column("ESTADO")].size(), 2u);
    EXPECT_TRUE(row[column("SENHACONSI")].empty());
    // The comparison adds 1 for each customer with a note. With the seed fixed at 7 the count is
    // the same on every run, so the limits below, 1 to 14 of 50, cannot fail by chance.
    withNotes += !row[column("OBS")].empty();
  }
  EXPECT_GT(withNotes, 0);
  EXPECT_LT(withNotes, 15);
}

TEST_F(EdbDataTest, ExportQuotesAndConvertsEachKindOfValue) {
  const std::string name = FDir.File("db.edb");
  {
    // The block closes the table's files before edb reads them.
    TOwnDatabase db(name);
    db.CreateDatabase();
    TEasyDataManager table("VENDAS", db);
    table.CreateTable({{"CODIGO", ftAutoInc}, {"NOME", ftString, 20}, {"QTD", ftInteger}, {"VALOR", ftCurrency},
                       {"PRECO", ftFloat}, {"DIA", ftDate}, {"HORA", ftTime}, {"OBS", ftMemo}, {"ATIVO", ftBoolean}});
    ASSERT_EQ(table.OpenTable(), otOk);
    const TRecordLayout& layout = table.Layout();
    std::vector<uint8_t> record(layout.recInfoBufferSize, 0);
    // Copies raw bytes with no conversion, so the value must already have the field's stored form
    // and size. Field numbers leave out the ftAutoInc column: NOME is 0, OBS is 6 and ATIVO is 7,
    // and CODIGO is exported from the record ID.
    auto put = [&](int fieldNo, const void* value, size_t size) {
      std::memcpy(&record[layout.fieldOffsets[fieldNo]], value, size);
    };
    // Stored text is ANSI, so the accented letters take one byte each; the quotes and the comma
    // are there to force quoting in the CSV.
    const std::string text = Utf8ToAnsi("JOÃO \"ZÉ\", FILHO");
    const int32_t quantity = -3, day = EncodeDayNumber(2024, 2, 29), time = EncodeTimeOfDay(13, 5, 9, 0);
    const double amount = 1234.5, price = 0.1;
    const uint16_t yes = 1;
    put(0, text.data(), text.size());
    put(1, &quantity, 4);
    put(2, &amount, 8);
    put(3, &price, 8);
    put(4, &day, 4);
    put(5, &time, 4);
    put(7, &yes, 2);
    layout.SetRecordID(record.data(), 1);
    table.aaAddRecord(record.data(), -1);
    // The memo is addressed by field 6 and record number 0, so its record has to be added first.
    table.aaWriteBLOBValue(Utf8ToAnsi("linha 1\r\nação"), 6, 0);
    // The buffer is used again, so the first customer's values are wiped before the second record
    // is marked null in all eight stored fields.
    std::fill(record.begin(), record.end(), 0);
    for (int i = 0; i < 8; ++i) layout.SetNull(record.data(), i, true);
    layout.SetRecordID(record.data(), 2);
    table.aaAddRecord(record.data(), -1);
  }
  // Money gets two decimals (1234.5 becomes 1234.50) while a float keeps its short form, 0.1. The
  // memo's line break stays inside its quotes. In the second row every null is an empty field, the
  // boolean too, which must not come out as false.
  const std::string expected =
      "CODIGO,NOME,QTD,VALOR,PRECO,DIA,HORA,OBS,ATIVO\r\n"
      "1,\"JOÃO \"\"ZÉ\"\", FILHO\",-3,1234.50,0.1,2024-02-29,13:05:09,\"linha 1\r\nação\",true\r\n"
      "2,,,,,,,,\r\n";
  // Leaving out the output name and giving "-" must both write to standard output.
  for (const char* out : {"", " -"}) {
    const TRun toStdout = Edb(std::string("export db.edb VENDAS") + out);
    ASSERT_EQ(toStdout.Status, 0) << toStdout.Err;
    EXPECT_EQ(toStdout.Out, expected);
  }
  // The table is named in lower case here, so this also checks that the lookup ignores case.
  const TRun toFile = Edb("export db.edb vendas out.csv");
  ASSERT_EQ(toFile.Status, 0) << toFile.Err;
  EXPECT_EQ(toFile.Out, "");
  EXPECT_EQ(ReadFile(FDir.File("out.csv")), expected);
}

// Every command that opens an encrypted database asks for its password on a
// terminal when none is given, and works with the one typed.
TEST_F(EdbDataTest, CommandsAskForThePasswordOnATerminal) {
  ASSERT_EQ(Edb("sample db.edb --customers 2", "segredo").Status, 0);
  struct TCase {
    const char* Args;
    const char* Shows;
  };
  const TCase cases[] = {
      {"tables db.edb", "SOLVARIS"},
      {"schema db.edb SOLVARIS", "Table: SOLVARIS"},
      {"export db.edb SOLVARIS", "NOME"},
      {"ls db.edb", "SOLVARIS.dat"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    // The line feed ends the typed line, as the Enter key would.
    const TRun run = EdbOnTerminal(c.Args, "segredo\n");
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_NE(run.Out.find("Password: "), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find(c.Shows), std::string::npos) << run.Out;
    const TRun wrong = EdbOnTerminal(c.Args, "errado\n");
    EXPECT_NE(wrong.Status, 0) << wrong.Out;
    // The table's data must not appear before the password has been accepted, not even in a run
    // that fails later.
    EXPECT_EQ(wrong.Out.find(c.Shows), std::string::npos) << wrong.Out;
  }
}

TEST_F(EdbDataTest, BadRequestsAreClearErrors) {
  ASSERT_EQ(Edb("sample db.edb --customers 3").Status, 0);
  struct TCase {
    const char* Args;
    int Status;  // 2: a command line edb cannot take
    const char* Message;
  };
  // Status 2 is for a command line that cannot be understood, 1 for a valid request that fails on
  // the files or tables it names. The first case gives 1 because its words are fine and only the
  // existing table stops it.
  const TCase cases[] = {
      {"sample db.edb", 1, "the table SOLVARIS already exists in db.edb"},
      {"sample new.edb --customers 12x", 2, "--customers needs a whole number from 0 to 2147483647, not '12x'"},
      {"sample new.edb --seed -1", 2, "--seed needs a whole number"},
      {"sample new.edb --rows 5", 2, "edb sample takes no option --rows"},
      {"sample", 2, "usage: edb sample FILE"},
      {"export db.edb NADA", 1, "no table NADA in db.edb"},
      {"export missing.edb SOLVARIS", 1, "the file does not exist."},
      {"export db.edb SOLVARIS no/such/folder/out.csv", 1, "cannot create no/such/folder/out.csv"},
      {"export db.edb", 2, "usage: edb export FILE TABLE"},
  };
  for (const TCase& c : cases) {
    const TRun run = Edb(c.Args);
    EXPECT_EQ(run.Status, c.Status) << c.Args;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << c.Args << ": " << run.Err;
  }
  // The refused second sample left the customers as they were.
  EXPECT_EQ(ParseCsv(Edb("export db.edb SOLVARIS").Out).size(), 4u);
}

}  // namespace
