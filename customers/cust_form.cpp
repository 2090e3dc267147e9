// TCustForm: the customer card window.
#include "customers/cust_form.h"

#include <QPushButton>

#include "customers/customer_sheet.h"
#include "customers/date_box.h"
#include "customers/documentation_folder.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/ui/application.h"

// Lays out the customer card from the bound boxes of TCustomerBoxes, adding a date box and three
// buttons before BuildCustomerSheet arranges them all. Both closing buttons end in done, through
// accept or reject, and so does closing the window, which makes done the one place where a pending
// change is dropped. The data source and the folder path are kept as plain pointers and must
// outlive the window.
TCustForm::TCustForm(TDataSource* source, std::filesystem::path* documentDialogFolder, QWidget* parent)
    : QDialog(parent), TCustomerBoxes(*source, this), FSource(source), FDocumentDialogFolder(documentDialogFolder) {
  setWindowTitle("Ficha do Cliente");
  SetReadOnly({DBEdit33, JvDBDateEdit3});
  JvDateEdit4 = new TDateBox(TDateBox::Today, this);
  Button4 = new QPushButton("Imprime", this);
  Button5 = new QPushButton(QString::fromUtf8("Scanear Documentação do cliente"), this);
  Button3 = new QPushButton("Cancela", this);
  connect(Button4, &QPushButton::clicked, Guarded([this] { Button1Click(); }));
  connect(Button5, &QPushButton::clicked, Guarded([this] { Button5Click(); }));
  connect(Button3, &QPushButton::clicked, Guarded([this] { Button2Click(); }));

  TSheetParts parts;
  parts.Subtitle = "(Visualizando)";
  parts.Editing = true;
  parts.Frame = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint;
  parts.LastChange = JvDateEdit4;
  parts.Buttons = {Button4, Button5, Button3};
  FillSheetParts(parts);
  Label30 = BuildCustomerSheet(*this, 860, 751, parts);
}

void TCustForm::Button1Click() {
  // The card preview comes with the card layouts; refreshing rewrites the
  // register's count.
  FSource->DataSet()->Refresh();
  accept();
}

void TCustForm::Button2Click() { reject(); }

void TCustForm::Button5Click() {
  TDataSet* dataSet = FSource->DataSet();
  // Without a folder from EnsureCustomerFolder the document dialog keeps its earlier initial
  // folder.
  if (const auto folder = EnsureCustomerFolder(dataSet->FieldByName("CPF").AsString()))
    *FDocumentDialogFolder = *folder;
}

void TCustForm::showEvent(QShowEvent* event) {
  JvDateEdit4->ShowToday();
  QDialog::showEvent(event);
}

// However the window closes, a pending change of the register query is
// cancelled.
void TCustForm::done(int result) {
  TDataSet* dataSet = FSource->DataSet();
  // Only an edit or insert in progress is cancelled, and before QDialog::done, so the caller gets
  // the result with the dataset already out of it.
  if (dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert)) dataSet->Cancel();
  QDialog::done(result);
}
