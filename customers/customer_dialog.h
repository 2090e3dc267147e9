// TCustomerDialog: what the new-customer and the edit windows share around
// the register's row they fill: "Cancela" drops what the row holds unsaved
// and closes the window, and Escape or closing the window does the same (a
// failure to drop it is shown, and the window stays).
#pragma once

#include <QDialog>

class TDataSource;

class TCustomerDialog : public QDialog {
public:
  void Button2Click();

protected:
  TCustomerDialog(TDataSource& source, QWidget* parent) : QDialog(parent), FSource(source) {}
  void reject() override;

  TDataSource& FSource;
};
