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
};

// Settings of a named ICU locale ("pt_BR", "en_US").
TFormatSettings FormatSettingsForLocale(const std::string& localeName);

// The process-wide settings: built from the process locale at first use.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// Numbers. StrToFloat raises EConvertError ("'x' is not a valid floating
// point value"); the Try forms return false instead.
std::string FloatToStr(double value, const TFormatSettings& fs = FormatSettings());
std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs = FormatSettings());
double StrToFloat(std::string_view text, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs = FormatSettings());
std::string IntToStr(long long value);
long long StrToInt(std::string_view text);
bool TryStrToInt(std::string_view text, long long& value);

// Dates and times as TDateTime numbers, in the short date format and the long
// time format; FormatDateTime takes the run-time's format letters.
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
