// TApplication: the application-wide error box.
#include "platform/ui/application.h"

#include "platform/sys/exception.h"
#include "platform/ui/dialog_service.h"

// Rethrows the exception in flight to pick its text by type, so that the catch-all in notify needs
// no cases of its own. An event whose handler threw is reported as not handled.
void ShowCurrentException() {
  try {
    throw;
  } catch (const Exception& e) {
    DialogService().Message(TMessageKind::Error, e.Message());
  } catch (const std::exception& e) {
    DialogService().Message(TMessageKind::Error, e.what());
  } catch (...) {
    DialogService().Message(TMessageKind::Error, "Unknown exception");
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowCurrentException();
  }
  return false;
}
