// edb's value texts and CSV fields.
#include "tools/edb/edb_values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/sql/expr/etbl_data_value.h"
#include "platform/sys/calendar.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace {

// Copies instead of casting the pointer, since the bytes may lie at any alignment. The caller must
// supply at least sizeof(T) bytes.
template <class T>
T Load(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

std::string Hex(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < size; ++i) text += {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
  return text;
}

std::string DateText(int32_t dayNumber) {
  int year, month, day;
  DecodeDayNumber(dayNumber, year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// Milliseconds are cut off, not rounded: 10:20:30.900 shows as 10:20:30.
std::string TimeText(int32_t msecOfDay) {
  int hour, minute, second, msec;
  DecodeTimeOfDay(msecOfDay, hour, minute, second, msec);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  return text;
}

// The shortest text that reads back as the same double, with "." whatever
// the locale.
std::string FloatText(double value) {
  // The shortest form of a double takes at most 24 characters. to_chars writes no terminating
  // zero, so the returned end pointer bounds the string.
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A money amount with at least two decimals and at most four, as currency
// amounts are kept.
std::string MoneyText(double value) {
  // Fixed notation writes the largest doubles with 309 digits before the point; sign, point and
  // four decimals still fit.
  char text[400];
  std::string result(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4).ptr);
  // Starts from four decimals and drops zeros down to two: 12.5 goes from "12.5000" to "12.50",
  // while 3.1234 stays. The test for the point leaves texts such as "inf" alone.
  if (result.size() > 5 && result[result.size() - 5] == '.')
    while (result[result.size() - 3] != '.' && result.back() == '0') result.pop_back();
  return result;
}

// A whole number of the type's range, all of the text.
template <class T>
T WholeNumber(const std::string& text) {
  T value{};
  // from_chars skips no blanks and takes no "+". It stops at the first character that does not
  // fit, so "12x" is caught by comparing end; "40000" for a 16-bit signed type is caught by the
  // error code.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw Exception("not a whole number from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
                    std::to_string(std::numeric_limits<T>::max()));
  return value;
}

// Exponents such as "1e3" are accepted. from_chars also reads "inf" and "nan", which the isfinite
// test refuses.
double Number(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    throw Exception("not a number (digits with \".\" for decimals)");
  return value;
}

// Digits at text[pos, pos + count), as a number; -1 when they are not all
// digits.
int Digits(const std::string& text, size_t pos, size_t count) {
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    // Running past the end gives -1 as well, so callers can pick out their parts before they check
    // the length.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

int32_t DateFromText(const std::string& text) {
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  // The length is tested first, which makes the indexing after it valid. A year of -1 from Digits
  // or 0 is refused before IsValidDate is asked.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || year < 1 || !IsValidDate(year, month, day))
    throw Exception("not a date (YYYY-MM-DD)");
  return EncodeDayNumber(year, month, day);
}

// HH:MM:SS, with milliseconds after a "." when given.
int32_t TimeFromText(const std::string& text) {
  const int hour = Digits(text, 0, 2), minute = Digits(text, 3, 2), second = Digits(text, 6, 2);
  int msec = 0;
  // "10:20:30.250" has 12 characters and gives 250. Lengths other than 8 and 12 set -1, which the
  // check below refuses.
  if (text.size() == 12 && text[8] == '.') msec = Digits(text, 9, 3);
  else if (text.size() != 8) msec = -1;
  if (text.size() < 8 || text[2] != ':' || text[5] != ':' || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || msec < 0)
    throw Exception("not a time (HH:MM:SS)");
  return EncodeTimeOfDay(hour, minute, second, msec);
}

std::string BytesFromHex(const std::string& text) {
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  std::string bytes;
  // A bad digit ends the loop early and an odd last digit is never read. The size comparison after
  // it catches both: "4G" yields no byte for two digits, "ABC" one byte for three.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) break;
    bytes += static_cast<char>(high << 4 | low);
  }
  if (bytes.size() * 2 != text.size()) throw Exception("not hexadecimal bytes (two digits 0-9, A-F for each byte)");
  return bytes;
}

}  // namespace

// The fixed-size types read as many bytes as their C++ type has without looking at size, so the
// caller must pass a complete value. Null has no text here.
std::string ValueText(TFieldType type, const uint8_t* bytes, size_t size) {
  switch (type) {
    case ftString:
      // The text ends at the first zero byte or at size, so a value that fills its column needs no
      // terminator.
      return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size)));
    case ftWideString: {
      std::u16string text;
      // Units are put together low byte first, so 41 00 is "A"; an odd byte at the end is ignored.
      for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (c == 0) break;
        text += c;
      }
      return WideToUtf8(text);
    }
    case ftSmallint:
      return std::to_string(Load<int16_t>(bytes));
    case ftInteger:
    case ftAutoInc:
      return std::to_string(Load<int32_t>(bytes));
    case ftWord:
      return std::to_string(Load<uint16_t>(bytes));
    case ftLargeint:
      return std::to_string(Load<int64_t>(bytes));
    case ftBoolean:
      return bytes[0] ? "true" : "false";
    case ftFloat:
      return FloatText(Load<double>(bytes));
    case ftCurrency:
      return MoneyText(Load<double>(bytes));
    case ftDate:
      return DateText(Load<int32_t>(bytes));
    case ftTime:
      return TimeText(Load<int32_t>(bytes));
    case ftDateTime: {
      int32_t dayNumber, msecOfDay;
      DecodeDateTimeValue(Load<double>(bytes), dayNumber, msecOfDay);
      return DateText(dayNumber) + " " + TimeText(msecOfDay);
    }
    case ftMemo:
    case ftFmtMemo: {
      std::string_view text(reinterpret_cast<const char*>(bytes), size);
      // Only one closing zero is removed; zeros inside the memo stay in the text.
      if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
      return AnsiToUtf8(text);
    }
    default:  // BLOBs, bytes and BCD values: their bytes
      return Hex(bytes, size);
  }
}

