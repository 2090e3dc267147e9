// The cancelling the customer windows share.
#include "customers/customer_dialog.h"

#include <QPushButton>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/ui/application.h"

// Drops the row's unsaved changes and then closes the window, for "Cancela" and, through reject,
// for Escape; if Cancel throws, the window stays open.
void TCustomerDialog::Button2Click() {
  FSource.DataSet()->Cancel();
  // Qualified, since the virtual reject would call back into Button2Click without end.
  QDialog::reject();
}

void TCustomerDialog::reject() {
  try {
    Button2Click();
  } catch (...) {
    ShowCurrentException();
  }
}

void TCustomerDialog::MakeButtons() {
  Button1 = new QPushButton("Gravar", this);
  connect(Button1, &QPushButton::clicked, Guarded([this] { Button1Click(); }));
  Button2 = new QPushButton("Cancela", this);
  connect(Button2, &QPushButton::clicked, Guarded([this] { Button2Click(); }));
}
