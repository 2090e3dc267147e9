// The new-customer window from "Novo Registro": a whole entry read back from
// the database file by edb, what is kept from one entry to the next, the
// stored values of the edge cases, the key filters, the situation letter,
// cancelling, a date that cannot be read and a list file that is missing.
#include "customers/cust_novo.h"

#include <QButtonGroup>
#include <QDate>
#include <QProcess>
#include <fstream>
#include <QPushButton>
#include <QRadioButton>
#include <map>
#include <sstream>

#include "customers/customer_lists.h"
#include "platform/ui/db_grid.h"
#include "tests/customers/customer_window_fixture.h"

namespace {

// Drives the new-customer window as an operator does: NewCustBtn opens it, Type fills its boxes,
// Button1 saves and Button2 cancels. The window is modal, so what a test does in it runs as a
// callback inside WhileShown, which returns once the window has closed. Start comes before any use
// of Form, and WriteCustomers, where a test needs existing rows, comes before Start. Results are
// read from the register's query EasyQuery1, from the scripted dialogs or, for one whole entry,
// from the database file through edb.
class TCustNovoTest : public TCustomerWindowTest {
protected:
  // Enters one customer: act fills the boxes, then "Gravar".
  void Enter(const std::function<void(TCustNovo&)>& fill) {
    TCustNovo& window = *Form->CustNovo;
    WhileShown(window, [&] { QTest::mouseClick(Form->NewCustBtn, Qt::LeftButton); },
               [&] {
                 // Runs before the save click, so checks made in fill see the window with nothing
                 // stored yet.
                 fill(window);
                 QTest::mouseClick(window.Button1, Qt::LeftButton);
               });
  }
};

// The rows of a table as edb exports it, each a map from column to value.
std::vector<std::map<std::string, std::string>> ExportedRows(const std::string& file) {
  QProcess edb;
  // The arguments go to the program as a list with no shell between, so a path with spaces arrives
  // whole.
  edb.start(EDB_PROGRAM, {"export", QString::fromStdString(file), "SOLVARIS"});
  // Waits for the program to end before its output is read; QProcess buffers the output meanwhile.
  // A run longer than 60000 ms is a failure.
  EXPECT_TRUE(edb.waitForFinished(60000));
  EXPECT_EQ(edb.exitCode(), 0) << edb.readAllStandardError().toStdString();
  std::istringstream csv(edb.readAllStandardOutput().toStdString());
  // The values typed here hold no comma, quote or line break, so a line
  // splits at its commas.
  const auto split = [](const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    // getline gives no field after a final comma: \"a,b,\" yields a and b only. The empty last
    // column is added here, or the row would be one value short of the header.
    if (!line.empty() && line.back() == ',') fields.push_back("");
    return fields;
  };
  std::string line;
  std::getline(csv, line);
  // getline stops at the line feed and leaves the carriage return of a CRLF break, which would
  // become part of the last column's name.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::vector<std::string> header = split(line);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(csv, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> values = split(line);
    // An ASSERT cannot be used in a function that returns a value, so the test goes on after a
    // mismatch and the loop below stops at the shorter of the two lists.
    EXPECT_EQ(values.size(), header.size()) << line;
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < header.size() && i < values.size(); ++i) row[header[i]] = values[i];
    rows.push_back(row);
  }
  return rows;
}

