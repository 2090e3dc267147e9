// Numbers as text in the run-time's style: FloatToStr and FormatFloat with the
// locale's separators, and the strict readers StrToFloat and StrToInt.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/sys/exception.h"
#include "platform/text/format.h"
#include "platform/text/format_settings.h"

namespace {

// A magnitude in decimal: 0.Digits * 10^Exponent, the digits without trailing
// zeros; no digits at all for zero.
struct TDecimal {
  std::string Digits;
  int Exponent = 0;
};

void TrimTrailingZeros(TDecimal& d) {
  d.Digits.erase(d.Digits.find_last_not_of('0') + 1);
  if (d.Digits.empty()) d.Exponent = 0;
}

// A finite magnitude to 18 significant digits, as the run-time keeps them
// before it rounds for output.
TDecimal ToDecimal(double magnitude) {
  TDecimal d;
  if (magnitude == 0) return d;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17e", magnitude);
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') d.Digits += *p;
  d.Exponent = std::atoi(p + 1) + 1;
  TrimTrailingZeros(d);
  return d;
}

// Rounds to `keep` leading digits, halves away from zero (0.125 to two
// decimals is 0.13, as the run-time writes it).
void RoundTo(TDecimal& d, int keep) {
  if (keep < 0) d.Digits.clear();
  if (keep < 0 || static_cast<size_t>(keep) >= d.Digits.size()) return TrimTrailingZeros(d);
  bool up = d.Digits[static_cast<size_t>(keep)] >= '5';
  d.Digits.resize(static_cast<size_t>(keep));
  if (up) {
    size_t i = d.Digits.size();
    while (i > 0 && d.Digits[i - 1] == '9') d.Digits[--i] = '0';
    if (i == 0) {
      d.Digits.insert(0, "1");
      ++d.Exponent;
    } else {
      ++d.Digits[i - 1];
    }
  }
  TrimTrailingZeros(d);
}

// `count` digits of d from place `from` on (0 is the first digit), with zeros
// where d has none.
std::string DigitsAt(const TDecimal& d, int from, int count) {
  std::string out;
  for (int i = from; i < from + count; ++i)
    out += i >= 0 && static_cast<size_t>(i) < d.Digits.size() ? d.Digits[static_cast<size_t>(i)] : '0';
  return out;
}

// What one section of a FormatFloat format asks for.
struct TSectionLayout {
  int IntPlaceholders = 0;
  int ForcedIntDigits = 0;  // placeholders from the first '0' before the point
  int FracPlaceholders = 0;
  int FracMinDigits = 0;    // up to the last '0' after the point
  bool Grouping = false;
  bool Scientific = false;
  int ExponentDigits = 0;
};

bool IsExponentAt(std::string_view s, size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// The text of a literal quoted with the character at i; `next` is set just
// past its closing quote (an unclosed literal runs to the end).
std::string_view QuotedText(std::string_view s, size_t i, size_t& next) {
  size_t close = s.find(s[i], i + 1);
  if (close == std::string_view::npos) {
    next = s.size();
    return s.substr(i + 1);
  }
  next = close + 1;
  return s.substr(i + 1, close - i - 1);
}

TSectionLayout ScanSection(std::string_view section) {
  TSectionLayout layout;
  bool afterPoint = false;
  for (size_t i = 0; i < section.size();) {
    char c = section[i];
    if (c == '\'' || c == '"') {
      QuotedText(section, i, i);
      continue;
    }
    if (IsExponentAt(section, i)) {
      layout.Scientific = true;
      for (i += 2; i < section.size() && section[i] == '0'; ++i) ++layout.ExponentDigits;
      break;  // the rest is literal text
    }
    if (c == '0' || c == '#') {
      if (afterPoint) {
        ++layout.FracPlaceholders;
        if (c == '0') layout.FracMinDigits = layout.FracPlaceholders;
      } else {
        ++layout.IntPlaceholders;
        if (c == '0' && layout.ForcedIntDigits == 0) layout.ForcedIntDigits = 1;
        else if (layout.ForcedIntDigits > 0) ++layout.ForcedIntDigits;
      }
    } else if (c == '.') {
      afterPoint = true;
    } else if (c == ',' && !afterPoint) {
      layout.Grouping = true;
    }
    ++i;
  }
  layout.FracPlaceholders = std::min(layout.FracPlaceholders, 18);
  layout.FracMinDigits = std::min(layout.FracMinDigits, layout.FracPlaceholders);
  return layout;
}

// Writes one section with the magnitude of the value; the sign is written
// when `negative` and some written digit is not zero.
std::string WriteSection(std::string_view section, double magnitude, bool negative, const TFormatSettings& fs) {
  TSectionLayout layout = ScanSection(section);
  std::string intDigits, fracDigits;
  int exponent = 0;
  TDecimal d = ToDecimal(magnitude);
  if (layout.Scientific) {
    int intCount = std::max(layout.IntPlaceholders, 1);
    RoundTo(d, intCount + layout.FracPlaceholders);
    if (!d.Digits.empty()) exponent = d.Exponent - intCount;
    intDigits = DigitsAt(d, 0, intCount);
    fracDigits = DigitsAt(d, intCount, layout.FracPlaceholders);
  } else {
    RoundTo(d, d.Exponent + layout.FracPlaceholders);
    if (d.Exponent > 0) intDigits = DigitsAt(d, 0, d.Exponent);
    fracDigits = DigitsAt(d, d.Exponent, layout.FracPlaceholders);
    if (intDigits.size() < static_cast<size_t>(layout.ForcedIntDigits))
      intDigits.insert(0, static_cast<size_t>(layout.ForcedIntDigits) - intDigits.size(), '0');
  }
  while (fracDigits.size() > static_cast<size_t>(layout.FracMinDigits) && fracDigits.back() == '0')
    fracDigits.pop_back();
  bool showSign = negative && (intDigits + fracDigits).find_first_not_of('0') != std::string::npos;

  std::string out;
  auto writeIntDigit = [&](size_t index) {
    out += intDigits[index];
    size_t rest = intDigits.size() - 1 - index;
    if (layout.Grouping && rest > 0 && rest % 3 == 0) out += fs.ThousandSeparator;
  };
  // Digits beyond the integer placeholders go where the number starts.
  size_t excess = intDigits.size() > static_cast<size_t>(layout.IntPlaceholders)
                      ? intDigits.size() - static_cast<size_t>(layout.IntPlaceholders)
                      : 0;
  bool started = false;
  auto startNumber = [&] {
    if (started) return;
    started = true;
    if (showSign) out += '-';
    for (size_t i = 0; i < excess; ++i) writeIntDigit(i);
  };
  int intSeen = 0;
  size_t fracSeen = 0;
  bool afterPoint = false;
  for (size_t i = 0; i < section.size();) {
    char c = section[i];
    if (c == '\'' || c == '"') {
      out.append(QuotedText(section, i, i));
      continue;
    }
    if (IsExponentAt(section, i)) {
      startNumber();
      out += c;
      if (exponent < 0 || section[i + 1] == '+') out += exponent < 0 ? '-' : '+';
      std::string digits = std::to_string(std::abs(exponent));
      if (digits.size() < static_cast<size_t>(layout.ExponentDigits))
        digits.insert(0, static_cast<size_t>(layout.ExponentDigits) - digits.size(), '0');
      out += digits;
      i += 2 + static_cast<size_t>(layout.ExponentDigits);
      out.append(section.substr(i));
      break;
    }
    if ((c == '0' || c == '#') && !afterPoint) {
      startNumber();
      // Placeholder k of n shows the digit at size - n + k, if there is one.
      long index = static_cast<long>(intDigits.size()) - layout.IntPlaceholders + intSeen++;
      if (index >= 0) writeIntDigit(static_cast<size_t>(index));
    } else if ((c == '0' || c == '#') && afterPoint) {
      startNumber();
      if (fracSeen < fracDigits.size()) out += fracDigits[fracSeen];
      ++fracSeen;
    } else if (c == '.' && !afterPoint) {
      startNumber();
      afterPoint = true;
      if (!fracDigits.empty()) out += fs.DecimalSeparator;
    } else if (c != ',' && c != '.') {
      out += c;
    }
    ++i;
  }
  return out;
}

std::vector<std::string_view> SplitSections(std::string_view format) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  for (size_t i = 0; i < format.size();) {
    if (format[i] == '\'' || format[i] == '"') {
      QuotedText(format, i, i);
    } else if (format[i] == ';' && sections.size() < 2) {
      sections.push_back(format.substr(start, i - start));
      start = ++i;
    } else {
      ++i;
    }
  }
  sections.push_back(format.substr(start));
  return sections;
}

std::string_view Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FloatToStr(double value, const TFormatSettings& fs) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  const int precision = 15;
  TDecimal d = ToDecimal(std::fabs(value));
  RoundTo(d, precision);
  std::string out = value < 0 ? "-" : "";
  int digits = static_cast<int>(d.Digits.size());
  if (d.Exponent > precision || d.Exponent < -3) {  // 1E20, 1.5E-7
    out += d.Digits[0];
    if (digits > 1) out += fs.DecimalSeparator + d.Digits.substr(1);
    out += 'E' + std::to_string(d.Exponent - 1);
  } else if (d.Exponent <= 0) {  // 0.0012
    out += "0";
    out += fs.DecimalSeparator + std::string(static_cast<size_t>(-d.Exponent), '0') + d.Digits;
  } else if (digits <= d.Exponent) {  // 1200
    out += d.Digits + std::string(static_cast<size_t>(d.Exponent - digits), '0');
  } else {  // 12.5
    out += d.Digits.substr(0, static_cast<size_t>(d.Exponent)) + fs.DecimalSeparator +
           d.Digits.substr(static_cast<size_t>(d.Exponent));
  }
  return out;
}

