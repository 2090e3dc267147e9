// The register window through its controls: the first start, the location
// states of the configuration file, the count and the edit buttons, the
// keys, the calculator and exit; databases that cannot be opened.
#include "app/main_form.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QProcess>
#include <QTimer>
#include <fstream>

#include "platform/ui/db_grid.h"
#include "tests/app/register_fixture.h"
#include <QMenu>
#include <QMenuBar>

namespace {

using TMainFormTest = TRegisterTest;

// Binary mode keeps the \r\n pairs and single-byte accents that the expected texts spell out. A
// file that does not open reads as an empty string.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Nothing is prepared here, so the folder, the database and the configuration file that are
// checked below are all made by the start itself.
TEST_F(TMainFormTest, FirstStartMakesTheDataFolderTheConfigurationAndAnEmptyRegister) {
  TMainForm& form = Start();
  EXPECT_EQ(form.windowTitle(), "Cadastro de Solvaris");
  EXPECT_TRUE(std::filesystem::exists(LocalDatabaseFile()));
  // The whole file is compared, which fixes the order of the keys and the line ends too. The
  // section name is split after \xF5 because the "E" that follows would be read as part of the
  // hexadecimal escape.
  EXPECT_EQ(FileText(ConfigFileName()), "[CONFIGURA\xC7\xF5" "ES]\r\nServidor=" + LocalDatabaseFile().string() +
                                            "\r\nBase=Local\r\n");
  // The new file already says "Local", yet the label stays empty during this first run. The menu
  // items follow the local state, while the backup at exit does not run.
  EXPECT_EQ(Text(form.Label9), "");
  EXPECT_EQ(Text(form.Quem), "SOLVARIS");
  EXPECT_EQ(Text(form.Label4), "");  // zero shows as an empty text
  EXPECT_FALSE(form.ConfigurarLocal1->isEnabled());
  EXPECT_TRUE(form.ConfigurarServidor1->isEnabled());
  EXPECT_FALSE(form.EditCustBtn->isEnabled());
  EXPECT_FALSE(form.DeleteCustBtn->isEnabled());
  EXPECT_EQ(form.DBGrid1->Model().rowCount(), 0);
  // The grid has its 60 columns even when the table has no rows.
  EXPECT_EQ(form.DBGrid1->Model().columnCount(), 60);
  EXPECT_TRUE(Dialogs.Shown().empty());
  Screenshot(form, "register-empty.png");

  // Exit with an empty location starts no backup.
  Dialogs.QueueAnswer(TDialogAnswer::Yes);
  EXPECT_TRUE(form.close());
  EXPECT_EQ(BackupStarts, 0);
}

TEST_F(TMainFormTest, TheLocationOfTheConfigurationSetsTheMenuAndTheBackupAtExit) {
  struct TCase {
    const char* Base;
    bool ServerItem, LocalItem;
    int Backups;
  };
  // The location is matched exactly: "local" in small letters counts as neither place, like an
  // empty one, so both menu items stay enabled and no backup starts. Only "Local" starts the
  // backup.
  for (const TCase& c : {TCase{"Local", true, false, 1}, TCase{"Servidor", false, true, 0},
                         TCase{"local", true, true, 0}, TCase{"", true, true, 0}}) {
    WriteConfig(LocalDatabaseFile().string(), c.Base);
    // The counter belongs to the fixture and would otherwise carry the backup of the first case
    // into the following ones.
    BackupStarts = 0;
    // Start() destroys the window of the previous case before it builds the new one, which then
    // reads the configuration just written.
    TMainForm& form = Start();
    EXPECT_EQ(Text(form.Label9), c.Base);
    EXPECT_EQ(form.ConfigurarServidor1->isEnabled(), c.ServerItem) << c.Base;
    EXPECT_EQ(form.ConfigurarLocal1->isEnabled(), c.LocalItem) << c.Base;
    Dialogs.QueueAnswer(TDialogAnswer::Yes);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(BackupStarts, c.Backups) << c.Base;
  }
}

TEST_F(TMainFormTest, TheOfficeDetailsAreReadAtStart) {
  WriteConfig(LocalDatabaseFile().string(), "Local");
  TIniFile config(ConfigFileName());
  // These values are plain ASCII, so the UTF-8 text from toStdString can be compared with them
  // directly.
  const char* values[] = {"CREDI", "Maria Souza", "Rua A, 10", "12.345.678/0001-90", "(11) 3333-4444"};
  const char* keys[] = {"Apelido", "Usuario", "Endereco", "CNPJ", "Telefones"};
  for (int i = 0; i < 5; ++i) config.WriteString(kConfigSection, keys[i], values[i]);
  TMainForm& form = Start();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(form.OfficeDetails[i]->text().toStdString(), values[i]);
}

TEST_F(TMainFormTest, ExitAnsweredNoKeepsTheWindow) {
  WriteConfig(LocalDatabaseFile().string(), "Local");
  TMainForm& form = Start();
  // Each attempt to leave takes one queued answer, so an answer is queued before the close box and
  // another before the menu command.
  Dialogs.QueueAnswer(TDialogAnswer::No);
  EXPECT_FALSE(form.close());  // the close box
  Dialogs.QueueAnswer(TDialogAnswer::No);
  form.Sair1->trigger();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(BackupStarts, 0);
  // Two messages show that both ways out ask the question, and that neither asks it twice.
  ASSERT_EQ(Dialogs.Shown().size(), 2u);
  EXPECT_EQ(Dialogs.Shown()[0].Text, "Deseja mesmo sair ?");
  EXPECT_EQ(Dialogs.Shown()[0].Title, "Aten\xE7\xE3o...");
}

TEST_F(TMainFormTest, CountsAndEditButtonsFollowTheRegister) {
  // No configuration is written, so the location label is empty although the local database
  // already exists and holds customers.
  WriteCustomers(500);
  TMainForm& form = Start();
  form.resize(1000, 700);
  EXPECT_EQ(Text(form.Label4), "500");
  EXPECT_EQ(Text(form.Label9), "");
  EXPECT_TRUE(form.EditCustBtn->isEnabled());
  EXPECT_TRUE(form.DeleteCustBtn->isEnabled());
  EXPECT_EQ(form.DBGrid1->Model().rowCount(), 500);
  // The first row is the current one right after the start, which gives the edit and delete
  // buttons a customer to work on.
  EXPECT_EQ(form.DBGrid1->Model().CurrentRow(), 0);
  Screenshot(form, "register-500.png");
}

TEST_F(TMainFormTest, EnterInTheSearchBoxMovesTheFocusAndDoesNotSearch) {
  WriteCustomers(20);
  TMainForm& form = Start();
  // Keyboard focus works only in an active window, so the window is made active before the box is
  // given the focus.
  QApplication::setActiveWindow(&form);
  form.FilterCondition->setFocus();
  QTest::keyClicks(form.FilterCondition, "maria");
  EXPECT_EQ(form.FilterCondition->currentText(), "MARIA");  // typed in capitals
  // The key goes to whichever widget has the focus, since an editable combo box can pass it to its
  // inner line edit. For the same reason the check below accepts either the box or its line edit.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QWidget* focused = QApplication::focusWidget();
  EXPECT_TRUE(focused == form.ComboBox1 || focused == form.ComboBox1->lineEdit());
  // A search for MARIA would change the count or report that nothing was found; neither happens.
  EXPECT_EQ(Text(form.Label4), "20");
  EXPECT_TRUE(Dialogs.Shown().empty());
}

// The calculator is modal: it is closed as soon as it shows.
std::string CalculatorShownBy(const std::function<void()>& action) {
  std::string title;
  // The timer has to be started before the action, because the action does not return while the
  // calculator is open. It fires in the dialog's own event loop, notes the title and closes the
  // dialog, which lets the action finish. The title stays empty if no modal window is up at that
  // moment.
  QTimer::singleShot(0, [&] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      title = dialog->windowTitle().toStdString();
      dialog->close();
    }
  });
  action();
  return title;
}

