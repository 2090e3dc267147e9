// TFormEditaCli: the pensioner rule and saving.
#include "customers/form_edita_cli.h"

#include <string>

#include "customers/customer_sheet.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace {

constexpr char kPensioner[] = "PENSIONISTA";

}  // namespace

// The dialog base is built before the boxes, which take this window as their parent. The date
// boxes and buttons must exist before the sheet is built, since its parts hold pointers to them.
TFormEditaCli::TFormEditaCli(TDataSource& source, QWidget* parent)
    : TCustomerDialog(source, parent), TCustomerBoxes(source, this) {
  setWindowTitle(QString::fromUtf8("Alteração de Cliente"));
  DBRadioGroup1->OnClick = [this](int index) { DBRadioGroup1Click(index); };
  JvDateEdit3 = new TDateBox(TDateBox::Today, this);
  JvDateEdit4 = new TDateBox(TDateBox::Today, this);
  MakeButtons();

  TSheetParts parts;
  parts.Subtitle = QString::fromUtf8("(Alteração)");
  parts.Editing = true;
  parts.TopDate = JvDateEdit3;
  parts.LastChange = JvDateEdit4;
  parts.Buttons = {Button1, Button2};
  FillSheetParts(parts);
  BuildCustomerSheet(*this, 866, 750, parts);
}

void TFormEditaCli::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// Runs at each showing, so the dates follow the clock. The pensioner text goes only into the box
// here; the field gets it in Button1Click.
void TFormEditaCli::FormShow() {
  JvDateEdit3->ShowToday();
  JvDateEdit4->ShowToday();
  TDataSet* query = FSource.DataSet();
  if (query && query->Active() && query->FieldByName("CARGO").AsString().empty())
    DBComboBox3->setEditText(kPensioner);
}

void TFormEditaCli::DBRadioGroup1Click(int index) {
  TDataSet& query = *FSource.DataSet();
  if (query.State() != dsEdit && query.State() != dsInsert) return;
  // The index picks a letter by position: 0 gives C, 1 N, 2 R and 3 V. It must stay within 0 to 3,
  // in the order of the radio buttons.
  query.FieldByName("NOVO").SetAsString(std::string(1, "CNRV"[index]));
}

void TFormEditaCli::Button1Click() {
  TDataSet& query = *FSource.DataSet();
  query.UpdateRecord();  // what the boxes hold, the job title included
  if (query.FieldByName("CARGO").AsString().empty())
    query.FieldByName("SERPENS").SetAsString(AnsiOf(DBComboBox3->currentText()));
  // An exception from Post skips accept(), which is what keeps the window open.
  query.Post();
  accept();
}