std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs) {
  if (format.empty() || !std::isfinite(value)) return FloatToStr(value, fs);
  std::vector<std::string_view> sections = SplitSections(format);
  std::string_view section = sections[0];
  bool negative = value < 0;
  if (negative && sections.size() > 1 && !sections[1].empty()) {
    section = sections[1];  // the negative section writes its own sign
    negative = false;
  } else if (value == 0 && sections.size() > 2 && !sections[2].empty()) {
    section = sections[2];
  }
  return WriteSection(section, std::fabs(value), negative, fs);
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs) {
  // Sign, digits, the locale's decimal separator, digits, exponent: rewritten
  // with "." so that reading does not depend on the C library's locale.
  std::string_view s = Trimmed(text);
  std::string plain;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
  size_t digits = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) plain += s[i];
  if (i < s.size() && s[i] == fs.DecimalSeparator) {
    plain += '.';
    for (++i; i < s.size() && IsDigit(s[i]); ++i, ++digits) plain += s[i];
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
    size_t exponentDigits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++exponentDigits) plain += s[i];
    if (exponentDigits == 0) return false;
  }
  if (i != s.size()) return false;
  const char* first = plain.data() + (plain[0] == '+' ? 1 : 0);  // from_chars takes no '+'
  double result = 0;
  auto [end, error] = std::from_chars(first, plain.data() + plain.size(), result);
  if (error != std::errc() || end != plain.data() + plain.size()) return false;
  value = result;
  return true;
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
  double value = 0;
  if (!TryStrToFloat(text, value, fs))
    throw EConvertError(Format("'%s' is not a valid floating point value", {std::string(text)}));
  return value;
}

std::string IntToStr(long long value) { return std::to_string(value); }

bool TryStrToInt(std::string_view text, long long& value) {
  // Leading blanks, a sign, and decimal digits or hexadecimal ones after "$" or "0x".
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size() || text[i] == '+' || text[i] == '-') return false;
  unsigned long long magnitude = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data() + i, end, magnitude, base);
  if (error != std::errc() || stop != end) return false;
  unsigned long long limit = negative ? 1ULL << 63 : (1ULL << 63) - 1;
  if (magnitude > limit) return false;
  value = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
  return true;
}

long long StrToInt(std::string_view text) {
  long long value = 0;
  if (!TryStrToInt(text, value)) throw EConvertError(Format("'%s' is not a valid integer value", {std::string(text)}));
  return value;
}
