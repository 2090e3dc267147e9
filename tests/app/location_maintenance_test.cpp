// The "Ferramentas" commands: the server and local locations with a filter
// in force, compaction under the progress window, the progress window's
// close, and the about window with the office details it saves.
#include <QAction>
#include <QLineEdit>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "app/about_box.h"
#include "app/progress_form.h"
#include "app/register_sql.h"
#include "platform/ui/qt_text.h"
#include "tests/app/register_fixture.h"

namespace {

using TLocationTest = TRegisterTest;
using TKind = TScriptedDialogService::TKind;

// The file is read in binary mode so that line ends and accented bytes come back exactly as
// stored; the tests compare whole files before and after a command. A file that does not open
// gives an empty string.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every shown name begins with the letter.
void ExpectAllBeginWith(TDataSet& query, char letter) {
  // The walk moves the query's own cursor and leaves it at the end. With no rows nothing is
  // compared, so the row count has to be checked separately. An empty name fails, because substr
  // then gives an empty string instead of the letter.
  for (query.First(); !query.Eof(); query.Next())
    EXPECT_EQ(query.FieldByName("NOME").AsString().substr(0, 1), std::string(1, letter));
}

TEST_F(TLocationTest, TheServerFileOpensWithTheLetterFilterInForce) {
  WriteCustomers(10, {"MARIA", "MARCOS"});
  // The server file gets other names and another count than the local one, so the figures after
  // the switch can only come from the file just opened.
  const std::string server = (Home.Path() / "servidor.edb").string();
  WriteCustomersTo(server, 30, {"MIRIAM", "MOACIR", "MELISSA", "ANA"});
  WriteConfig(LocalDatabaseFile().string(), "Local");
  TMainForm& form = Start();
  QTest::mouseClick(form.LetterButtons[12], Qt::LeftButton);  // "M"
  ASSERT_EQ(Text(form.Label7), "LETRA M");

  // Cancelled: nothing changes.
  const std::string config = FileText(ConfigFileName());
  Dialogs.QueuePath(std::nullopt);
  form.ConfigurarServidor1->trigger();
  EXPECT_EQ(FileText(ConfigFileName()), config);
  EXPECT_EQ(Text(form.Label9), "Local");
  EXPECT_TRUE(form.ConfigurarServidor1->isEnabled());

  // The path is queued before the trigger because the command asks for it while trigger() is still
  // running.
  Dialogs.QueuePath(server);
  form.ConfigurarServidor1->trigger();
  EXPECT_EQ(Dialogs.Shown().back().Title, "Configurar Servidor");
  EXPECT_EQ(Text(form.Label9), "Servidor");
  EXPECT_EQ(Text(form.Label7), "LETRA M");
  ASSERT_EQ(form.EasyQuery1.SQL().Count(), 1);
  EXPECT_EQ(form.EasyQuery1.SQL()[0], LetterSql('M'));
  // Three of the names given to the server file begin with M (MIRIAM, MOACIR, MELISSA). Generated
  // customers may add more, hence "at least 3" here and a comparison of the label with the real
  // count below.
  EXPECT_GE(form.EasyQuery1.RecordCount(), 3);
  EXPECT_EQ(Text(form.Label4), std::to_string(form.EasyQuery1.RecordCount()));
  ExpectAllBeginWith(form.EasyQuery1, 'M');
  EXPECT_FALSE(form.ConfigurarServidor1->isEnabled());
  EXPECT_TRUE(form.ConfigurarLocal1->isEnabled());
  // This object is read again after the switch back to the local file, so its later reads must
  // give what the register has written in the meantime.
  TIniFile ini(ConfigFileName());
  EXPECT_EQ(ini.ReadString(kConfigSection, "Servidor", ""), server);
  EXPECT_EQ(ini.ReadString(kConfigSection, "Base", ""), "Servidor");

  // Back to the local file, the filter still in force.
  form.ConfigurarLocal1->trigger();
  EXPECT_EQ(Text(form.Label9), "Local");
  EXPECT_EQ(Text(form.Label7), "LETRA M");
  ExpectAllBeginWith(form.EasyQuery1, 'M');
  // "Servidor" holds the path of the file in use even when that file is the local one; "Base" is
  // what tells the two locations apart.
  EXPECT_EQ(ini.ReadString(kConfigSection, "Servidor", ""), LocalDatabaseFile().string());
  EXPECT_EQ(ini.ReadString(kConfigSection, "Base", ""), "Local");
  EXPECT_FALSE(form.ConfigurarLocal1->isEnabled());
  EXPECT_TRUE(Shown(TKind::Error).empty());
}

// A clock that moves 100 ms at each reading and notes whether the window
// was still up.
struct TStepClock {
  // The lambdas add before they return, so the first reading gives 1100, not 1000.
  uint64_t Now = 1000;
  std::vector<bool> Visible;
};

TEST_F(TLocationTest, CompactionWithNothingToReportReopensTheRegisterSilently) {
  WriteCustomers(40, {"MARIA"});
  TMainForm& form = Start();
  QTest::mouseClick(form.LetterButtons[12], Qt::LeftButton);  // "M"
  // The count under the filter is kept so that the reopened query can be checked for the same
  // filter, not merely for being open.
  const int shown = form.EasyQuery1.RecordCount();
  TStepClock clock;
  TFormProgressCancel& progress = *form.FormProgressCancel;
  // The progress window takes its time from this function, so the test controls how long its
  // closing wait lasts and needs no real delay.
  progress.Clock = [&] {
    clock.Visible.push_back(progress.isVisible());
    return clock.Now += 100;
  };
  form.ManutenodaTabela1->trigger();
  EXPECT_TRUE(Dialogs.Shown().empty());
  EXPECT_FALSE(progress.isVisible());
  EXPECT_EQ(progress.windowTitle(), "Compactando Tabela de Solvaris");
  EXPECT_EQ(progress.lbCaption->text(), "Compacting database ...");
  EXPECT_EQ(progress.Indicator->value(), 100);
  // At least one reading proves that the window went through its timed close during the command.
  EXPECT_FALSE(clock.Visible.empty());
  EXPECT_TRUE(form.EasyQuery1.Active());
  EXPECT_EQ(form.EasyQuery1.RecordCount(), shown);
  EXPECT_EQ(Text(form.Label7), "LETRA M");
  // Lifting the filter shows all 40 customers again: compaction dropped none of them, including
  // those hidden by the letter.
  QTest::mouseClick(form.Button10, Qt::LeftButton);
  EXPECT_EQ(form.EasyQuery1.RecordCount(), 40);
}

TEST_F(TLocationTest, CompactionThatFailsLeavesTheRegisterClosedAndSaysWhy) {
  WriteCustomers(3);
  TMainForm& form = Start();
  TFormProgressCancel& progress = *form.FormProgressCancel;
  uint64_t now = 0;
  progress.Clock = [&] { return now += 250; };
  // The register already has the database open here. Putting a folder at the same path makes the
  // compaction fail when it needs the file by name.
  std::filesystem::remove(LocalDatabaseFile());
  std::filesystem::create_directory(LocalDatabaseFile());  // no longer a file that opens
  form.ManutenodaTabela1->trigger();
  EXPECT_EQ(Shown(TKind::Error).size(), 1u);
  EXPECT_FALSE(progress.isVisible());
  // The query stays closed, unlike after a successful compaction, since there is no file left to
  // reopen.
  EXPECT_FALSE(form.EasyQuery1.Active());
}

TEST_F(TLocationTest, TheProgressWindowKeepsTheFullBarForHalfASecondThenCloses) {
  TStepClock clock;
  TFormProgressCancel progress;
  progress.Clock = [&] {
    clock.Visible.push_back(progress.isVisible());
    return clock.Now += 100;
  };
  QWidget disabled;
  disabled.setEnabled(false);
  // The windows in this list are enabled again when the progress window closes, which the check on
  // "disabled" further down confirms.
  progress.EWindowList = {&disabled};
  progress.show();
  progress.SetIndicator(60);
  Screenshot(progress, "progress.png");
  QTest::mouseClick(progress.bnCancel, Qt::LeftButton);
  EXPECT_TRUE(progress.bCancel);

  // A close asked for with mResult 2 is refused once.
  progress.mResult = 2;
  // The refusal changes mResult from 2 to 1, so the next close goes through. It also returns
  // before the clock is read, which is why no reading has been noted yet.
  EXPECT_FALSE(progress.close());
  EXPECT_EQ(progress.mResult, 1);
  EXPECT_TRUE(clock.Visible.empty());

  // The bar jumps from 60 to 100 and the window waits on the clock: readings 1100, 1200, 1300,
  // 1400, 1500 and 1600, six in all, the last one 500 ms after the first.
  EXPECT_TRUE(progress.close());
  EXPECT_FALSE(progress.isVisible());
  EXPECT_EQ(progress.Indicator->value(), 100);
  // Readings from the start to 500 ms later, the window up at each of them.
  EXPECT_EQ(clock.Visible, std::vector<bool>(6, true));
  EXPECT_TRUE(disabled.isEnabled());

  progress.show();  // showing again clears the cancel
  EXPECT_FALSE(progress.bCancel);
}

TEST_F(TLocationTest, TheAboutWindowShowsAndSavesTheOfficeDetails) {
  WriteConfig(LocalDatabaseFile().string(), "Local");
  // Keys, values and the OfficeDetails boxes share one order, so index 1 is "Usuario" in all
  // three.
  const char* keys[] = {"Apelido", "Usuario", "Endereco", "CNPJ", "Telefones"};
  const char* values[] = {"CREDI", "Jo\xE3o Souza", "Rua A, 10", "12.345.678/0001-90", "(11) 3333-4444"};
  {
    // The details must be in the file before Start(), because the register reads them when it
    // starts.
    TIniFile config(ConfigFileName());
    for (int i = 0; i < 5; ++i) config.WriteString(kConfigSection, keys[i], values[i]);
  }
  TMainForm& form = Start();
  TAboutBox& about = *form.AboutBox;
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.windowTitle(), "Inform");
  QTest::mouseClick(form.Image1, Qt::LeftButton);
  ASSERT_TRUE(about.isVisible());
  EXPECT_EQ(about.size(), QSize(407, 274));
  // AnsiOf turns the Qt text back into single-byte text, the form in which the accented name was
  // written to the file.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(AnsiOf(about.OfficeDetails[i]->text()), values[i]);
  Screenshot(about, "about.png");