TEST_F(TCustNovoTest, AWholeEntryIsInTheDatabaseFileAsTyped) {
  Start();
  TCustNovo& w = *Form->CustNovo;
  // Ties a box to its column: the text typed into the box, and the text the column must hold in
  // the export.
  struct TBox {
    QWidget* Box;
    const char* Typed;
    const char* Column;
    const char* Stored;  // as edb exports it
  };
  // The rows show how an entry changes on its way to the file. Names and addresses are
  // upper-cased, accents included, the e-mail is lower-cased, and choices such as Viúvo keep their
  // case. Dates typed day first come out year first, and the amount 2.500,50 becomes 2500.50.
  const std::vector<TBox> boxes = {
      {w.ComboBox4, "banco do brasil", "BANCO", "BANCO DO BRASIL"},
      {w.Edit2, "josé da conceição", "NOME", "JOSÉ DA CONCEIÇÃO"},
      {w.JvDateEdit1, "15/03/1970", "NASCIMENTO", "1970-03-15"},
      {w.Edit23, "1970", "ANONASCIME", "1970"},
      {w.ComboBox10, "F", "SEXO", "F"},
      {w.ComboBox8, "PORTABILIDADE", "TIPOEMPRESTIMO", "PORTABILIDADE"},
      {w.ComboBox9, "APOSENTADO", "SERPENS", "APOSENTADO"},
      {w.ComboBox1, "são paulo", "NATURAL", "SÃO PAULO"},
      {w.Edit3, "12345678901", "CPF", "12345678901"},
      {w.ComboBox11, "Viúvo", "ESTADOCIVIL", "Viúvo"},
      {w.Edit4, "MG-12.345.678", "RG", "MG-12.345.678"},
      {w.ComboBox5, "mg", "UF", "MG"},
      {w.JvDateEdit2, "02/01/1990", "EMISSAO", "1990-01-02"},
      {w.Edit6, "joão pereira", "PAI", "JOÃO PEREIRA"},
      {w.Edit7, "maria josé", "MAE", "MARIA JOSÉ"},
      {w.ComboBox13, "Alugada", "TIPORESIDEN", "Alugada"},
      {w.Edit21, "12", "TEMPORESIDEN", "12"},
      {w.Edit8, "rua três", "ENDERECO", "RUA TRÊS"},
      {w.Edit24, "45B", "NUM", "45B"},
      {w.Edit25, "apto 2", "COMPLEM", "APTO 2"},
      {w.Edit9, "(31)3333-4444", "TELEFONE", "(31)3333-4444"},
      {w.Edit22, "(31)99999-8888", "CELULAR", "(31)99999-8888"},
      {w.Edit10, "centro", "BAIRRO", "CENTRO"},
      {w.ComboBox6, "belo horizonte", "CIDADE", "BELO HORIZONTE"},
      {w.ComboBox7, "mg", "ESTADO", "MG"},
      {w.Edit12, "30130000", "CEP", "30130000"},
      {w.Edit31, "professora", "CARGO", "PROFESSORA"},
      {w.Edit33, "educação", "SETOR", "EDUCAÇÃO"},
      {w.JvDateEdit5, "01/02/1995", "ADMISSAO", "1995-02-01"},
      {w.Edit32, "1234567", "MATRICULA", "1234567"},
      {w.Edit13, "siape9", "MATSIAPE", "SIAPE9"},
      {w.Edit14, "inst1", "MATINSTIT", "INST1"},
      {w.Edit15, "nb123", "NB", "NB123"},
      {w.ComboBox2, "secretaria de educação", "ORGAO", "SECRETARIA DE EDUCAÇÃO"},
      {w.Edit20, "av afonso pena 1000", "ENDTRAB", "AV AFONSO PENA 1000"},
      {w.Edit34, "(31)3222-1000", "TELCOMERCIAL", "(31)3222-1000"},
      {w.ComboBox3, "itaú unibanco", "BANCOEPOS", "ITAÚ UNIBANCO"},
      {w.Edit16, "1234-x", "AGENCIA", "1234-X"},
      {w.Edit17, "56789-0", "CONTA", "56789-0"},
      {w.Edit5, "10", "TEMPODECONTA", "10"},
      {w.Edit18, "carlos", "CONSULTOR", "CARLOS"},
      {w.Edit1, "Maria.Jose@Exemplo.com.BR", "EMAIL", "maria.jose@exemplo.com.br"},
      {w.JvCalcEdit5, "2.500,50", "SALLIQUIDO", "2500.50"},
      {w.JvCalcEdit2, "10000", "VALORSOLICITADO", "10000.00"},
      {w.JvCalcEdit3, "350,75", "PARCELA", "350.75"},
      {w.ComboBox12, "60", "PRAZO", "60"},
      {w.Edit11, "(31)3333-1111/2222", "REF01", "(31)3333-1111/2222"},
      {w.Edit26, "ana (irmã)", "NOMEREF01", "ANA (IRMÃ)"},
      {w.Edit27, "(31)3333-2222", "REF02", "(31)3333-2222"},
      {w.Edit28, "pedro", "NOMEREF02", "PEDRO"},
      {w.Edit29, "(31)3333-3333", "REF03", "(31)3333-3333"},
      {w.Edit30, "lúcia", "NOMEREF03", "LÚCIA"},
      {w.DBMemo1, "Cliente indicado pela irmã", "OBS", "Cliente indicado pela irmã"},
  };
  Enter([&](TCustNovo& window) {
    // The box pointers were collected before the window opened, which works because the register
    // shows the same CustNovo object each time.
    for (const TBox& box : boxes) Type(box.Box, QString::fromUtf8(box.Typed));
    // Button 3 is the situation with the letter V, expected in NOVO below.
    QTest::mouseClick(window.RadioGroup1Choices->button(3), Qt::LeftButton);
    Screenshot(window, "new-customer-filled.png");
  });
  EXPECT_EQ(Form->EasyQuery1.State(), dsBrowse);
  EXPECT_EQ(Form->EasyQuery1.RecordCount(), 1);
  EXPECT_TRUE(Form->EditCustBtn->isEnabled());
  EXPECT_TRUE(Dialogs.Shown().empty());
  // After this, w and the Box pointers must not be used; the checks below need only the Column and
  // Stored texts of each entry.
  Form.reset();  // the register closes the database file

  const auto rows = ExportedRows(LocalDatabaseFile().string());
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  for (const TBox& box : boxes) EXPECT_EQ(row.at(box.Column), box.Stored) << box.Column;
  const std::string today = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
  // Columns that no box in the table names. NOVO comes from the situation button, MUNICIPIO
  // repeats the city, both dates are the current day, and amounts left alone are stored as 0.00
  // rather than empty.
  const std::map<std::string, std::string> others = {
      {"NOVO", "V"},          {"MUNICIPIO", "BELO HORIZONTE"}, {"DATACAD", today}, {"ULTDATALT", today},
      {"MARGEM", "0.00"},     {"SALBRUTO", "0.00"},            {"SENHACONSI", ""}, {"USUARIO", ""},
      {"SENHAUSU", ""},       {"FUNCIONARIOPU", ""}};
  for (const auto& [column, stored] : others) EXPECT_EQ(row.at(column), stored) << column;
}

