// The edit window from "Editar", the menu and the grid: changes stored in
// place, the pensioner rule, cancelling, the situation choices, a date that
// cannot be read, and editing an empty register.
#include "customers/form_edita_cli.h"

#include <QAction>
#include <QDate>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/db_grid.h"
#include "tests/customers/customer_window_fixture.h"

namespace {

// Drives the customer edit window through simulated clicks and typing and checks what reaches the
// register behind it. A test starts the main form, may set up the current row with Store, and
// usually hands WhileEditing a function that works in the open window. Each such function ends by
// leaving the window through Button1, Button2 or Escape, after which the register is compared.
// Window and checks share one dataset, Form->EasyQuery1, so the row that is current is the one
// edited.
class TFormEditaCliTest : public TCustomerWindowTest {
protected:
  // The register's current row gets these values, stored.
  void Store(const std::vector<std::pair<const char*, std::string>>& values) {
    TEasyQuery& query = Form->EasyQuery1;
    query.Edit();
    for (const auto& [column, value] : values) query.FieldByName(column).SetAsString(Utf8ToAnsi(value));
    query.Post();
  }
  void WhileEditing(const std::function<void(TFormEditaCli&)>& act) {
    TFormEditaCli& window = *Form->FormEditaCli;
    WhileShown(window, [&] { QTest::mouseClick(Form->EditCustBtn, Qt::LeftButton); }, [&] { act(window); });
  }
};

TEST_F(TFormEditaCliTest, GravarStoresTheChangesInPlace) {
  WriteCustomers(3, {"ANA", "BETO", "CARLA"});
  Start();
  // The second of three rows is edited, so a change written to the first row or appended as a new
  // one would show.
  Form->EasyQuery1.Next();
  // The old date differs from today's date, which JvDateEdit4 shows; the checks after storing
  // still find 01/01/2020 in ULTDATALT.
  Store({{"CARGO", "PROFESSOR"}, {"ULTDATALT", "01/01/2020"}});
  WhileEditing([&](TFormEditaCli& w) {
    EXPECT_EQ(w.DBEdit1->text(), "BETO");
    EXPECT_EQ(w.DBEdit17->text(), "PROFESSOR");
    EXPECT_EQ(w.JvDateEdit4->text(), QDate::currentDate().toString("dd/MM/yyyy"));
    EXPECT_EQ(Form->EasyQuery1.State(), dsEdit);
    Type(w.DBEdit1, "ROBERTO DA SILVA");
    Type(w.DBComboBox9, "RECIFE");
    Type(w.JvDBDateEdit1, "07/09/1975");
    // The dot groups thousands and the comma starts the decimals: this is 3200, not 3.2.
    Type(w.JvDBCalcEdit2, "3.200,00");
    Type(w.DBComboBox11, "Casado");
    Type(w.DBMemo1, "Mudou de endereço");
    Screenshot(w, "edit-customer.png");
    QTest::mouseClick(w.Button1, Qt::LeftButton);
  });
  EXPECT_EQ(Form->EasyQuery1.State(), dsBrowse);
  EXPECT_EQ(Form->EasyQuery1.RecordCount(), 3);
  struct TCase {
    const char* Column;
    const char* Stored;
  };
  for (const TCase& c : {TCase{"NOME", "ROBERTO DA SILVA"}, TCase{"CIDADE", "RECIFE"},
                         TCase{"NASCIMENTO", "07/09/1975"},
                         TCase{"ESTADOCIVIL", "Casado"}, TCase{"OBS", "Mudou de endereço"},
                         TCase{"ULTDATALT", "01/01/2020"}, TCase{"CARGO", "PROFESSOR"}})
    EXPECT_EQ(Field(c.Column), c.Stored) << c.Column;
  EXPECT_EQ(Form->EasyQuery1.FieldByName("SALBRUTO").AsFloat(), 3200);
  EXPECT_TRUE(Dialogs.Shown().empty());
}

TEST_F(TFormEditaCliTest, ACustomerWithoutAJobTitleIsStoredAsAPensioner) {
  WriteCustomers(1);
  Start();
  struct TCase {
    const char* Cargo;
    const char* Serpens;
    const char* Shown;   // what the box shows when the window opens
    const char* Stored;
  };
  // An empty CARGO makes the box show PENSIONISTA whatever SERPENS holds; with a CARGO the stored
  // kind is shown and kept, even when it is PENSIONISTA.
  for (const TCase& c : {TCase{"", "SERVIDOR", "PENSIONISTA", "PENSIONISTA"},
                         TCase{"", "", "PENSIONISTA", "PENSIONISTA"},
                         TCase{"MOTORISTA", "SERVIDOR", "SERVIDOR", "SERVIDOR"},
                         TCase{"MOTORISTA", "PENSIONISTA", "PENSIONISTA", "PENSIONISTA"}}) {
    Store({{"CARGO", c.Cargo}, {"SERPENS", c.Serpens}});
    WhileEditing([&](TFormEditaCli& w) {
      EXPECT_EQ(w.DBComboBox3->currentText().toStdString(), c.Shown) << c.Cargo << "/" << c.Serpens;
      // In the first case the box already says PENSIONISTA while the field still holds SERVIDOR;
      // the new kind reaches the field once Button1 stores.
      EXPECT_EQ(Field("SERPENS"), c.Serpens);  // showing changes nothing
      QTest::mouseClick(w.Button1, Qt::LeftButton);
    });
    EXPECT_EQ(Field("SERPENS"), c.Stored) << c.Cargo << "/" << c.Serpens;
  }
  // A job title emptied in the window: the employee kind is what the box showed.
  Store({{"CARGO", "MOTORISTA"}, {"SERPENS", "SERVIDOR"}});
  WhileEditing([&](TFormEditaCli& w) {
    Type(w.DBEdit17, "");
    QTest::mouseClick(w.Button1, Qt::LeftButton);
  });
  // Storing does not apply the pensioner rule again: CARGO is now empty, yet SERPENS keeps the
  // kind chosen when the window opened.
  EXPECT_EQ(Field("SERPENS"), "SERVIDOR");
  EXPECT_EQ(Field("CARGO"), "");
}

TEST_F(TFormEditaCliTest, CancelaLeavesTheStoredCustomerUnchanged) {
  WriteCustomers(2, {"ANA", "BETO"});
  Start();
  const std::vector<const char*> columns = {"NOME", "CPF", "CIDADE", "NASCIMENTO", "SALBRUTO", "NOVO", "SERPENS", "OBS"};
  std::vector<std::string> before;
  for (const char* column : columns) before.push_back(Field(column));
  // Both ways out, Button2 and Escape, must undo the same edits. The second round starts from the
  // row the first one left, so both compare with the one snapshot.
  for (const bool escape : {false, true}) {
    WhileEditing([&](TFormEditaCli& w) {
      Type(w.DBEdit1, "OUTRO NOME");
      Type(w.DBEdit3, "99999999999");
      Type(w.DBComboBox9, "MANAUS");
      Type(w.JvDBDateEdit1, "01/01/2001");
      Type(w.JvDBCalcEdit2, "1,00");
      Type(w.DBMemo1, "apagar");
      // A choice writes its letter to the field at once, as the situation test shows, so
      // cancelling has to take back a value already in the row being edited.
      QTest::mouseClick(w.DBRadioGroup1->Choice(3), Qt::LeftButton);
      if (escape)
        QTest::keyClick(w.DBEdit1, Qt::Key_Escape);
      else
        QTest::mouseClick(w.Button2, Qt::LeftButton);
    });
    EXPECT_EQ(Form->EasyQuery1.State(), dsBrowse);
    std::vector<std::string> after;
    for (const char* column : columns) after.push_back(Field(column));
    EXPECT_EQ(after, before) << escape;
    EXPECT_EQ(Form->FormEditaCli->DBEdit1->text().toStdString(), before[0]);
  }
}

TEST_F(TFormEditaCliTest, TheSituationChoiceWritesItsLetter) {
  WriteCustomers(1);
  Start();
  // The choices 0 to 3 stand for C, N, R and V in that order, so a stored N must open with choice
  // 1 checked.
  Store({{"NOVO", "N"}});
  WhileEditing([&](TFormEditaCli& w) {
    EXPECT_TRUE(w.DBRadioGroup1->Choice(1)->isChecked());
    EXPECT_EQ(w.DBEdit34->text(), "N");
    EXPECT_TRUE(w.DBEdit34->isReadOnly());
    for (const auto& [index, letter] : {std::pair{2, "R"}, std::pair{0, "C"}, std::pair{3, "V"}}) {
      QTest::mouseClick(w.DBRadioGroup1->Choice(index), Qt::LeftButton);
      EXPECT_EQ(Field("NOVO"), letter);
      EXPECT_EQ(w.DBEdit34->text(), letter);
    }
    QTest::mouseClick(w.Button1, Qt::LeftButton);
  });
  EXPECT_EQ(Field("NOVO"), "V");
}

TEST_F(TFormEditaCliTest, ADateThatCannotBeReadKeepsTheWindowOpenWithTheError) {
  WriteCustomers(1, {"ANA"});
  Start();
  WhileEditing([&](TFormEditaCli& w) {
    Type(w.DBEdit1, "ANA MARIA");
    // February has no 31st, so Button1 cannot store. The window must stay open with the dataset
    // still in edit and the typed name kept, so that correcting the date and clicking again stores
    // both changes.
    Type(w.JvDBDateEdit1, "31/02/1970");
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Form->EasyQuery1.State(), dsEdit);
    EXPECT_EQ(w.DBEdit1->text(), "ANA MARIA");
    ASSERT_FALSE(Dialogs.Shown().empty());
    EXPECT_EQ(Dialogs.Shown().back().Kind, TScriptedDialogService::TKind::Error);
    Type(w.JvDBDateEdit1, "28/02/1970");
    QTest::mouseClick(w.Button1, Qt::LeftButton);
  });
  EXPECT_EQ(Field("NOME"), "ANA MARIA");
  EXPECT_EQ(Field("NASCIMENTO"), "28/02/1970");
}

