// Format strings in the run-time's style.
#include "platform/text/format.h"

#include <gtest/gtest.h>

#include "platform/sys/exception.h"

TEST(Format, Placeholders) {
  struct Case {
    const char* format;
    TFormatArgs args;
    const char* expected;
  };
  // An explicit index also moves the running position: after "%0:s" the plain "%s" takes argument
  // 1, so the result ends in "b". "*" takes the width from the arguments ahead of the value. In
  // "%.3d" the precision counts digits without the sign, giving "-007". "%u" shows -1 as 32 bits,
  // 4294967295.
  const Case cases[] = {
      {"%d", {int64_t{42}}, "42"},
      {"%5d", {int64_t{44}}, "   44"},
      {"%5d", {int64_t{-1}}, "   -1"},
      {"%-5d|", {int64_t{7}}, "7    |"},
      {"%.3d", {int64_t{-7}}, "-007"},
      {"%x", {int64_t{255}}, "FF"},
      {"%u", {int64_t{-1}}, "4294967295"},
      {"%s and %s", {"a", "b"}, "a and b"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%*d", {int64_t{4}, int64_t{1}}, "   1"},
      {"100%%", {}, "100%"},
      {"%.2f", {1.005}, "1.00"},
      {"%.1f", {int64_t{3}}, "3.0"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {-1234.0}, "-1,234"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%g", {0.5}, "0.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST(Format, LocaleSeparators) {
  // The decimal separator comes first, then the one for thousands.
  TNumberSeparators pt{',', '.'};
  EXPECT_EQ(Format("%.2n", {1234.5}, pt), "1.234,50");
  EXPECT_EQ(Format("%g", {2.25}, pt), "2,25");
}

TEST(Format, BadFormatsRaise) {
  const std::pair<const char*, TFormatArgs> cases[] = {
      {"%d", {}},            // missing argument
      {"%d", {"text"}},      // wrong kind
      {"%s", {int64_t{1}}},  // wrong kind
      {"%q", {int64_t{1}}},  // unknown type
      {"abc%", {}},          // dangling percent
  };
  // A wrong kind of argument raises instead of being converted; the one mix accepted above is an
  // integer for "%.1f", where 3 gives "3.0".
  for (const auto& [format, args] : cases) EXPECT_THROW(Format(format, args), EConvertError) << format;
}