TEST_F(TMainFormTest, CtrlCOpensTheCalculatorEvenInATextBox) {
  TMainForm& form = Start();
  QApplication::setActiveWindow(&form);
  EXPECT_EQ(form.Calculadora1->text(), "Calculadora");
  EXPECT_EQ(form.Calculadora1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
  form.DBGrid1->setFocus();
  EXPECT_EQ(CalculatorShownBy([&] { QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier); }), "Calculadora");
  // Ctrl+C is also the copy key of a text box. This second case checks that the menu shortcut wins
  // while the cursor is in the search box.
  form.FilterCondition->setFocus();
  EXPECT_EQ(CalculatorShownBy([&] { QTest::keyClick(form.FilterCondition->lineEdit(), Qt::Key_C, Qt::ControlModifier); }),
            "Calculadora");
}

TEST_F(TMainFormTest, TheWindowHasEveryCommandOfTheRegister) {
  TMainForm& form = Start();
  std::vector<std::string> letters;
  for (QPushButton* button : form.LetterButtons) letters.push_back(button->text().toStdString());
  // There are 25 buttons, with none for Y. The letters up to X sit at their place in the alphabet,
  // so M is index 12, but Z is index 24.
  EXPECT_EQ(letters, (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                                "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Z"}));
  EXPECT_EQ(form.Button10->text(), "Todos");
  std::vector<std::string> menu;
  for (QAction* top : form.menuBar()->actions()) {
    menu.push_back(top->text().toStdString());
    // Items are indented under their menu and separators become "-", so a single flat list checks
    // names, order and nesting together.
    for (QAction* item : top->menu()->actions()) menu.push_back("  " + (item->isSeparator() ? "-" : item->text().toStdString()));
  }
  EXPECT_EQ(menu, (std::vector<std::string>{"Arquivo", "  Editar", "  -", "  Sair", "Relatórios",
                                             "  Gerador de Relatórios", "  Scaner (Twain)", "  Ficha Cliente em Branco",
                                             "  Ficha Cliente Corrente", "Ferramentas", "  Configurar Servidor",
                                             "  Configurar Local", "  -", "  Manutenção da Tabela",
                                             "  Cópia de Segurança", "  Calculadora", "  Sobre o Solvaris 1.0"}));
  EXPECT_EQ(form.ComboBox1->currentText(), "NOME");
  EXPECT_EQ(form.ComboBox1->count(), 17);
  form.CpiadeSegurana1->trigger();
  // Dialog texts are compared as single-byte text, whereas the menu texts above are UTF-8 because
  // they come from toStdString.
  EXPECT_EQ(Shown(TScriptedDialogService::TKind::Information), std::vector<std::string>{"Ainda n\xE3o Implementdado..."});
}

