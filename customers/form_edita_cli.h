// TFormEditaCli: the edit window, "Alteração de Cliente". Its boxes are bound
// to the register's data source and change the current customer in place
// while the register holds the row in edit state; "Gravar" stores the row,
// "Cancela" drops the changes. A customer without a job title (CARGO) counts
// as a pensioner: the employee-kind box shows "PENSIONISTA" when the window
// opens and "Gravar" stores what that box shows. A row the database refuses
// keeps the window open with the error shown. The bound boxes keep their
// designer names.
#pragma once

#include <filesystem>

#include "customers/customer_boxes.h"
#include "customers/customer_dialog.h"
#include "customers/date_box.h"

class TDataSource;

class TFormEditaCli : public TCustomerDialog, public TCustomerBoxes {
public:
  // source: the register's data source, whose current row the window edits.
  explicit TFormEditaCli(TDataSource& source, QWidget* parent = nullptr);

  TDateBox *JvDateEdit3, *JvDateEdit4;  // today's date, not stored

  void FormShow();
  void DBRadioGroup1Click(int index);
  void Button1Click() override;

protected:
  void showEvent(QShowEvent* event) override;
};
