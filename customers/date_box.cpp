// The unbound date box.
#include "customers/date_box.h"

#include <QAction>
#include <QDate>
#include <QStyle>

#include "customers/key_filter.h"
#include "platform/text/format_settings.h"
#include "platform/ui/calendar_popup.h"
#include "platform/ui/qt_text.h"

// Turns the system's current day into a date-time number and serves an entry box that works in one
// of two ways: a read-only box filled with that day, or an editable one limited to digits and the
// locale's separator, whose calendar writes its pick into the same text. Reading parses the text
// again, so the text is the only state.
TDateTime Today() {
  const QDate today = QDate::currentDate();
  return DateTimeFromParts(EncodeDayNumber(today.year(), today.month(), today.day()), 0);
}

TDateBox::TDateBox(TKind kind, QWidget* parent) : QLineEdit(parent) {
  setMaxLength(10);
  if (kind == Today) {
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);  // nothing to type: Tab passes it by
    ShowToday();
    return;
  }
  const std::string keys = std::string(kDigitKeys) + FormatSettings().DateSeparator;
  TKeyFilter::Install(this, keys.c_str());
  QAction* calendar = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  connect(calendar, &QAction::triggered,
          [this] { PopUpCalendar(*this, [this](TDateTime picked) { setText(QAnsi(DateToStr(picked))); }); });
}

// The :: is needed: inside the class the enumerator Today hides the function.
void TDateBox::ShowToday() { setText(QAnsi(DateToStr(::Today()))); }

bool TDateBox::ReadDate(TDateTime& value) const {
  const std::string typed = AnsiOf(text().trimmed());
  if (typed.empty()) {
    value = 0;
    return true;
  }
  return TryStrToDate(typed, value);
}