TEST_F(TCustNovoTest, EdgeValuesAreStoredAsTheRegisterExpects) {
  Start();
  Enter([&](TCustNovo& window) {
    // 50 letters are typed and 45 are stored. The CEP below is cut as well: the ten characters of
    // 30.130-000 become the eight of 30.130-0.
    Type(window.Edit2, QString(50, 'A'));
    Type(window.JvDateEdit1, "");
    Type(window.Edit12, "30.130-000");
    Type(window.ComboBox6, "contagem");
  });
  struct TCase {
    const char* Column;
    std::string Stored;
  };
  // Besides the typed boxes this covers what an untouched window stores: from NOVO to the end of
  // the list, the values are the choices it opens with.
  for (const TCase& c : {TCase{"NOME", std::string(45, 'A')}, TCase{"NASCIMENTO", "30/12/1899"},
                         TCase{"EMISSAO", "30/12/1899"}, TCase{"CEP", "30.130-0"}, TCase{"CIDADE", "CONTAGEM"},
                         TCase{"MUNICIPIO", "CONTAGEM"}, TCase{"NOVO", "C"}, TCase{"BANCO", "DIGITE"},
                         TCase{"PRAZO", "12"}, TCase{"SERPENS", "SERVIDOR"}, TCase{"TIPOEMPRESTIMO", "CONSIGNACAO"},
                         TCase{"UF", "AC"}, TCase{"SEXO", "M"}, TCase{"ESTADOCIVIL", "Solteiro"},
                         TCase{"TIPORESIDEN", "Própria"}})
    EXPECT_EQ(Field(c.Column), c.Stored) << c.Column;
  // An empty date is stored as the value 0, which reads as 30/12/1899, and not as null. Code that
  // looks for a missing date with IsNull would not find it.
  EXPECT_FALSE(Form->EasyQuery1.FieldByName("NASCIMENTO").IsNull());
  EXPECT_EQ(Form->EasyQuery1.FieldByName("NASCIMENTO").AsDateTime(), 0);
}

