// The register's commands on the current customer: deletion and its three
// answers, the card window, and the documentation folder with the document
// dialog and the viewer.
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "customers/cust_form.h"
#include "customers/form_edita_cli.h"
#include "customers/documentation_folder.h"
#include "customers/leitor_form.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/qt_text.h"
#include "tests/app/register_fixture.h"

namespace {

using TCustomerCommandsTest = TRegisterTest;
using TKind = TScriptedDialogService::TKind;

std::vector<std::string> AllCpfs(TDataSet& query) {
  std::vector<std::string> cpfs;
  for (query.First(); !query.Eof(); query.Next()) cpfs.push_back(query.FieldByName("CPF").AsString());
  return cpfs;
}

// Runs a modal window's test once it shows, then lets the command go on.
void WhenModal(const std::function<void(QWidget&)>& test) {
  QTimer::singleShot(0, [test] {
    if (QWidget* dialog = QApplication::activeModalWidget()) test(*dialog);
  });
}

TEST_F(TCustomerCommandsTest, DeletionDeletesOnlyWhenAnsweredYes) {
  struct TCase {
    TDialogAnswer Answer;
    const char* Message;
    bool Deleted;
  };
  WriteCustomers(3);
  TMainForm& form = Start();
  for (const TCase& c : {TCase{TDialogAnswer::No, "NAO", false}, TCase{TDialogAnswer::Cancel, "CANCELADO", false},
                         TCase{TDialogAnswer::Yes, "Registro DELETADO...", true}}) {
    const std::vector<std::string> before = AllCpfs(form.EasyQuery1);
    form.EasyQuery1.First();
    const std::string current = form.EasyQuery1.FieldByName("CPF").AsString();
    Dialogs.QueueAnswer(c.Answer);
    QTest::mouseClick(form.DeleteCustBtn, Qt::LeftButton);
    ASSERT_GE(Dialogs.Shown().size(), 2u);
    const auto& question = Dialogs.Shown()[Dialogs.Shown().size() - 2];
    EXPECT_EQ(question.Kind, TKind::Question);
    EXPECT_EQ(question.Text, "Voc\xEA quer realmente deletar ?");
    EXPECT_EQ(question.Title, "Informa\xE7\xE3o");
    EXPECT_EQ(Dialogs.Shown().back().Text, c.Message);
    std::vector<std::string> after = AllCpfs(form.EasyQuery1);
    if (c.Deleted) {
      EXPECT_EQ(after.size(), before.size() - 1);
      EXPECT_EQ(std::count(after.begin(), after.end(), current), 0);
    } else {
      EXPECT_EQ(after, before);
    }
  }
  EXPECT_EQ(Text(form.Label4), "3");  // the count is not rewritten by deletion
  EXPECT_TRUE(Shown(TKind::Error).empty());
}

TEST_F(TCustomerCommandsTest, DeletingTheLastCustomerDisablesEditAndDelete) {
  WriteCustomers(1);
  TMainForm& form = Start();
  ASSERT_TRUE(form.DeleteCustBtn->isEnabled());
  Dialogs.QueueAnswer(TDialogAnswer::Yes);
  QTest::mouseClick(form.DeleteCustBtn, Qt::LeftButton);
  EXPECT_EQ(form.EasyQuery1.RecordCount(), 0);
  EXPECT_FALSE(form.DeleteCustBtn->isEnabled());
  EXPECT_FALSE(form.EditCustBtn->isEnabled());
}

TEST_F(TCustomerCommandsTest, TheDocumentFolderIsMadeFirstThenTheDialogOpensInIt) {
  WriteCustomers(2);
  TMainForm& form = Start();
  const std::string cpf = form.EasyQuery1.FieldByName("CPF").AsString();
  const std::filesystem::path folder = DocumentsFolder() / cpf;
  ASSERT_FALSE(std::filesystem::exists(folder));

  // First use: the folder is made, the message says so, no dialog.
  QTest::mouseClick(form.Button4, Qt::LeftButton);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  ASSERT_EQ(Dialogs.Shown().size(), 1u);
  EXPECT_EQ(Dialogs.Shown()[0].Kind, TKind::Information);
  EXPECT_EQ(Dialogs.Shown()[0].Text, folder.string() + " foi criado e n\xE3o h\xE1 arquivos");

  // Second use: the dialog in that folder; cancelled, no viewer.
  Dialogs.QueuePath(std::nullopt);
  QTest::mouseClick(form.Button4, Qt::LeftButton);
  ASSERT_EQ(Dialogs.Shown().size(), 2u);
  EXPECT_EQ(Dialogs.Shown()[1].Kind, TKind::OpenFile);
  EXPECT_EQ(Dialogs.Shown()[1].Title, "Abri arquivos de Documenta\xE7\xE3o...");
  EXPECT_EQ(Dialogs.Shown()[1].Folder, folder);
  EXPECT_FALSE(form.LeitorForm->isVisible());
  EXPECT_EQ(form.LeitorForm->Src(), "");

  // A chosen file goes to the viewer, which shows.
  const std::filesystem::path document = folder / "contrato.pdf";
  std::ofstream(document) << "%PDF-1.4\n";
  Dialogs.QueuePath(document);
  QTest::mouseClick(form.Button4, Qt::LeftButton);
  EXPECT_EQ(form.LeitorForm->Src(), document.string());
  EXPECT_TRUE(form.LeitorForm->isVisible());
  EXPECT_TRUE(Dialogs.AllAnswersUsed());
}

TEST_F(TCustomerCommandsTest, TheCardShowsTheCurrentCustomerAndChangesNothing) {
  WriteCustomers(4);
  TMainForm& form = Start();
  form.EasyQuery1.Next();
  const std::string cpf = form.EasyQuery1.FieldByName("CPF").AsString();
  const std::string phone = form.EasyQuery1.FieldByName("TELCOMERCIAL").AsString();
  form.CustForm->Label30->setText("");
  WhenModal([&](QWidget& window) {
    EXPECT_EQ(&window, form.CustForm);
    EXPECT_EQ(window.windowTitle(), "Ficha do Cliente");
    EXPECT_EQ(window.size(), QSize(860, 751));
    EXPECT_EQ(form.CustForm->Label30->text(), "(Visualizando)");
    auto* cpfBox = window.findChild<QLineEdit*>("DBEdit3");
    auto* workPhone = window.findChild<QLineEdit*>("DBEdit33");
    EXPECT_EQ(AnsiOf(cpfBox->text()), cpf);
    EXPECT_TRUE(cpfBox->isReadOnly());
    EXPECT_FALSE(workPhone->isReadOnly());
    // Every bound box of the edit window is on the card, in the same row;
    // all but the work phone and the admission date are read-only.
    TFormEditaCli& edit = *form.FormEditaCli;
    edit.show();  // lays it out
    const QList<QLineEdit*> editBoxes = edit.findChildren<QLineEdit*>(QRegularExpression("^(DB|JvDB)"));
    ASSERT_FALSE(editBoxes.isEmpty());
    for (QLineEdit* editBox : editBoxes) {
      const QString name = editBox->objectName();
      auto* cardBox = window.findChild<QLineEdit*>(name);
      ASSERT_NE(cardBox, nullptr) << name.toStdString();
      EXPECT_EQ(cardBox->mapTo(&window, QPoint()).y(), editBox->mapTo(&edit, QPoint()).y()) << name.toStdString();
      EXPECT_EQ(cardBox->isReadOnly(), name != "DBEdit33" && name != "JvDBDateEdit3") << name.toStdString();
    }
    edit.hide();
    Screenshot(window, "card.png");
    // Typing into the one writable box does not start editing.
    QTest::keyClicks(workPhone, "9");
    EXPECT_EQ(form.EasyQuery1.State(), dsBrowse);
    QTest::mouseClick(form.CustForm->Button3, Qt::LeftButton);
  });
  QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(form.CustForm->isVisible());
  EXPECT_EQ(form.EasyQuery1.FieldByName("CPF").AsString(), cpf);
  EXPECT_EQ(form.EasyQuery1.FieldByName("TELCOMERCIAL").AsString(), phone);
  EXPECT_TRUE(Dialogs.Shown().empty());
}

TEST_F(TCustomerCommandsTest, TheCardsPrintRefreshesTheCountAndItsFolderButtonAimsTheDocumentDialog) {
  WriteCustomers(2);
  TMainForm& form = Start();
  const std::string cpf = form.EasyQuery1.FieldByName("CPF").AsString();
  form.Label4->setText("?");
  WhenModal([&](QWidget&) {
    QTest::mouseClick(form.CustForm->Button5, Qt::LeftButton);
    QTest::mouseClick(form.CustForm->Button4, Qt::LeftButton);
  });
  QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(form.CustForm->result(), QDialog::Accepted);
  EXPECT_EQ(Text(form.Label4), "2");
  EXPECT_TRUE(std::filesystem::is_directory(DocumentsFolder() / cpf));
  EXPECT_EQ(form.OpenDialog1.InitialDir, DocumentsFolder() / cpf);
  EXPECT_EQ(Shown(TKind::Information).size(), 1u);  // the folder was made
}

// Without an open register (an empty one, or a database that could not be
// opened) there is no customer: the folder commands say so and make nothing.
TEST_F(TRegisterTest, WithoutACustomerTheFolderCommandsMakeNothing) {
  for (bool damaged : {false, true}) {
    if (damaged) {
      Form.reset();
      std::ofstream(LocalDatabaseFile(), std::ios::binary) << std::string(4096, 'x');
      WriteConfig(LocalDatabaseFile().string(), "Local");
    }
    TMainForm& form = Start();
    const size_t shown = Dialogs.Shown().size();
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    ASSERT_EQ(Dialogs.Shown().size(), shown + 1) << damaged;
    EXPECT_EQ(Dialogs.Shown().back().Text,
              "Pasta de documenta\xE7\xE3o n\xE3" "ofoi criada !!!\rCliente n\xE3o tem CPF...");
    EXPECT_FALSE(std::filesystem::exists(DocumentsFolder()));
  }
}

}  // namespace
