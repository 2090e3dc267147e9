// TFormEditaCli: the edit window, "Alteração de Cliente". Its boxes are bound
// to the register's data source and change the current customer in place
// while the register holds the row in edit state; "Gravar" stores the row,
// "Cancela" drops the changes. A customer without a job title (CARGO) counts
// as a pensioner: the employee-kind box shows "PENSIONISTA" when the window
// opens and "Gravar" stores what that box shows. A row the database refuses
// keeps the window open with the error shown. Controls keep their designer
// names.
#pragma once

#include <QDialog>
#include <filesystem>

#include "customers/date_box.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/db_radio_group.h"

class QPushButton;
class TDataSource;

class TFormEditaCli : public QDialog {
public:
  // source: the register's data source, whose current row the window edits.
  explicit TFormEditaCli(TDataSource& source, QWidget* parent = nullptr);

  // Fills the nine drop-down boxes from the list files of the data folder,
  // each keeping the text it shows. EInOutError, and no box changed, when a
  // file cannot be read.
  void LoadLists(const std::filesystem::path& dataFolder);

  TDBComboBox *DBComboBox1, *DBComboBox2, *DBComboBox3, *DBComboBox4, *DBComboBox5, *DBComboBox6, *DBComboBox7,
      *DBComboBox8, *DBComboBox9, *DBComboBox10, *DBComboBox11, *DBComboBox12, *DBComboBox13;
  TDBEdit *DBEdit1, *DBEdit2, *DBEdit3, *DBEdit4, *DBEdit5, *DBEdit6, *DBEdit7, *DBEdit8, *DBEdit9, *DBEdit10,
      *DBEdit11, *DBEdit12, *DBEdit13, *DBEdit14, *DBEdit15, *DBEdit16, *DBEdit17, *DBEdit18, *DBEdit19, *DBEdit20,
      *DBEdit21, *DBEdit22, *DBEdit23, *DBEdit24, *DBEdit25, *DBEdit26, *DBEdit27, *DBEdit28, *DBEdit29, *DBEdit30,
      *DBEdit31, *DBEdit32, *DBEdit33, *DBEdit34;
  TDBDateEdit *JvDBDateEdit1, *JvDBDateEdit2, *JvDBDateEdit3;
  TDBNumberEdit *JvDBCalcEdit1, *JvDBCalcEdit2, *JvDBCalcEdit3, *JvDBCalcEdit4, *JvDBCalcEdit5;
  TDBMemo* DBMemo1;
  TDBRadioGroup* DBRadioGroup1;
  TDateBox *JvDateEdit3, *JvDateEdit4;  // today's date, not stored
  QPushButton* Button1;  // "Gravar"
  QPushButton* Button2;  // "Cancela"

  void FormShow();
  void DBRadioGroup1Click(int index);
  void Button1Click();
  void Button2Click();

protected:
  void showEvent(QShowEvent* event) override;
  // Escape or closing the window drops the changes, as "Cancela" does.
  void reject() override;

private:
  void BuildBoxes();

  TDataSource& FSource;
};