TEST_F(TCustNovoTest, ASecondEntryStartsWithTheBoxesAsTheFirstLeftThem) {
  Start();
  Enter([&](TCustNovo& window) {
    Type(window.Edit2, "PRIMEIRO");
    Type(window.ComboBox6, "NATAL");
    Type(window.DBMemo1, "nota do primeiro");
    QTest::mouseClick(window.RadioGroup1Choices->button(1), Qt::LeftButton);
  });
  Enter([&](TCustNovo& window) {
    // The boxes are not cleared between entries, so whatever is not retyped goes into the next
    // customer too: SEGUNDO is stored with the letter N although no situation is clicked for it.
    EXPECT_EQ(window.Edit2->text(), "PRIMEIRO");
    EXPECT_EQ(window.ComboBox6->currentText(), "NATAL");
    EXPECT_EQ(window.Edit19->text(), "N");
    EXPECT_EQ(window.RadioGroup1Choices->checkedId(), 1);
    EXPECT_EQ(window.DBMemo1->toPlainText(), "");  // the memo follows the new row
    Type(window.Edit2, "SEGUNDO");
  });
  ASSERT_EQ(Form->EasyQuery1.RecordCount(), 2);
  std::vector<std::string> names;
  // Field reads the current row only, so the loop moves the query through the table from its first
  // row. Joining the three values lets one comparison cover the contents, the order of the rows
  // and the empty memo of the second.
  for (Form->EasyQuery1.First(); !Form->EasyQuery1.Eof(); Form->EasyQuery1.Next())
    names.push_back(Field("NOME") + "/" + Field("NOVO") + "/" + Field("OBS"));
  EXPECT_EQ(names, (std::vector<std::string>{"PRIMEIRO/N/nota do primeiro", "SEGUNDO/N/"}));
}

TEST_F(TCustNovoTest, AfterSavingTheGridShowsTheFirstCustomer) {
  WriteCustomers(3, {"ANA", "BETO", "CARLA"});
  Start();
  // Leaves the first row, so that ANA being current after the save proves a move and not just an
  // unchanged position.
  Form->EasyQuery1.Last();
  Enter([&](TCustNovo& window) { Type(window.Edit2, "ZECA"); });
  EXPECT_EQ(Form->EasyQuery1.RecordCount(), 4);
  EXPECT_EQ(Field("NOME"), "ANA");
  // The grid keeps its own current index, so it is checked apart from the query's row.
  EXPECT_EQ(Form->DBGrid1->currentIndex().row(), 0);
}

TEST_F(TCustNovoTest, KeyFiltersDropOtherCharactersWithABeepAndEnterStoresNothing) {
  Start();
  TCustNovo& w = *Form->CustNovo;
  // Beeps is the number of typed characters that the box refuses.
  struct TCase {
    QWidget* Box;
    const char* Typed;
    const char* Shown;
    int Beeps;
  };
  // The filters differ from box to box. Edit9 drops the letter and the slash of (31)3a3/3-1, hence
  // two beeps, while Edit11 and Edit29 accept a slash. Edit12 takes dots and a hyphen but no
  // bracket, and Edit3 lets even a letter through.
  const TCase cases[] = {
      {w.Edit9, "(31)3a3/3-1", "(31)333-1", 2},     {w.Edit22, "99.88", "9988", 1},
      {w.Edit34, "(31)x", "(31)", 1},              {w.Edit11, "(31)1111/2222", "(31)1111/2222", 0},
      {w.Edit27, "1 2", "12", 1},                  {w.Edit29, "12/34", "12/34", 0},
      {w.Edit12, "30.130-000x", "30.130-000", 1},  {w.Edit12, "30)1", "301", 1},
      {w.Edit23, "19a7", "197", 1},                {w.Edit21, "1-", "1", 1},
      {w.Edit5, "x9", "9", 1},                     {w.ComboBox12, "4x8", "48", 1},
      {w.Edit3, "123.456.789-0a", "123.456.789-0a", 0},
  };
  WhileShown(w, [&] { QTest::mouseClick(Form->NewCustBtn, Qt::LeftButton); },
             [&] {
               for (const TCase& c : cases) {
                 // Beeps counts from the start of the test, so the difference belongs to this case
                 // alone. It includes the Backspace with which Type empties the box, which must
                 // add no beep.
                 const int before = Beeps();
                 Type(c.Box, c.Typed);
                 EXPECT_EQ(Shown(c.Box).toStdString(), c.Shown) << c.Typed;
                 EXPECT_EQ(Beeps() - before, c.Beeps) << c.Typed;
               }
               // Backspace passes every filter.
               QTest::keyClick(w.Edit9, Qt::Key_Backspace);
               // Edit9 still holds (31)333-1 from the first case, as no later case types into it.
               EXPECT_EQ(w.Edit9->text(), "(31)333-");
               // Enter in a box presses no button: nothing is stored half typed.
               QTest::keyClick(w.Edit2, Qt::Key_Return);
               EXPECT_TRUE(w.isVisible());
               // Still inserting means that Enter neither saved the row nor cancelled it.
               EXPECT_EQ(Form->EasyQuery1.State(), dsInsert);
               // The callback has to close the window itself, or WhileShown records a failure and
               // rejects it.
               QTest::mouseClick(w.Button2, Qt::LeftButton);
             });
}

