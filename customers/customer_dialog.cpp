// The cancelling the customer windows share.
#include "customers/customer_dialog.h"

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/ui/application.h"

void TCustomerDialog::Button2Click() {
  FSource.DataSet()->Cancel();
  QDialog::reject();
}

void TCustomerDialog::reject() {
  try {
    Button2Click();
  } catch (...) {
    ShowCurrentException();
  }
}
