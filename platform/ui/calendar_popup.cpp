// The calendar under a date box.
#include "platform/ui/calendar_popup.h"

#include <QCalendarWidget>
#include <QDate>

#include "platform/text/format_settings.h"
#include "platform/ui/qt_text.h"

// Drops a month calendar at the box's lower left corner and reports a clicked day through the
// callback. Text that is no date leaves the calendar's own default selection. The box owns the
// popup, which is deleted once closed.
void PopUpCalendar(QLineEdit& box, std::function<void(TDateTime picked)> onPicked) {
  auto* popup = new QCalendarWidget(&box);
  popup->setWindowFlags(Qt::Popup);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  TDateTime shown;
  if (TryStrToDate(AnsiOf(box.text().trimmed()), shown)) {
    int32_t dayNumber, msec;
    int year, month, day;
    DateTimeToParts(shown, dayNumber, msec);
    DecodeDayNumber(dayNumber, year, month, day);
    popup->setSelectedDate(QDate(year, month, day));
  }
  QObject::connect(popup, &QCalendarWidget::clicked, [popup, onPicked](const QDate& date) {
    // Deletion waits for the event loop, so the captured callback is still valid on the next line.
    popup->close();
    onPicked(DateTimeFromParts(EncodeDayNumber(date.year(), date.month(), date.day()), 0));
  });
  popup->move(box.mapToGlobal(box.rect().bottomLeft()));
  popup->show();
}
