// Dates and times as text in the run-time's style: FormatDateTime with its
// format letters, DateToStr and friends, and the readers StrToDate, StrToTime
// and StrToDateTime that follow the order of the short date format.
#include <ctime>

#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "platform/text/format.h"
#include "platform/text/format_settings.h"

namespace {

// The calendar parts of one TDateTime.
struct TDateTimeParts {
  int Year, Month, Day, DayOfWeek;  // DayOfWeek 0 = Sunday
  int Hour, Minute, Second, MSec;
};

TDateTimeParts Decode(TDateTime value) {
  int32_t dayNumber, msecOfDay;
  DateTimeToParts(value, dayNumber, msecOfDay);
  TDateTimeParts parts;
  DecodeDayNumber(dayNumber, parts.Year, parts.Month, parts.Day);
  parts.DayOfWeek = (dayNumber % 7 + 7) % 7;  // day 1, 1 January of year 1, was a Monday
  DecodeTimeOfDay(msecOfDay, parts.Hour, parts.Minute, parts.Second, parts.MSec);
  return parts;
}

void AppendNumber(std::string& out, int number, int minDigits) {
  std::string digits = std::to_string(number);
  if (digits.size() < static_cast<size_t>(minDigits)) out.append(static_cast<size_t>(minDigits) - digits.size(), '0');
  out += digits;
}

bool StartsWithText(std::string_view s, size_t i, std::string_view word) {
  return s.size() - i >= word.size() && AnsiUpperCase(s.substr(i, word.size())) == AnsiUpperCase(word);
}

// Writes a value with the run-time's format letters. Nested formats (c, ddddd,
// dddddd, t, tt) are expanded one level deep only, so that a format naming
// itself cannot recurse without end.
class TDateTimeWriter {
public:
  TDateTimeWriter(TDateTime value, const TFormatSettings& fs) : FParts(Decode(value)), FSettings(fs) {}

  std::string Write(std::string_view format) {
    Append(format.empty() ? "c" : format, 0);
    return FOut;
  }

private:
  void Append(std::string_view format, int depth) {
    if (depth >= 2) return;
    const TDateTimeParts& p = FParts;
    const TFormatSettings& fs = FSettings;
    char lastLetter = ' ';
    bool twelveHour = false;
    for (size_t i = 0; i < format.size();) {
      char starter = format[i];
      char token = AnsiUpperChar(starter);
      if (token >= 'A' && token <= 'Z') {
        if (token == 'M' && lastLetter == 'H') token = 'N';  // "hh:mm" means minutes
        lastLetter = token;
      }
      size_t count = 1;
      while (i + count < format.size() && format[i + count] == starter) ++count;
      switch (token) {
        case 'Y':
          i += count;
          if (count <= 2) AppendNumber(FOut, p.Year % 100, 2);
          else AppendNumber(FOut, p.Year, 4);
          break;
        case 'M':
          i += count;
          if (count <= 2) AppendNumber(FOut, p.Month, static_cast<int>(count));
          else FOut += (count == 3 ? fs.ShortMonthNames : fs.LongMonthNames)[static_cast<size_t>(p.Month - 1)];
          break;
        case 'D':
          i += count;
          if (count <= 2) AppendNumber(FOut, p.Day, static_cast<int>(count));
          else if (count == 3) FOut += fs.ShortDayNames[static_cast<size_t>(p.DayOfWeek)];
          else if (count == 4) FOut += fs.LongDayNames[static_cast<size_t>(p.DayOfWeek)];
          else Append(count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, depth + 1);
          break;
        case 'H': {
          i += count;
          twelveHour = twelveHour || MarkerFollows(format, i);
          int hour = p.Hour;
          if (twelveHour) hour = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
          AppendNumber(FOut, hour, count > 1 ? 2 : 1);
          break;
        }
        case 'N':
          i += count;
          AppendNumber(FOut, p.Minute, count > 1 ? 2 : 1);
          break;
        case 'S':
          i += count;
          AppendNumber(FOut, p.Second, count > 1 ? 2 : 1);
          break;
        case 'Z':
          i += count;
          AppendNumber(FOut, p.MSec, static_cast<int>(std::min<size_t>(count, 3)));
          break;
        case 'T':
          i += count;
          Append(count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, depth + 1);
          break;
        case 'C':
          i += count;
          Append(fs.ShortDateFormat, depth + 1);
          if (p.Hour != 0 || p.Minute != 0 || p.Second != 0) {
            FOut += ' ';
            Append(fs.LongTimeFormat, depth + 1);
          }
          break;
        case 'A':
          i = AppendMarker(format, i);
          twelveHour = true;
          break;
        case '/':
          ++i;
          FOut += fs.DateSeparator;
          break;
        case ':':
          ++i;
          FOut += fs.TimeSeparator;
          break;
        case '\'':
        case '"': {
          size_t close = format.find(starter, i + 1);
          if (close == std::string_view::npos) close = format.size();
          FOut.append(format.substr(i + 1, close - i - 1));
          i = close + 1;
          break;
        }
        default:
          ++i;
          FOut += starter;
      }
    }
  }

