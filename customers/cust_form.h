// TCustForm: the customer card on screen, "Ficha do Cliente". It shows the
// register's current customer through the bound boxes of the customer sheet,
// all read-only but "Tel Trab:" and "Admissão:" (and those two cannot change
// the record either: it stays in browse state and the register's data source
// does not start editing). "Imprime" refreshes the register query and closes
// with OK, "Scanear Documentação do cliente" makes sure the customer's
// documentation folder exists, "Cancela" cancels any pending change and
// closes with Cancel.
#pragma once

#include <QDialog>
#include <filesystem>

class QLabel;
class QLineEdit;
class QPushButton;
class TCustomerSheet;
class TDataSource;

class TCustForm : public QDialog {
  Q_OBJECT

public:
  // documentDialogFolder is the initial folder of the register's document
  // dialog, which "Scanear Documentação do cliente" points at the folder.
  TCustForm(TDataSource* source, std::filesystem::path* documentDialogFolder, QWidget* parent = nullptr);

  TCustomerSheet* Sheet;
  QLabel* Label30;       // "(Visualizando)" beside the title
  QLineEdit* JvDateEdit4;  // "Última Alter:": today, not stored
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
