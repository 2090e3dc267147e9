// Key filters and letter case of the entry boxes.
#include "customers/key_filter.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/ui/dialog_service.h"

void TKeyFilter::Install(QWidget* box, const char* allowed) {
  auto* filter = new TKeyFilter(box, allowed);
  box->installEventFilter(filter);
  // A drop-down box hands keys to its text part, which may also have the focus.
  if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit())
    combo->lineEdit()->installEventFilter(filter);
}

bool TKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const QString text = static_cast<QKeyEvent*>(event)->text();
  // Keys without a character (arrows, Delete) and control characters
  // (backspace, Ctrl+V) pass.
  if (text.size() != 1 || text[0].unicode() < 0x20 || text[0].unicode() == 0x7F) return false;
  if (text[0].unicode() < 0x80 && FAllowed.find(static_cast<char>(text[0].unicode())) != std::string::npos)
    return false;
  DialogService().Beep();
  return true;
}

QValidator::State TLetterCase::validate(QString& input, int&) const {
  input = FCase == Upper ? input.toUpper() : input.toLower();
  return Acceptable;
}