TEST_F(TCustNovoTest, TheSituationShowsItsLetter) {
  Start();
  TCustNovo& w = *Form->CustNovo;
  WhileShown(w, [&] { QTest::mouseClick(Form->NewCustBtn, Qt::LeftButton); },
             [&] {
               EXPECT_EQ(w.Edit19->text(), "C");
               // Index 0 comes last because C already shows when the window opens, so clicking it
               // first would prove nothing.
               for (const auto& [index, letter] : {std::pair{2, "R"}, std::pair{3, "V"}, std::pair{0, "C"}}) {
                 QTest::mouseClick(w.RadioGroup1Choices->button(index), Qt::LeftButton);
                 EXPECT_EQ(w.Edit19->text(), letter);
               }
               QTest::mouseClick(w.Button2, Qt::LeftButton);
             });
}

TEST_F(TCustNovoTest, CancelOrEscapeDropsTheNewRow) {
  WriteCustomers(2, {"ANA", "BETO"});
  Start();
  TCustNovo& w = *Form->CustNovo;
  // Makes BETO current, so that a cancel which fell back to the first row would be noticed.
  Form->EasyQuery1.Last();
  for (const bool escape : {false, true}) {
    WhileShown(w, [&] { QTest::mouseClick(Form->NewCustBtn, Qt::LeftButton); },
               [&] {
                 // The row is begun when the window opens, not when it is saved, so cancelling has
                 // to remove it again.
                 EXPECT_EQ(Form->EasyQuery1.State(), dsInsert);
                 // The memo is tied to the new row while Edit2 is a plain box, so unsaved text of
                 // both kinds is tried.
                 Type(w.Edit2, "NINGUEM");
                 Type(w.DBMemo1, "nada");
                 if (escape)
                   QTest::keyClick(w.Edit2, Qt::Key_Escape);
                 else
                   QTest::mouseClick(w.Button2, Qt::LeftButton);
               });
    EXPECT_EQ(Form->EasyQuery1.State(), dsBrowse) << escape;
    EXPECT_EQ(Form->EasyQuery1.RecordCount(), 2) << escape;
    EXPECT_EQ(Field("NOME"), "BETO") << escape;  // the row that was current
  }
}

TEST_F(TCustNovoTest, ADateOrAmountThatCannotBeReadStopsTheSaveAndSaysWhy) {
  Start();
  TCustNovo& w = *Form->CustNovo;
  struct TCase {
    QLineEdit* Box;
    const char* Typed;
    const char* Message;
  };
  // The message quotes the typed text and the box's label. February has no day 31, 1/13/2000 has
  // month 13 when read day first, and 1,2,3 has two decimal commas.
  const TCase cases[] = {
      {w.JvDateEdit1, "31/02/1970", "\"31/02/1970\" não é uma data válida em \"Data de nascimento:\"."},
      {w.JvDateEdit5, "1/13/2000", "\"1/13/2000\" não é uma data válida em \"Admissão:\"."},
      {w.JvCalcEdit3, "1,2,3", "\"1,2,3\" não é um valor válido em \"Parcela:\"."},
  };
  for (const TCase& c : cases) {
    WhileShown(w, [&] { QTest::mouseClick(Form->NewCustBtn, Qt::LeftButton); },
               [&] {
                 Type(w.Edit2, "MARIA");
                 Type(c.Box, c.Typed);
                 QTest::mouseClick(w.Button1, Qt::LeftButton);
                 // A refused save leaves the window open, the row unfinished and the wrong text in
                 // its box, ready to be corrected.
                 EXPECT_TRUE(w.isVisible());
                 EXPECT_EQ(Form->EasyQuery1.State(), dsInsert);
                 EXPECT_EQ(c.Box->text(), c.Typed);
                 // Corrected, the entry is stored.
                 Type(c.Box, "");
                 // An empty date or amount is accepted, so this click stores the customer and
                 // closes the window.
                 QTest::mouseClick(w.Button1, Qt::LeftButton);
               });
    // Has to stop the test when no dialog was shown, since back() on an empty list is undefined.
    ASSERT_FALSE(Dialogs.Shown().empty());
    EXPECT_EQ(Dialogs.Shown().back().Kind, TScriptedDialogService::TKind::Warning);
    // The dialog's text is ANSI and the expected message is UTF-8, so it is converted before the
    // comparison.
    EXPECT_EQ(AnsiToUtf8(Dialogs.Shown().back().Text), c.Message);
  }
  // One row for each of the three cases, stored by its second click; the refused clicks added
  // none.
  EXPECT_EQ(Form->EasyQuery1.RecordCount(), 3);
}

