// Text at the edge between the program and Qt: the program's ANSI
// (Windows-1252) strings and Qt's QString. A character outside Windows-1252
// becomes "?" on the way in.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "platform/text/ansi.h"

inline QString QAnsi(std::string_view ansi) { return QString::fromStdString(AnsiToUtf8(ansi)); }
inline std::string AnsiOf(const QString& text) { return Utf8ToAnsi(text.toStdString()); }
