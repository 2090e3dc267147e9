// Format: the run-time's format strings over a list of arguments.
#include "platform/text/format.h"

#include <cinttypes>
#include <cmath>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/sys/exception.h"

namespace {

// Expands a format string in one left-to-right pass: literal text is copied, and each placeholder
// is parsed, matched to an argument, turned into text and padded to its width. A single argument
// cursor is shared by index prefixes, '*' fields and the values themselves, so parsing order
// decides which argument each one gets. Float types go through a helper that prints with snprintf
// and then swaps in the caller's separators. Malformed placeholders and arguments of the wrong
// kind end in an exception, so no partial result is returned.
[[noreturn]] void FormatError(std::string_view format) {
  throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

// Inserts thousands separators into the integer part of a plain decimal text.
std::string GroupThousands(const std::string& digits, const TNumberSeparators& sep) {
  size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  // The text must already carry the caller's decimal separator, since that is what marks the end
  // of the integer part here.
  size_t dot = digits.find(sep.DecimalSeparator, start);
  size_t intEnd = dot == std::string::npos ? digits.size() : dot;
  std::string out = digits.substr(0, start);
  for (size_t i = start; i < intEnd; ++i) {
    out += digits[i];
    size_t left = intEnd - i - 1;
    // Separates when a multiple of three integer digits remains: in 1234567 that is after the 1
    // (six left) and the 4 (three left), giving 1,234,567.
    if (left > 0 && left % 3 == 0) out += sep.ThousandSeparator;
  }
  return out + digits.substr(intEnd);
}

std::string FormatFloat(char type, double value, int precision, const TNumberSeparators& sep) {
  // Large enough for the longest 'f' output: a sign, 309 integer digits, the point and 18
  // decimals.
  char buf[512];
  switch (type) {
    case 'f':
    case 'n':
      std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 2 : std::min(precision, 18), value);
      break;
    case 'e':
      // The run-time's %e: precision counts all digits, exponent at least 3 digits.
      std::snprintf(buf, sizeof buf, "%.*E", (precision < 0 ? 15 : std::clamp(precision, 1, 18)) - 1, value);
      {
        std::string s(buf);
        size_t e = s.find('E');
        // Infinities and NaN print without an 'E' and skip the exponent padding.
        if (e != std::string::npos) {
          // The mantissa part keeps the 'E' and its sign, so zeros go in right after them:
          // 1.23E+05 becomes 1.23E+005.
          std::string mant = s.substr(0, e + 2), exp = s.substr(e + 2);
          while (exp.size() < 3) exp = "0" + exp;
          s = mant + exp;
        }
        std::snprintf(buf, sizeof buf, "%s", s.c_str());
      }
      break;
    default:  // 'g'
      std::snprintf(buf, sizeof buf, "%.*G", precision < 0 ? 15 : std::clamp(precision, 1, 18), value);
      break;
  }
  std::string s(buf);
  // Must run before grouping; otherwise a '.' used as thousands separator would be replaced as
  // well.
  for (char& c : s)
    if (c == '.') c = sep.DecimalSeparator;
  if (type == 'n') s = GroupThousands(s, sep);
  return s;
}

}  // namespace

std::string Format(std::string_view format, const TFormatArgs& args, const TNumberSeparators& sep) {
  std::string out;
  size_t argIndex = 0;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i >= format.size()) FormatError(format);
    if (format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Optional "index:", then "-", width and ".precision"; '*' takes an argument.
    auto readNumber = [&](int& value) -> bool {
      if (i < format.size() && format[i] == '*') {
        ++i;
        // A '*' consumes its argument at once, so "%*.*f" takes width, precision and value from
        // three consecutive arguments.
        if (argIndex >= args.size() || !std::holds_alternative<int64_t>(args[argIndex])) FormatError(format);
        value = static_cast<int>(std::get<int64_t>(args[argIndex++]));
        return true;
      }
      bool any = false;
      value = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        value = value * 10 + (format[i++] - '0');
        // Checked after each digit, so the multiplication above cannot overflow an int.
        if (value > 100000) FormatError(format);
        any = true;
      }
      return any;
    };
    // Looks ahead without moving i, because the digits are an index only if ':' follows; otherwise
    // they are read again as the width.
    size_t digitsEnd = i;
    while (digitsEnd < format.size() && format[digitsEnd] >= '0' && format[digitsEnd] <= '9') ++digitsEnd;
    if (digitsEnd > i && digitsEnd < format.size() && format[digitsEnd] == ':') {
      int index = 0;
      readNumber(index);
      // Indexes count from zero and move the cursor for later placeholders too: "%1:s %s" uses
      // arguments 1 and 2.
      argIndex = static_cast<size_t>(index);
      ++i;
    }
    bool left = false;
    if (i < format.size() && format[i] == '-') {
      left = true;
      ++i;
    }
    int width = -1, precision = -1;
    if (!readNumber(width)) width = -1;
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A '.' without digits means precision 0, so "%.s" yields an empty text.
      if (!readNumber(precision)) precision = 0;
    }
    if (i >= format.size() || argIndex >= args.size()) FormatError(format);
    char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i++])));
    const TFormatArg& arg = args[argIndex++];
    std::string text;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        if (!std::holds_alternative<int64_t>(arg)) FormatError(format);
        int64_t v = std::get<int64_t>(arg);
        char buf[32];
        // For 'u' and 'x' a negative value is cut to its low 32 bits: -1 gives 4294967295 or
        // FFFFFFFF.
        if (type == 'd')
          std::snprintf(buf, sizeof buf, "%" PRId64, v);
        else if (type == 'u')
          std::snprintf(buf, sizeof buf, "%" PRIu64, static_cast<uint64_t>(v < 0 ? static_cast<uint32_t>(v) : v));
        else
          std::snprintf(buf, sizeof buf, "%" PRIX64, static_cast<uint64_t>(v < 0 ? static_cast<uint32_t>(v) : v));
        text = buf;
        // The precision is a minimum count of digits, zero-filled after the sign.
        bool negative = !text.empty() && text[0] == '-';
        std::string digits = negative ? text.substr(1) : text;
        // With "%.5d", -42 becomes -00042; the sign is not counted.
        if (precision > 0 && static_cast<int>(digits.size()) < precision)
          digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
        text = (negative ? "-" : "") + digits;
        break;
      }
      case 's':
        if (!std::holds_alternative<std::string>(arg)) FormatError(format);
        text = std::get<std::string>(arg);
        if (precision >= 0 && static_cast<size_t>(precision) < text.size()) text.resize(static_cast<size_t>(precision));
        break;
      case 'f':
      case 'e':
      case 'g':
      case 'n': {
        double v;
        if (std::holds_alternative<double>(arg))
          v = std::get<double>(arg);
        else if (std::holds_alternative<int64_t>(arg))
          v = static_cast<double>(std::get<int64_t>(arg));
        else
          FormatError(format);
        text = FormatFloat(type, v, precision, sep);
        break;
      }
      default:
        FormatError(format);
    }
    // Width is only a minimum: longer text is kept whole.
    if (width > 0 && static_cast<int>(text.size()) < width) {
      std::string pad(static_cast<size_t>(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}
