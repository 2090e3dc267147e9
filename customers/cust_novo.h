// TCustNovo: the new-customer window, "Cliente Novo". It is shown modally
// over a new row of the register query in insert state. Its boxes are plain
// controls that keep what was typed from one entry to the next; "Gravar"
// copies them into the row's fields in a fixed order, stores the row and
// moves the register to its first customer, "Cancela" drops the row. Only
// the observations are bound to the row. A box whose date or amount cannot
// be read stops "Gravar" with a message naming the box, and a row the
// database refuses keeps the window open with the error shown, so nothing
// typed is lost. Controls keep their designer names.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "customers/customer_dialog.h"
#include "customers/date_box.h"
#include "customers/number_box.h"
#include "platform/ui/db_controls.h"

class QButtonGroup;
class QGroupBox;
class TDataSource;
class TField;

class TCustNovo : public TCustomerDialog {
public:
  // source: the register's data source, whose dataset the window fills.
  explicit TCustNovo(TDataSource& source, QWidget* parent = nullptr);

  // Fills the nine drop-down boxes from the list files of the data folder,
  // each keeping the text it shows. EInOutError, and no box changed, when a
  // file cannot be read.
  void LoadNewCustomerLists(const std::filesystem::path& dataFolder);

  QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5, *ComboBox6, *ComboBox7, *ComboBox8,
      *ComboBox9, *ComboBox10, *ComboBox11, *ComboBox12, *ComboBox13;
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11, *Edit12,
      *Edit13, *Edit14, *Edit15, *Edit16, *Edit17, *Edit18, *Edit19, *Edit20, *Edit21, *Edit22, *Edit23, *Edit24,
      *Edit25, *Edit26, *Edit27, *Edit28, *Edit29, *Edit30, *Edit31, *Edit32, *Edit33, *Edit34;
  TDateBox *JvDateEdit1, *JvDateEdit2, *JvDateEdit3, *JvDateEdit4, *JvDateEdit5;
  TNumberBox *JvCalcEdit1, *JvCalcEdit2, *JvCalcEdit3, *JvCalcEdit4, *JvCalcEdit5;
  QGroupBox* RadioGroup1;
  QButtonGroup* RadioGroup1Choices;  // "Candidato (C)" to "Contrato em Vigor (V)", by position
  TDBMemo* DBMemo1;

  void RadioGroup1Click();
  void Button1Click() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  // One row of the save order: the column and how its box's value is set.
  struct TCopy {
    const char* Column;
    std::function<void(TField&)> Assign;
  };
  void BuildBoxes();
  void BuildSaveOrder();
  // A date or amount box whose text cannot be read: the operator is told
  // which, and the box gets the focus. False when every box reads.
  bool AllBoxesReadable();

  std::vector<TCopy> FSaveOrder;
};
