// Format strings in the style of the original run-time's Format: placeholders
// "%[index:][-][width][.precision]type" with the types d, u, x, s, f, e, g
// and n, and "%%" for a percent sign. Arguments are integers, floats or
// strings (a character is passed as a one-character string).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using TFormatArg = std::variant<int64_t, double, std::string>;
using TFormatArgs = std::vector<TFormatArg>;

// Decimal and thousands separators used by the float types; the defaults are
// the invariant ones.
struct TNumberSeparators {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
};

// Throws EConvertError on a malformed format or an argument of the wrong kind.
std::string Format(std::string_view format, const TFormatArgs& args,
                   const TNumberSeparators& separators = TNumberSeparators());
