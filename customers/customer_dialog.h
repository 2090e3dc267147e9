// TCustomerDialog: what the new-customer and the edit windows share around
// the register's row they fill: their two buttons, "Gravar", which saves the
// row as each window does, and "Cancela", which drops what the row holds
// unsaved and closes the window; Escape or closing the window does the same
// (a failure to drop it is shown, and the window stays).
#pragma once

#include <QDialog>

class QPushButton;
class TDataSource;

class TCustomerDialog : public QDialog {
public:
  QPushButton* Button1 = nullptr;  // "Gravar"
  QPushButton* Button2 = nullptr;  // "Cancela"

  virtual void Button1Click() = 0;
  void Button2Click();

protected:
  TCustomerDialog(TDataSource& source, QWidget* parent) : QDialog(parent), FSource(source) {}
  void reject() override;
  // Makes the two buttons; called where they come in the window's order of
  // boxes.
  void MakeButtons();

  TDataSource& FSource;
};
