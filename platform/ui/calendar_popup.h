// A calendar dropped down under a date box: it opens on the date the box
// shows (when the text is one) and hands the picked day to the caller.
#pragma once

#include <QLineEdit>
#include <functional>

#include "platform/sys/calendar.h"

void PopUpCalendar(QLineEdit& box, std::function<void(TDateTime picked)> onPicked);