  about.OfficeDetails[1]->setText(QString::fromUtf8("Ana Lúcia"));
  about.OfficeDetails[2]->clear();
  QTest::mouseClick(about.OKButton, Qt::LeftButton);
  const TIniFile config(ConfigFileName());
  // The literal is split after \xFA because the "c" that follows is a hexadecimal digit and would
  // otherwise become part of the escape.
  EXPECT_EQ(config.ReadString(kConfigSection, "Usuario", ""), "Ana L\xFA" "cia");
  // The raw bytes are searched because ReadString with an empty default gives the same answer for
  // an emptied key and for a missing one.
  EXPECT_NE(FileText(ConfigFileName()).find("\r\nEndereco=\r\n"), std::string::npos);
  EXPECT_EQ(config.ReadString(kConfigSection, "Base", ""), "Local");
  EXPECT_EQ(AnsiOf(form.OfficeDetails[1]->text()), values[1]);  // the register keeps what it read at start

  QTest::mouseClick(about.JvHTButton1, Qt::LeftButton);
  EXPECT_FALSE(about.isVisible());
  form.SobreoSolvaris101->trigger();
  EXPECT_TRUE(about.isVisible());
}

TEST(TAboutBoxAddress, TheFirstIPv4AddressOutsideTheLoopbackIsShown) {
  struct TCase {
    std::vector<const char*> Addresses;
    const char* Shown;
  };
  for (const TCase& c : {TCase{{}, ""}, TCase{{"::1", "127.0.0.1"}, "127.0.0.1"},
                         TCase{{"127.0.0.1", "fe80::1", "192.168.0.5", "10.0.0.2"}, "192.168.0.5"},
                         TCase{{"2001:db8::5"}, ""}}) {
    QList<QHostAddress> addresses;
    for (const char* a : c.Addresses) addresses.append(QHostAddress(QString(a)));
    EXPECT_EQ(TAboutBox::LocalIPv4(addresses).toStdString(), c.Shown);
  }
}

