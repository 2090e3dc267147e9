// FormatSettings: the separators, date and time formats and names of a locale
// as ICU knows them, written with the run-time's format letters, and the
// process-wide copy that the conversions use by default.
#include "platform/text/format_settings.h"

#include <unicode/udat.h>
#include <unicode/uchar.h>
#include <unicode/unum.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/text/ansi.h"
#include "platform/text/process_locale.h"

namespace {

struct TDateFormatCloser {
  void operator()(UDateFormat* format) const { udat_close(format); }
};
struct TNumberFormatCloser {
  void operator()(UNumberFormat* format) const { unum_close(format); }
};
using TDateFormatPtr = std::unique_ptr<UDateFormat, TDateFormatCloser>;
using TNumberFormatPtr = std::unique_ptr<UNumberFormat, TNumberFormatCloser>;

// Reads a text that an ICU call writes into a caller's buffer; "" on failure.
template <typename TRead>
std::u16string ReadIcuText(TRead read) {
  UChar buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = read(buffer, static_cast<int32_t>(std::size(buffer)), &status);
  if (U_FAILURE(status) || length > static_cast<int32_t>(std::size(buffer))) return u"";
  return std::u16string(buffer, static_cast<size_t>(length));
}

TDateFormatPtr OpenDateFormat(const char* locale, UDateFormatStyle timeStyle, UDateFormatStyle dateStyle) {
  UErrorCode status = U_ZERO_ERROR;
  TDateFormatPtr format(udat_open(timeStyle, dateStyle, locale, u"UTC", 3, nullptr, 0, &status));
  return U_FAILURE(status) ? nullptr : std::move(format);
}

TNumberFormatPtr OpenNumberFormat(const char* locale, UNumberFormatStyle style) {
  UErrorCode status = U_ZERO_ERROR;
  TNumberFormatPtr format(unum_open(style, nullptr, 0, locale, nullptr, &status));
  return U_FAILURE(status) ? nullptr : std::move(format);
}

std::u16string Pattern(const UDateFormat* format) {
  return ReadIcuText([&](UChar* buffer, int32_t size, UErrorCode* status) {
    return udat_toPattern(format, false, buffer, size, status);
  });
}

std::u16string Symbol(const UDateFormat* format, UDateFormatSymbolType type, int32_t index) {
  return ReadIcuText([&](UChar* buffer, int32_t size, UErrorCode* status) {
    return udat_getSymbols(format, type, index, buffer, size, status);
  });
}

std::u16string Symbol(const UNumberFormat* format, UNumberFormatSymbol symbol) {
  return ReadIcuText([&](UChar* buffer, int32_t size, UErrorCode* status) {
    return unum_getSymbol(format, symbol, buffer, size, status);
  });
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A one-character separator in ANSI; spaces that Windows-1252 lacks (such as
// the narrow no-break space) become the no-break space.
char SeparatorChar(const std::u16string& symbol, char fallback) {
  if (symbol.size() != 1) return fallback;
  std::string ansi = WideToAnsi(symbol);
  if (ansi != "?") return ansi[0];
  return u_isspace(symbol[0]) ? '\xA0' : fallback;
}

// The first separator between the fields of a date or time pattern.
char PatternSeparator(std::u16string_view pattern, char fallback) {
  bool afterField = false;
  for (char16_t c : pattern) {
    if (IsAsciiLetter(c)) {
      afterField = true;
    } else if (afterField && c != u'\'') {
      return SeparatorChar(std::u16string(1, c), fallback);
    }
  }
  return fallback;
}

// A literal in the run-time's format language, quoted so that none of its
// letters is read as a format letter.
std::string QuotedLiteral(const std::string& text) {
  char quote = text.find('\'') == std::string::npos ? '\'' : '"';
  return quote + text + quote;
}

// Rewrites an ICU date pattern ("dd/MM/y", "EEEE, d 'de' MMMM 'de' y") with the
// run-time's letters ("dd/MM/yyyy", "dddd, d 'de' MMMM 'de' yyyy"). The year
// is always written with four digits; fields the run-time has no letter for
// (era, week numbers) are left out; the given date separator, if any, becomes
// "/".
std::string RunTimeDateFormat(std::u16string_view pattern, char16_t dateSeparator) {
  std::string out;
  size_t n = pattern.size();
  for (size_t i = 0; i < n;) {
    char16_t c = pattern[i];
    if (c == u'\'') {  // quoted text; two apostrophes stand for one, in quotes or out
      std::u16string text;
      size_t j = i + 1;
      if (j < n && pattern[j] == u'\'') {
        text += u'\'';
      } else {
        for (; j < n; ++j) {
          if (pattern[j] == u'\'' && !(j + 1 < n && pattern[j + 1] == u'\'')) break;
          text += pattern[j];
          if (pattern[j] == u'\'') ++j;
        }
      }
      out += QuotedLiteral(WideToAnsi(text));
      i = j + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < n && pattern[i + run] == c) ++run;
    i += run;
    switch (c) {
      case u'y':
      case u'u':
        out += "yyyy";
        break;
      case u'M':
      case u'L':
        out += std::string(std::min<size_t>(run, 4), 'M');
        break;
      case u'd':
        out += std::string(std::min<size_t>(run, 2), 'd');
        break;
      case u'E':
      case u'c':
      case u'e':
        out += run <= 3 ? "ddd" : "dddd";
        break;
      default:
        if (IsAsciiLetter(c)) break;
        out += c == dateSeparator ? std::string(run, '/') : WideToAnsi(std::u16string(run, c));
    }
  }
  return out;
}

// The short and long time formats as the run-time builds them from the
// locale's clock: hour with or without leading zero, minutes, seconds, and
// the AM/PM marker where a 12-hour clock puts it.
void SetTimeFormats(TFormatSettings& fs, std::u16string_view pattern) {
  size_t hour = pattern.find_first_of(u"HhKk");
  if (hour == std::u16string_view::npos) return;
  bool leadingZero = hour + 1 < pattern.size() && pattern[hour + 1] == pattern[hour];
  bool twelveHour = pattern[hour] == u'h' || pattern[hour] == u'K';
  size_t marker = pattern.find(u'a');
  std::string prefix, postfix;
  if (twelveHour) (marker != std::u16string_view::npos && marker < hour ? prefix : postfix) = "AMPM";
  if (!prefix.empty()) prefix += ' ';
  if (!postfix.empty()) postfix.insert(0, " ");
  std::string hours = leadingZero ? "hh" : "h";
  fs.ShortTimeFormat = prefix + hours + ":mm" + postfix;
  fs.LongTimeFormat = prefix + hours + ":mm:ss" + postfix;
  fs.TimeSeparator = PatternSeparator(pattern.substr(hour), fs.TimeSeparator);
}

// Abbreviated names without ICU's closing period ("fev." is "fev"), as the
// platform's short names are written.
std::string ShortName(const std::u16string& name) {
  std::string ansi = WideToAnsi(name);
  if (ansi.size() > 1 && ansi.back() == '.') ansi.pop_back();
  return ansi;
}

void SetNames(TFormatSettings& fs, const UDateFormat* format) {
  for (int i = 0; i < 12; ++i) {
    fs.LongMonthNames[i] = WideToAnsi(Symbol(format, UDAT_MONTHS, i));
    fs.ShortMonthNames[i] = ShortName(Symbol(format, UDAT_SHORT_MONTHS, i));
  }
  for (int i = 0; i < 7; ++i) {  // ICU counts weekdays from 1 = Sunday
    fs.LongDayNames[i] = WideToAnsi(Symbol(format, UDAT_WEEKDAYS, i + 1));
    fs.ShortDayNames[i] = ShortName(Symbol(format, UDAT_SHORT_WEEKDAYS, i + 1));
  }
  fs.TimeAMString = WideToAnsi(Symbol(format, UDAT_AM_PMS, 0));
  fs.TimePMString = WideToAnsi(Symbol(format, UDAT_AM_PMS, 1));
}

void SetNumberFormats(TFormatSettings& fs, const char* locale) {
  if (TNumberFormatPtr number = OpenNumberFormat(locale, UNUM_DECIMAL)) {
    fs.DecimalSeparator = SeparatorChar(Symbol(number.get(), UNUM_DECIMAL_SEPARATOR_SYMBOL), fs.DecimalSeparator);
    fs.ThousandSeparator = SeparatorChar(Symbol(number.get(), UNUM_GROUPING_SEPARATOR_SYMBOL), fs.ThousandSeparator);
  }
  if (TNumberFormatPtr currency = OpenNumberFormat(locale, UNUM_CURRENCY)) {
    fs.CurrencyString = WideToAnsi(Symbol(currency.get(), UNUM_CURRENCY_SYMBOL));
    fs.CurrencyDecimals = unum_getAttribute(currency.get(), UNUM_MAX_FRACTION_DIGITS);
  }
}

void SetDateFormats(TFormatSettings& fs, const char* locale) {
  TDateFormatPtr shortDate = OpenDateFormat(locale, UDAT_NONE, UDAT_SHORT);
  TDateFormatPtr longDate = OpenDateFormat(locale, UDAT_NONE, UDAT_FULL);
  TDateFormatPtr shortTime = OpenDateFormat(locale, UDAT_SHORT, UDAT_NONE);
  if (!shortDate || !longDate || !shortTime) return;
  std::u16string shortPattern = Pattern(shortDate.get());
  fs.DateSeparator = PatternSeparator(shortPattern, fs.DateSeparator);
  char16_t separator = AnsiToWide(std::string(1, fs.DateSeparator))[0];
  fs.ShortDateFormat = RunTimeDateFormat(shortPattern, separator);
  fs.LongDateFormat = RunTimeDateFormat(Pattern(longDate.get()), 0);
  SetTimeFormats(fs, Pattern(shortTime.get()));
  SetNames(fs, shortDate.get());
}

std::mutex gSettingsLock;
TFormatSettings gSettings;
// LocaleGeneration() + 1 of the locale gSettings belong to; 0 before the first use.
std::atomic<uint64_t> gSettingsGeneration{0};

uint64_t CurrentGeneration() { return uint64_t{LocaleGeneration()} + 1; }

}  // namespace

TFormatSettings FormatSettingsForLocale(const std::string& localeName) {
  TFormatSettings fs;
  SetNumberFormats(fs, localeName.c_str());
  SetDateFormats(fs, localeName.c_str());
  return fs;
}

const TFormatSettings& FormatSettings() {
  uint64_t generation = CurrentGeneration();
  if (gSettingsGeneration.load(std::memory_order_acquire) != generation) {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    if (gSettingsGeneration.load(std::memory_order_relaxed) != generation) {
      // The C locale is the POSIX variant of American English, not ICU's
      // root with its placeholder month names.
      std::string localeId = ProcessLocaleId(nullptr);
      gSettings = FormatSettingsForLocale(localeId.empty() ? "en_US_POSIX" : localeId);
      gSettingsGeneration.store(generation, std::memory_order_release);
    }
  }
  return gSettings;
}

void SetFormatSettings(const TFormatSettings& settings) {
  std::lock_guard<std::mutex> lock(gSettingsLock);
  gSettings = settings;
  gSettingsGeneration.store(CurrentGeneration(), std::memory_order_release);
}
