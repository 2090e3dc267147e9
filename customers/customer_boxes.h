// TCustomerBoxes: the boxes of one customer that the edit and the card
// windows show, each bound to its column of the register's data source and
// named after its designer name ("DBEdit3" is the CPF, also its object name,
// so a window finds a box with findChild). Made once here, handed to the
// customer sheet by column, filled from the list files of the data folder.
#pragma once

#include <QWidget>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/db_controls.h"
#include "platform/ui/db_radio_group.h"

class TDataSource;
struct TSheetParts;

class TCustomerBoxes {
public:
  // window: the parent of the boxes.
  TCustomerBoxes(TDataSource& source, QWidget* window);

  // Fills the nine drop-down boxes from the list files of the data folder,
  // each keeping the text it shows. EInOutError, and no box changed, when a
  // file cannot be read.
  void LoadLists(const std::filesystem::path& dataFolder);
  // The record's boxes by column, the situation, its letter and the
  // observations, for the sheet.
  void FillSheetParts(TSheetParts& parts) const;
  // Marks every box read-only but the given ones; the situation's choices
  // then take no clicks.
  void SetReadOnly(const std::vector<QWidget*>& writable);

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

private:
  std::map<std::string, QWidget*> FByColumn;  // the record's boxes placed by the sheet
  std::vector<QWidget*> FAll;                 // every bound box
};