// Quotes are added only for a comma, a quote or a line break, and inner quotes are doubled: a"b
// becomes "a""b". The caller sets first for the line's first field and ends the line itself.
void AppendCsvField(std::string& line, bool first, const std::string& text) {
  if (!first) line += ',';
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    line += text;
    return;
  }
  line += '"';
  for (char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}


// The counterpart of ValueText for input. Each text is checked and converted before value is set,
// so one that is refused here leaves value as it was.
void ValueFromText(TFieldType type, int32_t length, const std::string& text, TETblDataValue& value) {
  if (text.empty()) {  // an empty text is stored as null anyway
    value.SetNull(type);
    return;
  }
  auto tooLong = [&](size_t size) {
    if (size > static_cast<size_t>(length))
      throw Exception("longer than the column's " + std::to_string(length) + " characters");
  };
  switch (type) {
    case ftString: {
      const std::string ansi = Utf8ToAnsi(text);
      // Measured after conversion, because the limit counts characters of the stored form: an "é"
      // takes two bytes in UTF-8 but one here.
      tooLong(ansi.size());
      value.SetAsString(ansi);
      return;
    }
    case ftWideString: {
      const std::u16string wide = Utf8ToWide(text);
      // Counts UTF-16 units, so a character outside the basic plane uses up two.
      tooLong(wide.size());
      value.SetAsWideString(wide);
      return;
    }
    case ftMemo: case ftFmtMemo:
      value.SetAsString(Utf8ToAnsi(text), type);
      return;
    case ftSmallint:
      value.SetAsSmallint(WholeNumber<int16_t>(text));
      return;
    case ftWord:
      value.SetAsWord(WholeNumber<uint16_t>(text));
      return;
    case ftInteger: case ftAutoInc:
      value.SetAsInteger(WholeNumber<int32_t>(text), type);
      return;
    case ftLargeint:
      value.SetAsLargeint(WholeNumber<int64_t>(text));
      return;
    case ftFloat: case ftCurrency:
      value.SetAsFloat(Number(text), type);
      return;
    case ftBoolean:
      // Only the exact lower-case words that ValueText writes are taken; "True" or "1" raises.
      if (text != "true" && text != "false") throw Exception("not true or false");
      value.SetAsBoolean(text == "true");
      return;
    case ftDate:
      value.SetAsDate(DateFromText(text));
      return;
    case ftTime:
      value.SetAsTime(TimeFromText(text));
      return;
    case ftDateTime: {
      // The length test guards text[10]. "2024-05-06 10:20:30" splits into its first 10 characters
      // and those from 11 on, and each part raises its own error when it is wrong.
      if (text.size() < 11 || text[10] != ' ') throw Exception("not a date and time (YYYY-MM-DD HH:MM:SS)");
      value.SetAsDateTime(EncodeDateTimeValue(DateFromText(text.substr(0, 10)), TimeFromText(text.substr(11))));
      return;
    }
    default: {  // BLOBs, bytes and BCD values: their bytes in hexadecimal
      const std::string bytes = BytesFromHex(text);
      if (type == ftBCD) {  // kept as a money amount, written as its 8 bytes
        // Sixteen hexadecimal digits make the 8 bytes, which are loaded as a double in the order
        // ValueText printed them.
        if (bytes.size() != sizeof(double)) throw Exception("not the 8 bytes of a BCD value in hexadecimal");
        value.SetAsFloat(Load<double>(reinterpret_cast<const uint8_t*>(bytes.data())), ftCurrency);
        return;
      }
      // Of the types handled here only ftBytes is held to the column's length; BLOBs may be
      // longer.
      if (type == ftBytes) tooLong(bytes.size());
      value.SetAsString(bytes, type);
      return;
    }
  }
}