TEST_F(TCustNovoTest, AMissingListFileStopsTheCommandBeforeARowIsBegun) {
  Start();
  const std::filesystem::path orgaos = ListFileName(DataFolder(), TCustomerList::Orgaos);
  // Makes sure that the removal takes away a file that was there, and that the path is the right
  // one.
  ASSERT_TRUE(std::filesystem::exists(orgaos));
  std::filesystem::remove(orgaos);
  // Clicked without WhileShown: the window must not open, so there is no modal loop to act in.
  QTest::mouseClick(Form->NewCustBtn, Qt::LeftButton);
  EXPECT_FALSE(Form->CustNovo->isVisible());
  // A row begun before the list failed to load would leave the query in dsInsert, with no window
  // to save or cancel it.
  EXPECT_EQ(Form->EasyQuery1.State(), dsBrowse);
  ASSERT_EQ(Dialogs.Shown().size(), 1u);
  EXPECT_EQ(Dialogs.Shown()[0].Kind, TScriptedDialogService::TKind::Error);
  EXPECT_EQ(Dialogs.Shown()[0].Text, "Cannot open file \"" + orgaos.string() + "\"");
}

TEST_F(TCustNovoTest, TheListsFillTheDropDownsAndKeepTheirTexts) {
  Start();
  // Replaces the file after Start and before the click, which shows that the lists are read when
  // the window opens. The temporary stream closes at the end of the statement, so the file is
  // complete by then.
  std::ofstream(ListFileName(DataFolder(), TCustomerList::Bancos), std::ios::binary) << "ZETA\r\nALFA\r\nBETA\r\n";
  TCustNovo& w = *Form->CustNovo;
  WhileShown(w, [&] { QTest::mouseClick(Form->NewCustBtn, Qt::LeftButton); },
             [&] {
               // Both boxes are filled from the bank list and sorted: ZETA, ALFA, BETA becomes
               // ALFA, BETA, ZETA. Filling them must leave the text DIGITE alone, although the
               // list does not hold it.
               for (QComboBox* sortedBox : {w.ComboBox3, w.ComboBox4}) {
                 // A failed ASSERT returns from this lambda only; WhileShown then closes the
                 // window.
                 ASSERT_EQ(sortedBox->count(), 3);
                 EXPECT_EQ(sortedBox->itemText(0), "ALFA");
                 EXPECT_EQ(sortedBox->itemText(2), "ZETA");
                 EXPECT_EQ(sortedBox->currentText(), "DIGITE");
               }
               EXPECT_EQ(w.ComboBox9->itemText(0), "SERVIDOR");  // as the file has them
               EXPECT_EQ(w.ComboBox9->currentText(), "SERVIDOR");
               EXPECT_EQ(w.ComboBox12->count(), 70);
               EXPECT_EQ(w.JvDateEdit3->text(), QDate::currentDate().toString("dd/MM/yyyy"));
               EXPECT_TRUE(w.JvDateEdit4->isReadOnly());
               EXPECT_TRUE(w.JvCalcEdit1->isReadOnly());
               EXPECT_EQ(w.JvCalcEdit1->text(), "0,00");
               EXPECT_EQ(w.windowTitle(), "Cliente Novo");
               EXPECT_EQ(w.size(), QSize(866, 738));
               QTest::mouseClick(w.Button2, Qt::LeftButton);
             });
}

}  // namespace