// Another program holds the database: compaction is refused with a clear
// message instead of running on a file it may not rewrite, and the register
// stays open.
TEST_F(TLocationTest, CompactionLeavesADatabaseHeldByAnotherProgramAlone) {
  WriteCustomers(5);
  WriteConfig(LocalDatabaseFile().string(), "Local");
  QProcess holder;
  holder.start(HOLD_DATABASE_PROGRAM, {QString::fromStdString(LocalDatabaseFile().string())});
  // The register may start only after "ready" has arrived; before that the other program might not
  // hold the file yet, and the register could open it for writing.
  ASSERT_TRUE(holder.waitForReadyRead(30000));
  ASSERT_EQ(holder.readLine().trimmed(), "ready");
  TMainForm& form = Start();
  ASSERT_TRUE(form.EasyDatabase1.ReadOnly());
  const std::string before = FileText(LocalDatabaseFile());
  uint64_t now = 0;
  form.FormProgressCancel->Clock = [&] { return now += 250; };
  form.ManutenodaTabela1->trigger();
  // The first message comes from the start, where the register reports that it is read-only; the
  // second is the refusal checked here.
  ASSERT_EQ(Dialogs.Shown().size(), 2u);
  EXPECT_EQ(Dialogs.Shown()[1].Kind, TKind::Warning);
  EXPECT_EQ(Dialogs.Shown()[1].Text, "O banco de dados est\xE1 aberto em outro programa: a compacta\xE7\xE3o n\xE3o foi feita.");
  EXPECT_FALSE(form.FormProgressCancel->isVisible());
  EXPECT_TRUE(form.EasyQuery1.Active());
  EXPECT_EQ(form.EasyQuery1.RecordCount(), 5);
  EXPECT_EQ(FileText(LocalDatabaseFile()), before);
  // Closing the holder's standard input ends its reading loop, so it closes the database and exits
  // with 0.
  holder.closeWriteChannel();
  ASSERT_TRUE(holder.waitForFinished(30000));
  EXPECT_EQ(holder.exitCode(), 0);
}

}  // namespace