  // Whether an AM/PM marker comes after the hour at i, before the next hour
  // and outside quotes: the hour is then written on a 12-hour clock.
  static bool MarkerFollows(std::string_view format, size_t i) {
    bool quoted = false;
    for (; i < format.size(); ++i) {
      char c = AnsiUpperChar(format[i]);
      if (c == '\'' || c == '"') quoted = !quoted;
      if (quoted) continue;
      if (c == 'H') return false;
      if (c == 'A')
        return StartsWithText(format, i, "am/pm") || StartsWithText(format, i, "a/p") ||
               StartsWithText(format, i, "ampm");
    }
    return false;
  }

  // am/pm and a/p copy the letters of the format in their case; ampm writes
  // the locale's strings. Another "a" is a letter like any other.
  size_t AppendMarker(std::string_view format, size_t i) {
    bool pm = FParts.Hour >= 12;
    if (StartsWithText(format, i, "am/pm")) {
      FOut.append(format.substr(i + (pm ? 3 : 0), 2));
      return i + 5;
    }
    if (StartsWithText(format, i, "a/p")) {
      FOut += format[i + (pm ? 2 : 0)];
      return i + 3;
    }
    if (StartsWithText(format, i, "ampm")) {
      FOut += pm ? FSettings.TimePMString : FSettings.TimeAMString;
      return i + 4;
    }
    FOut += format[i];
    return i + 1;
  }

  TDateTimeParts FParts;
  const TFormatSettings& FSettings;
  std::string FOut;
};

// Reads dates and times the way the run-time scans them: numbers with blanks
// allowed around them and the locale's separators between them.
class TDateTimeScanner {
public:
  TDateTimeScanner(std::string_view text, const TFormatSettings& fs) : FText(text), FSettings(fs) {}

  bool AtEnd() const { return FPos >= FText.size(); }

  // day, month and year in the order of the short date format; without a
  // year the current one; a year of one or two digits within the century
  // window.
  bool ScanDate(TDateTime& value) {
    int n1, n2, n3, length1, length2, length3;
    if (!ScanNumber(n1, length1) || !ScanChar(FSettings.DateSeparator) || !ScanNumber(n2, length2)) return false;
    int year, month, day, yearLength = 4;
    char order = DateOrder();
    if (ScanChar(FSettings.DateSeparator)) {
      if (!ScanNumber(n3, length3)) return false;
      if (order == 'Y') {
        year = n1;
        yearLength = length1;
        month = n2;
        day = n3;
      } else {
        year = n3;
        yearLength = length3;
        month = order == 'M' ? n1 : n2;
        day = order == 'M' ? n2 : n1;
      }
    } else {
      year = CurrentYear();
      month = order == 'M' ? n1 : n2;
      day = order == 'M' ? n2 : n1;
    }
    if (yearLength <= 2) year = WindowedYear(year);
    ScanChar(FSettings.DateSeparator);
    SkipBlanks();
    if (!IsValidDate(year, month, day)) return false;
    value = DateTimeFromParts(EncodeDayNumber(year, month, day), 0);
    return true;
  }

