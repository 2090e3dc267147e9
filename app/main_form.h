// TMainForm: the register window, "Cadastro de Solvaris". It owns the one
// database component, the register query and its data source, shows the
// customers in the grid with their count, narrows them by a letter or a
// search, moves the database between the local file and a file on a server,
// and leads to every other window. Controls keep their designer names; the
// event handlers are named after the control and the event.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <string>

#include "engine/access/easy_database.h"
#include "engine/query/easy_query.h"
#include "platform/db/data_source.h"
#include "platform/ui/dialog_service.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAboutBox;
class TCustForm;
class TDBGrid;
class TCustNovo;
class TFormEditaCli;
class TFormProgressCancel;
class TLeitorForm;

class TMainForm : public QMainWindow {
  Q_OBJECT

public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // The data access objects.
  TEasyDatabase EasyDatabase1;
  TEasyQuery EasyQuery1;
  TDataSource DataSource1;

  // Header.
  QLabel* Image1;
  QLabel* Label9;   // the location in use: "Local" or "Servidor"
  QLabel* ReadOnlyLabel;  // shown when another program holds the database
  QLabel* Label7;   // the filter in force
  QLabel* Label4;   // the record count
  QLabel* Quem;     // "SOLVARIS" once the register is open
  std::array<QLineEdit*, 5> OfficeDetails;  // Edit1 to Edit5: Apelido, Usuario, Endereco, CNPJ, Telefones
  QPushButton* Button10;  // "Todos"
  std::array<QPushButton*, 25> LetterButtons;  // "A" to "Z" without "Y"
  // Grid and buttons.
  TDBGrid* DBGrid1;
  QPushButton* NewCustBtn;
  QPushButton* EditCustBtn;
  QPushButton* DeleteCustBtn;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QComboBox* FilterCondition;
  QComboBox* ComboBox1;
  QPushButton* Button6;  // "Localizar"
  QPushButton* Button2;  // "Libera Pesquisa"
  QPushButton* Button4;
  QPushButton* Button3;
  QPushButton* Button1;  // "Sair"
  // Menu items.
  QAction* Editar1;
  QAction* Sair1;
  QAction* GeradordeRelatrios1;
  QAction* ScanerTwain1;
  QAction* FichaClienteemBranco1;
  QAction* FichaClienteorrente1;
  QAction* ConfigurarServidor1;
  QAction* ConfigurarLocal1;
  QAction* ManutenodaTabela1;
  QAction* CpiadeSegurana1;
  QAction* Calculadora1;
  QAction* SobreoSolvaris101;
  // The document dialog: its initial folder follows the customer's folder.
  TOpenFileOptions OpenDialog1;

  // The other windows, made once with this one.
  TAboutBox* AboutBox;
  TCustForm* CustForm;
  TLeitorForm* LeitorForm;
  TFormProgressCancel* FormProgressCancel;

  // The customer windows, made once with the register.
  TCustNovo* CustNovo;
  TFormEditaCli* FormEditaCli;

  // Starts the backup program at exit in local mode; replaced by tests.
  std::function<void()> StartBackup;

  void FormCreate();
  void UpdateEditButtons();
  // Commands.
  void NewCustBtnClick();
  void EditCustBtnClick();
  void Button10Click();
  void Button2Click();
  void LetterClick(char letter);
  void Button6Click();
  void DeleteCustBtnClick();
  void BitBtn1Click();
  void Button4Click();
  void ConfigurarServidor1Click();
  void ConfigurarLocal1Click();
  void Calculadora1Click();
  void ManutenodaTabela1Click();
  void CpiadeSegurana1Click();
  void SobreoSolvaris101Click();

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildHeader(QWidget* panel);
  void BuildButtons(QWidget* panel);
  void BuildSearch(QWidget* box);
  void BuildMenu();
  void DefineFields();
  // The query's text, one line (none for an empty text); changing it closes
  // the query.
  void SetQueryText(const std::string& sql);
  void ShowRecordCount();
  // Opens the query on the text for all customers and shows it as "TODOS".
  void ShowAll();
  // After a letter filter or a search: nothing found brings the whole
  // register back.
  void FallBackWhenEmpty();
  // Connects the database component to the file and opens the query; a
  // missing local default file is made first, a missing other file is an
  // error (nothing is created in its place).
  void OpenDatabase(const std::string& fileName);
  void ShowLocationState();
  // After a start that could not open the database: where to go on.
  void ShowWayOn();

  std::string FDatabaseFile;  // the native path in use
};
