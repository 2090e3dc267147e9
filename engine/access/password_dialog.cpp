// The registered password window.
#include "engine/access/password_dialog.h"

namespace {

TPassDialog* registered = nullptr;

}  // namespace

TPassDialog* TPassDialog::Instance() { return registered; }

void TPassDialog::SetInstance(TPassDialog* dialog) { registered = dialog; }
