// edb's value texts and CSV fields.
#include "tools/edb/edb_values.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/sys/calendar.h"
#include "platform/text/ansi.h"

namespace {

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
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A money amount with at least two decimals and at most four, as currency
// amounts are kept.
std::string MoneyText(double value) {
  char text[400];
  std::string result(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4).ptr);
  if (result.size() > 5 && result[result.size() - 5] == '.')
    while (result[result.size() - 3] != '.' && result.back() == '0') result.pop_back();
  return result;
}

}  // namespace

std::string ValueText(TFieldType type, const uint8_t* bytes, size_t size) {
  switch (type) {
    case ftString:
      return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size)));
    case ftWideString: {
      std::u16string text;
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
      if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
      return AnsiToUtf8(text);
    }
    default:  // BLOBs, bytes and BCD values: their bytes
      return Hex(bytes, size);
  }
}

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

