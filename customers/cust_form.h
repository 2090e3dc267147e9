// TCustForm: the customer card on screen, "Ficha do Cliente". It shows the
// register's current customer through the edit window's bound boxes, in the
// edit window's arrangement, all read-only but "Tel Trab:" and "Admissão:"
// (and those two cannot change the record either: it stays in browse state
// and the register's data source does not start editing). "Imprime" refreshes the register query and closes
// with OK, "Scanear Documentação do cliente" makes sure the customer's
// documentation folder exists, "Cancela" cancels any pending change and
// closes with Cancel.
#pragma once

#include <QDialog>
#include <filesystem>

#include "customers/customer_boxes.h"

class QLabel;
class QPushButton;
class TDataSource;
class TDateBox;

class TCustForm : public QDialog, public TCustomerBoxes {
  Q_OBJECT

public:
  // documentDialogFolder is the initial folder of the register's document
  // dialog, which "Scanear Documentação do cliente" points at the folder.
  TCustForm(TDataSource* source, std::filesystem::path* documentDialogFolder, QWidget* parent = nullptr);

  QLabel* Label30;       // "(Visualizando)" beside the title
  TDateBox* JvDateEdit4;  // "Última Alter:": today, not stored
  QPushButton* Button4;  // "Imprime"
  QPushButton* Button5;  // "Scanear Documentação do cliente"
  QPushButton* Button3;  // "Cancela"

  void Button1Click();
  void Button2Click();
  void Button5Click();

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private:
  TDataSource* FSource;
  std::filesystem::path* FDocumentDialogFolder;
};