// A database file that cannot be opened: the error box, then the way on; the
// file stays as it was.
TEST_F(TMainFormTest, ADatabaseThatCannotBeOpenedLeavesAWayOn) {
  // The folder is made by hand because this test writes its file before any register has started.
  std::filesystem::create_directories(DataFolder());
  const std::string damaged = LocalDatabaseFile().string();
  {
    std::ofstream out(damaged, std::ios::binary);
    // The inner scope closes the stream, so all 4096 bytes are on disk before the register tries
    // to open them.
    out << std::string(4096, 'x');
  }
  WriteConfig(damaged, "Local");
  TMainForm& form = Start();
  const std::vector<std::string> errors = Shown(TScriptedDialogService::TKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(Shown(TScriptedDialogService::TKind::Warning).size(), 1u);
  // The label keeps "Quem" instead of changing to "SOLVARIS" as it does after a successful start.
  EXPECT_EQ(Text(form.Quem), "Quem");
  EXPECT_EQ(FileText(damaged), std::string(4096, 'x'));
  EXPECT_EQ(form.DBGrid1->Model().rowCount(), 0);

  // Another file, chosen through "Configurar Servidor".
  const std::string other = (Home.Path() / "outro.edb").string();
  WriteCustomersTo(other, 3);
  // The server item must stay enabled after the failure although the configuration says "Local";
  // choosing another file depends on it.
  ASSERT_TRUE(form.ConfigurarServidor1->isEnabled());
  Dialogs.QueuePath(other);
  form.ConfigurarServidor1->trigger();
  EXPECT_EQ(Text(form.Label9), "Servidor");
  EXPECT_EQ(Text(form.Label4), "3");
  TIniFile config(ConfigFileName());
  EXPECT_EQ(config.ReadString(kConfigSection, "Servidor", ""), other);
  EXPECT_EQ(config.ReadString(kConfigSection, "Base", ""), "Servidor");
  // The damaged file is compared once more, since the switch to the other database must not touch
  // it either.
  EXPECT_EQ(FileText(damaged), std::string(4096, 'x'));
}

TEST_F(TMainFormTest, AMissingServerFileIsNotCreatedAndTheLocalOneIsTheWayOn) {
  const std::string missing = (Home.Path() / "servidor" / "Solvaris.edb").string();
  // The folder exists and only the file is missing, so creating the file would be possible and the
  // check that it does not exist has a meaning.
  std::filesystem::create_directories(Home.Path() / "servidor");
  WriteConfig(missing, "Servidor");
  TMainForm& form = Start();
  const std::vector<std::string> errors = Shown(TScriptedDialogService::TKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(missing), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(missing));
  ASSERT_TRUE(form.ConfigurarLocal1->isEnabled());
  form.ConfigurarLocal1->trigger();
  EXPECT_EQ(Text(form.Label9), "Local");
  EXPECT_EQ(form.DBGrid1->Model().rowCount(), 0);
  // No local database was prepared, so an open query with no rows shows that the command made an
  // empty one and opened it.
  EXPECT_TRUE(form.EasyQuery1.Active());
}

TEST_F(TMainFormTest, AnEncipheredDatabaseWithoutItsPasswordIsAnErrorNotACrash) {
  std::filesystem::create_directories(DataFolder());
  const std::string file = LocalDatabaseFile().string();
  {
    // The database is created with a password, and the scope ends before its bytes are read for
    // the later comparison.
    TOwnDatabase database(file, "segredo");
    database.CreateDatabase();
  }
  const std::string before = FileText(file);
  WriteConfig(file, "Local");
  TMainForm& form = Start();
  EXPECT_EQ(Shown(TScriptedDialogService::TKind::Error).size(), 1u);
  EXPECT_EQ(Text(form.Quem), "Quem");
  EXPECT_EQ(FileText(file), before);
}

}  // namespace

