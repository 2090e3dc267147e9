// Narrowing the register through the window: the letter buttons, "Todos"
// and "Libera Pesquisa", the column search with apostrophes and wildcards,
// nothing found, and a column name that matches none.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/ui/db_grid.h"
#include "platform/ui/qt_text.h"
#include "tests/app/register_fixture.h"

namespace {

// Each test starts from the same 40 customers, 5 with fixed names and 35 generated, so expected
// results can be written out in full.
class TRegisterSearchTest : public TRegisterTest {
protected:
  void SetUp() override {
    // The base set-up comes first because it points the data folder to the temporary one; the
    // database and configuration below are written there.
    TRegisterTest::SetUp();
    // Generated customers after these; no generated name begins with Q or
    // holds a W, a Z or an apostrophe.
    WriteCustomers(40, {"ZULEIDE D'AVILA", "XAVIER D'AVILA", "WILMA QUEIROZ", "WALDIR QUEIROZ", "ZELIA QUEIR\xD3Z"});
    WriteConfig(LocalDatabaseFile().string(), "Local");
  }

  // The button is found by its caption, not by position, because the row has no Y and Z is
  // therefore not at its alphabet index. A letter without a button gives a null pointer.
  QPushButton* Letter(TMainForm& form, char letter) {
    for (QPushButton* button : form.LetterButtons)
      if (button->text() == QString(QChar(letter))) return button;
    return nullptr;
  }

  void Search(TMainForm& form, const char* column, const char* text) {
    // The column is set as free text, so the tests can also search by names that the list does not
    // offer.
    form.ComboBox1->setEditText(column);
    form.FilterCondition->setEditText(QString::fromUtf8(text));
    QTest::mouseClick(form.Button6, Qt::LeftButton);
  }

  // The names in the grid, read through its model.
  static std::vector<std::string> GridNames(TMainForm& form) {
    // Column 4 is NOME, the same index at which the fixture puts the given names into a customer.
    TDBGridModel& model = form.DBGrid1->Model();
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row)
      names.push_back(AnsiOf(model.data(model.index(row, 4), Qt::DisplayRole).toString()));
    return names;
  }
};

// An empty list counts as a failure, so a filter that shows nothing cannot pass.
bool AllBeginWith(const std::vector<std::string>& names, char letter) {
  for (const std::string& name : names)
    if (name.empty() || name[0] != letter) return false;
  return !names.empty();
}

TEST_F(TRegisterSearchTest, LetterButtonsNarrowByTheNamesFirstLetter) {
  TMainForm& form = Start();
  form.resize(1000, 700);
  EXPECT_EQ(Text(form.Label7), "TODOS");
  EXPECT_EQ(Text(form.Label4), "40");
  QTest::mouseClick(Letter(form, 'M'), Qt::LeftButton);
  EXPECT_EQ(Text(form.Label7), "LETRA M");
  const std::vector<std::string> names = GridNames(form);
  EXPECT_TRUE(AllBeginWith(names, 'M'));
  EXPECT_EQ(Text(form.Label4), std::to_string(names.size()));
  EXPECT_TRUE(Dialogs.Shown().empty());
  Screenshot(form, "register-letter-m.png");

  form.FilterCondition->setEditText("ALGO");
  QTest::mouseClick(form.Button10, Qt::LeftButton);
  EXPECT_EQ(Text(form.Label7), "TODOS");
  EXPECT_EQ(Text(form.Label4), "40");
  EXPECT_EQ(form.FilterCondition->currentText(), "");
  QTest::mouseClick(Letter(form, 'A'), Qt::LeftButton);
  EXPECT_TRUE(AllBeginWith(GridNames(form), 'A'));
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_EQ(Text(form.Label7), "TODOS");
  EXPECT_EQ(form.DBGrid1->Model().rowCount(), 40);
}

TEST_F(TRegisterSearchTest, ALetterWithoutNamesSaysSoAndShowsEveryone) {
  TMainForm& form = Start();
  // QUEIROZ occurs only as a surname, so no name begins with Q and the register falls back to all
  // 40.
  QTest::mouseClick(Letter(form, 'Q'), Qt::LeftButton);
  EXPECT_EQ(Shown(TScriptedDialogService::TKind::Information), std::vector<std::string>{"Nenhum Registro encontrado"});
  EXPECT_EQ(Text(form.Label7), "TODOS");
  EXPECT_EQ(Text(form.Label4), "40");
  EXPECT_EQ(form.DBGrid1->Model().rowCount(), 40);
}

