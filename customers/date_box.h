// A date box that is not bound to a field: the date in the locale's short
// date format, typed (digits and the date separator) or picked from a
// calendar; read-only boxes show today's date.
#pragma once

#include <QLineEdit>

#include "platform/sys/calendar.h"

class TDateBox : public QLineEdit {
public:
  enum TKind { Typed, Today };
  // Typed: an empty box with a calendar button; Today: read-only, today's
  // date, no calendar.
  explicit TDateBox(TKind kind, QWidget* parent = nullptr);
  // Today's date again, for a box of the Today kind shown on a later day.
  void ShowToday();
  // The date shown: an empty box is day zero (30/12/1899); false when the
  // text is no date.
  bool ReadDate(TDateTime& value) const;
};

// Today's date as a date-time number (midnight).
TDateTime Today();