namespace {

// Another program holds the database for writing: this register opens it
// read-only and says so, and offers no command that would write.
TEST_F(TRegisterTest, ASecondProgramOnTheDatabaseGetsAReadOnlyRegister) {
  WriteCustomers(5);
  WriteConfig(LocalDatabaseFile().string(), "Local");
  QProcess holder;
  holder.start(HOLD_DATABASE_PROGRAM, {QString::fromStdString(LocalDatabaseFile().string())});
  // Waiting for "ready" fixes the order: the other program has the file first, and the register
  // comes second and gets it read-only.
  ASSERT_TRUE(holder.waitForReadyRead(30000));
  ASSERT_EQ(holder.readLine().trimmed(), "ready");

  TMainForm& form = Start();
  EXPECT_TRUE(form.EasyDatabase1.ReadOnly());
  EXPECT_EQ(Text(form.Label4), "5");
  EXPECT_FALSE(form.ReadOnlyLabel->isHidden());
  EXPECT_EQ(form.windowTitle(), "Cadastro de Solvaris (somente leitura)");
  EXPECT_EQ(Shown(TScriptedDialogService::TKind::Information).size(), 1u);
  EXPECT_TRUE(Shown(TScriptedDialogService::TKind::Error).empty());
  EXPECT_FALSE(form.NewCustBtn->isEnabled());
  // With 5 customers in the register, the edit and delete buttons would normally be enabled; here
  // it is the read-only state that keeps them off.
  EXPECT_FALSE(form.EditCustBtn->isEnabled());
  EXPECT_FALSE(form.DeleteCustBtn->isEnabled());

  // The end of its input makes the holder close the database and finish with exit code 0.
  holder.closeWriteChannel();
  ASSERT_TRUE(holder.waitForFinished(30000));
  EXPECT_EQ(holder.exitCode(), 0);
}

}  // namespace
