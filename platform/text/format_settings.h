// FormatSettings: how numbers, dates and times are written and read in the
// process locale (built from ICU for LC_ALL / LANG, overridable), and the
// conversions in the style of the original run-time that the engine uses.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/sys/calendar.h"

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "M/d/yyyy";  // run-time's format letters
  std::string LongDateFormat = "dddd, MMMM d, yyyy";
  std::string ShortTimeFormat = "h:mm AMPM";
  std::string LongTimeFormat = "h:mm:ss AMPM";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames;  // ANSI
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;
  std::string CurrencyString = "$";
  int CurrencyDecimals = 2;
  // A two-digit year read from text lands within this many years before the
  // current year and the rest of its century span after it.
  int TwoDigitYearCenturyWindow = 50;
};

// Settings of a named ICU locale ("pt_BR", "en_US").
TFormatSettings FormatSettingsForLocale(const std::string& localeName);

// The process-wide settings: built from the process locale (LC_ALL, LANG; the
// C locale reads as American English) at first use and again after
// ResetLocaleCache (process_locale.h); SetFormatSettings replaces them until
// then.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// Numbers. FloatToStr writes up to 15 significant digits, in scientific
// notation ("1E20", "1,5E-7") only below 0.0001 or beyond 15 integer digits.
// FormatFloat takes the run-time's patterns: "0" a digit always written, "#"
// a digit written when it counts, the first "." the decimal separator, a ","
// before it grouping by thousands, "E+00" / "E-00" an exponent, quoted text,
// and up to three sections "positive;negative;zero"; halves round away from
// zero. StrToFloat reads a sign, digits with the locale's decimal separator
// and an exponent, blanks around them, and raises EConvertError ("'x' is not
// a valid floating point value"); StrToInt reads decimal or hexadecimal
// ("$FF", "0xFF") 64-bit integers ("'x' is not a valid integer value"). The
// Try forms return false instead and leave `value` as it was.
std::string FloatToStr(double value, const TFormatSettings& fs = FormatSettings());
std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs = FormatSettings());
double StrToFloat(std::string_view text, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs = FormatSettings());
std::string IntToStr(long long value);
long long StrToInt(std::string_view text);
bool TryStrToInt(std::string_view text, long long& value);

// Dates and times as TDateTime numbers, written in the short date format and
// the long time format (DateTimeToStr leaves out a midnight time).
// FormatDateTime takes the run-time's letters, in either case: d dd (day),
// ddd dddd (day name), ddddd dddddd (short, long date format), m mm mmm mmmm
// (month, or minute right after an hour), yy yyyy, h hh, n nn, s ss, z zzz,
// t tt (short, long time format), c (date and time), am/pm a/p ampm (and a
// 12-hour clock), "/" and ":" for the separators, text in single or double
// quotes; an empty format is "c". StrToDate reads day, month and year in the
// order of the short date format (a missing year is the current one, a one-
// or two-digit year falls in TwoDigitYearCenturyWindow); StrToTime reads
// hour[:minute[:second[.msec]]] with an optional AM/PM marker; StrToDateTime a
// date with an optional time, or a time alone. They raise EConvertError ("'x'
// is not a valid date", "... time", "... date and time").
std::string DateToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
std::string TimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDate(std::string_view text, const TFormatSettings& fs = FormatSettings());
TDateTime StrToTime(std::string_view text, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs = FormatSettings());
bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& fs = FormatSettings());