TEST_F(TRegisterSearchTest, TheSearchFindsTheTextAnywhereInTheColumn) {
  TMainForm& form = Start();
  // The letter filter is set first, and none of the expected names begins with M: a search has to
  // replace the filter, not narrow it further.
  QTest::mouseClick(Letter(form, 'M'), Qt::LeftButton);
  struct TCase {
    const char* Column;
    const char* Text;
    std::vector<std::string> Names;
  };
  // An underscore stands for one character, so QUEIR_Z also finds the accented spelling that
  // QUEIROZ misses, and % stands for any run of characters. In the last case the apostrophe stays
  // part of the searched text, so nothing matches.
  const TCase cases[] = {
      {"NOME", "D'AVILA", {"ZULEIDE D'AVILA", "XAVIER D'AVILA"}},
      {"NOME", "QUEIROZ", {"WILMA QUEIROZ", "WALDIR QUEIROZ"}},
      {"NOME", "QUEIR_Z", {"WILMA QUEIROZ", "WALDIR QUEIROZ", "ZELIA QUEIR\xD3Z"}},
      {"NOME", "W%QUEIROZ", {"WILMA QUEIROZ", "WALDIR QUEIROZ"}},
      {"NOME", "D'AVILA' OR NOME LIKE '%", {}},
  };
  for (const TCase& c : cases) {
    // Assigning a new object clears the recorded messages but keeps the same address, so the
    // pointer registered in the set-up still holds.
    Dialogs = TScriptedDialogService();
    Search(form, c.Column, c.Text);
    std::vector<std::string> names = GridNames(form);
    if (c.Names.empty()) {
      // When nothing is found all 40 rows come back, so it is the message that tells this outcome
      // from a search matching everyone.
      EXPECT_EQ(Shown(TScriptedDialogService::TKind::Information),
                std::vector<std::string>{"Nenhum Registro encontrado"}) << c.Text;
      EXPECT_EQ(names.size(), 40u) << c.Text;
      EXPECT_EQ(form.FilterCondition->currentText(), "");
    } else {
      // Both lists are sorted because the order of the rows is not part of this check.
      std::sort(names.begin(), names.end());
      std::vector<std::string> expected = c.Names;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names, expected) << c.Text;
      EXPECT_EQ(Text(form.Label4), std::to_string(expected.size()));
    }
    // A search never changes the letter label.
    EXPECT_EQ(Text(form.Label7), "LETRA M");
  }
  // BANCO is searched although the list does not offer it.
  Search(form, "BANCO", "");
  EXPECT_EQ(Text(form.Label4), "40");
}

TEST_F(TRegisterSearchTest, AColumnNameMatchingNoneIsTheBlankCommandError) {
  TMainForm& form = Start();
  const bool before = form.EditCustBtn->isEnabled();
  // The column name is case-sensitive: "nome" fails just like an empty name or an unknown one.
  for (const char* column : {"nome", "", "SETOR"}) {
    Dialogs = TScriptedDialogService();
    Search(form, column, "MARIA");
    const std::vector<std::string> errors = Shown(TScriptedDialogService::TKind::Error);
    ASSERT_EQ(errors.size(), 1u) << column;
    EXPECT_NE(errors[0].find("Blank SQL command"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("1001"), std::string::npos) << errors[0];
    EXPECT_FALSE(form.EasyQuery1.Active());
    EXPECT_EQ(form.DBGrid1->Model().rowCount(), 0);
    EXPECT_EQ(Text(form.Label4), "40");  // kept
    EXPECT_EQ(form.EditCustBtn->isEnabled(), before);
    QTest::mouseClick(form.Button10, Qt::LeftButton);
    EXPECT_EQ(form.DBGrid1->Model().rowCount(), 40);
  }
}

// The error box as the program shows it: Qt's dialogs, closed as soon as it
// is there.
TEST_F(TRegisterSearchTest, ErrorBoxScreenshot) {
  TMainForm& form = Start();
  // Without the scripted service the real Qt box appears, and Search does not return until it is
  // closed; the timer has to be running before the search.
  SetDialogService(nullptr);
  // The command handles pending events before it fails, so the box is
  // looked for until it is there.
  bool seen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      watch.stop();
      seen = true;
      Screenshot(*box, "error-box.png");
      box->close();
    }
  });
  watch.start(10);
  Search(form, "nome", "MARIA");
  EXPECT_TRUE(seen);
}

}  // namespace