TEST_F(TFormEditaCliTest, EditingAnEmptyRegisterEntersANewCustomer) {
  Start();
  TFormEditaCli& window = *Form->FormEditaCli;
  // With no rows the button is disabled and WhileEditing, which clicks it, cannot be used; the
  // menu action opens the window instead.
  EXPECT_FALSE(Form->EditCustBtn->isEnabled());
  WhileShown(window, [&] { Form->Editar1->trigger(); },
             [&] {
               // There is no row to edit, so the dataset goes into insert, and the still empty job
               // title makes the box show PENSIONISTA.
               EXPECT_EQ(Form->EasyQuery1.State(), dsInsert);
               EXPECT_EQ(window.DBComboBox3->currentText(), "PENSIONISTA");
               Type(window.DBEdit1, "NOVA CLIENTE");
               QTest::mouseClick(window.Button1, Qt::LeftButton);
             });
  EXPECT_EQ(Form->EasyQuery1.RecordCount(), 1);
  EXPECT_EQ(Field("NOME"), "NOVA CLIENTE");
  EXPECT_EQ(Field("SERPENS"), "PENSIONISTA");
  EXPECT_TRUE(Form->EditCustBtn->isEnabled());

  // A double click on the grid edits too.
  WhileShown(window, [&] { QTest::mouseDClick(Form->DBGrid1->viewport(), Qt::LeftButton); },
             [&] {
               EXPECT_EQ(Form->EasyQuery1.State(), dsEdit);
               EXPECT_EQ(window.DBEdit1->text(), "NOVA CLIENTE");
               EXPECT_EQ(window.windowTitle(), "Alteração de Cliente");
               EXPECT_EQ(window.size(), QSize(866, 750));
               QTest::mouseClick(window.Button2, Qt::LeftButton);
             });
}

}  // namespace