  // hour[:minute[:second[.msec]]] with an AM/PM marker before or after it.
  bool ScanTime(TDateTime& value) {
    int baseHour = ScanMarker();
    int hour, minute = 0, second = 0, msec = 0, length;
    if (!ScanNumber(hour, length)) return false;
    if (ScanChar(FSettings.TimeSeparator)) {
      if (!ScanNumber(minute, length)) return false;
      if (ScanChar(FSettings.TimeSeparator)) {
        if (!ScanNumber(second, length)) return false;
        if (ScanChar(FSettings.DecimalSeparator) && !ScanNumber(msec, length)) return false;
      }
    }
    if (baseHour < 0) baseHour = ScanMarker();
    if (baseHour >= 0) {
      if (hour == 0 || hour > 12) return false;
      hour = hour % 12 + baseHour;
    }
    SkipBlanks();
    if (hour > 23 || minute > 59 || second > 59 || msec > 999) return false;
    value = DateTimeFromParts(kDateDelta, EncodeTimeOfDay(hour, minute, second, msec));
    return true;
  }

private:
  void SkipBlanks() {
    while (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
  }

  bool ScanChar(char c) {
    SkipBlanks();
    if (FPos >= FText.size() || FText[FPos] != c) return false;
    ++FPos;
    return true;
  }

  // Up to four digits (the run-time stops once the number reaches 1000).
  bool ScanNumber(int& number, int& length) {
    SkipBlanks();
    size_t start = FPos;
    number = 0;
    while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9' && number < 1000)
      number = number * 10 + (FText[FPos++] - '0');
    length = static_cast<int>(FPos - start);
    return length > 0;
  }

  bool ScanText(std::string_view word) {
    SkipBlanks();
    if (word.empty() || !StartsWithText(FText, FPos, word)) return false;
    FPos += word.size();
    return true;
  }

  // 0 after an AM marker, 12 after a PM marker, -1 without one.
  int ScanMarker() {
    if (ScanText(FSettings.TimeAMString) || ScanText("AM")) return 0;
    if (ScanText(FSettings.TimePMString) || ScanText("PM")) return 12;
    return -1;
  }

  // 'D' (day first), 'Y' (year first) or 'M' (month first) by the first of
  // these letters in the short date format.
  char DateOrder() const {
    for (char c : FSettings.ShortDateFormat) {
      char letter = AnsiUpperChar(c);
      if (letter == 'D' || letter == 'M') return letter;
      if (letter == 'Y' || letter == 'E') return 'Y';
    }
    return 'M';
  }

  int WindowedYear(int year) const {
    int centuryBase = CurrentYear() - FSettings.TwoDigitYearCenturyWindow;
    year += centuryBase / 100 * 100;
    if (FSettings.TwoDigitYearCenturyWindow > 0 && year < centuryBase) year += 100;
    return year;
  }

  static int CurrentYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
  }

  std::string_view FText;
  const TFormatSettings& FSettings;
  size_t FPos = 0;
};

[[noreturn]] void ConvertError(const char* message, std::string_view text) {
  throw EConvertError(Format(message, {std::string(text)}));
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
  return TDateTimeWriter(value, fs).Write(format);
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("ddddd", value, fs); }
std::string TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("tt", value, fs); }
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("c", value, fs); }

// The Try forms leave `value` alone when the text does not read.
bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
  TDateTimeScanner scanner(text, fs);
  TDateTime date;
  if (!scanner.ScanDate(date) || !scanner.AtEnd()) return false;
  value = date;
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
  TDateTimeScanner scanner(text, fs);
  TDateTime time;
  if (!scanner.ScanTime(time) || !scanner.AtEnd()) return false;
  value = time;
  return true;
}

// A date with an optional time after it, or a time alone.
bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
  TDateTimeScanner scanner(text, fs);
  TDateTime date, time = 0;
  if (!scanner.ScanDate(date) || !(scanner.AtEnd() || (scanner.ScanTime(time) && scanner.AtEnd())))
    return TryStrToTime(text, value, fs);
  int32_t dayNumber, ignored, msecOfDay;
  DateTimeToParts(date, dayNumber, ignored);
  DateTimeToParts(time, ignored, msecOfDay);
  value = DateTimeFromParts(dayNumber, msecOfDay);
  return true;
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& fs) {
  TDateTime value;
  if (!TryStrToDate(text, value, fs)) ConvertError("'%s' is not a valid date", text);
  return value;
}

TDateTime StrToTime(std::string_view text, const TFormatSettings& fs) {
  TDateTime value;
  if (!TryStrToTime(text, value, fs)) ConvertError("'%s' is not a valid time", text);
  return value;
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs) {
  TDateTime value;
  if (!TryStrToDateTime(text, value, fs)) ConvertError("'%s' is not a valid date and time", text);
  return value;
}
