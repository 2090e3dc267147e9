// Numbers as text: FloatToStr, FormatFloat, StrToFloat and StrToInt with the
// separators of pt_BR and en_US.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/sys/exception.h"
#include "platform/text/format_settings.h"

namespace {

// Built once, on the first call, and handed out by reference; the rows below keep that reference.
const TFormatSettings& Brazil() {
  static const TFormatSettings fs = FormatSettingsForLocale("pt_BR");
  return fs;
}

const TFormatSettings& America() {
  static const TFormatSettings fs = FormatSettingsForLocale("en_US");
  return fs;
}

}  // namespace

TEST(FloatToStr, FifteenDigitsFixedOrScientific) {
  struct Case {
    double value;
    const char* american;
    const char* brazilian;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Values are rounded to 15 significant digits and trailing zeros are dropped, which hides the
  // binary error of 0.1 + 0.2 and prints "0.3". Fixed notation holds up to 999999999999999 and
  // down to 0.0001; 1E15 and 1E-5 are the first values outside it. Negative zero loses its sign,
  // and thousands are not grouped.
  const Case cases[] = {
      {0, "0", "0"},
      {-0.0, "0", "0"},
      {1, "1", "1"},
      {-1.5, "-1.5", "-1,5"},
      {0.1, "0.1", "0,1"},
      {1.0 / 3, "0.333333333333333", "0,333333333333333"},
      {2.0 / 3, "0.666666666666667", "0,666666666666667"},
      {1234567.891, "1234567.891", "1234567,891"},
      {100, "100", "100"},
      {999999999999999, "999999999999999", "999999999999999"},
      {1e15, "1E15", "1E15"},
      {123456789012345678.0, "1.23456789012346E17", "1,23456789012346E17"},
      {0.0001, "0.0001", "0,0001"},
      {0.00001, "1E-5", "1E-5"},
      {-1.5e-7, "-1.5E-7", "-1,5E-7"},
      {1e20, "1E20", "1E20"},
      {0.1 + 0.2, "0.3", "0,3"},
      {9.9999999999999999, "10", "10"},
      {std::nan(""), "NAN", "NAN"},
      {inf, "INF", "INF"},
      {-inf, "-INF", "-INF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStr(c.value, America()), c.american) << c.american;
    EXPECT_EQ(FloatToStr(c.value, Brazil()), c.brazilian) << c.american;
  }
}

TEST(FormatFloat, PatternsOfTheRegister) {
  struct Case {
    const char* format;
    double value;
    const char* brazilian;
    const char* american;
  };
  // '0' forces a digit and '#' shows one only if it counts, so zero under "#,###,###.###" is empty
  // text. Digits beyond the placeholders are kept. Sections after ';' serve negative values and
  // zero: "(0.00)" replaces the minus, while an empty negative section falls back to the first one
  // with a minus, "-1.00". "E+" writes the exponent's sign in both directions, as in "1.23E+04".
  const Case cases[] = {
      // The record count: grouped, no decimals for a whole count, nothing for zero.
      {"#,###,###.###", 5678, "5.678", "5,678"},
      {"#,###,###.###", 1234567, "1.234.567", "1,234,567"},
      {"#,###,###.###", 0, "", ""},
      {"#,###,###.###", 12.5, "12,5", "12.5"},
      {"#,###,###.###", 1234567890, "1.234.567.890", "1,234,567,890"},
      // Money in the entry windows.
      {",0.00", 1234.5, "1.234,50", "1,234.50"},
      {",0.00", 0, "0,00", "0.00"},
      {",0.00", -987654.321, "-987.654,32", "-987,654.32"},
      {",0.00", 0.125, "0,13", "0.13"},  // halves away from zero
      {",0.00", 1.005, "1,00", "1.00"},  // 1.005 is a little less in binary
      {",0.00", 999.999, "1.000,00", "1,000.00"},
      {"0.00", -0.001, "0,00", "0.00"},  // no sign on a zero
      {"0", 2.5, "3", "3"},
      {"0", -2.5, "-3", "-3"},
      {"00000", 42, "00042", "00042"},
      {"#.##", 0.5, ",5", ".5"},
      {"0.0#", 1.256, "1,26", "1.26"},
      {"0.0#", 1.2, "1,2", "1.2"},
      {"00-00", 1234, "12-34", "12-34"},
      {"'R$ '0.00", 3, "R$ 3,00", "R$ 3.00"},
      {"\"#\"0", 7, "#7", "#7"},
      {"0.00;(0.00)", -1.5, "(1,50)", "(1.50)"},
      {"0.00;(0.00);'zero'", 0, "zero", "zero"},
      {"0.00;;'zero'", -1, "-1,00", "-1.00"},
      {"0.00E+00", 12345, "1,23E+04", "1.23E+04"},
      {"0.0E-0", 0.00012, "1,2E-4", "1.2E-4"},
      {"0.0E+00", 0, "0,0E+00", "0.0E+00"},
      {"", 2.5, "2,5", "2.5"},
  };
  for (const Case& c : cases) {
    // The sign is settled after rounding, so -0.001 under "0.00" prints without a minus. Halves
    // are judged on the stored binary value: 0.125 is exact and goes up to 0.13, while 1.005 lies
    // just below the half and gives 1.00.
    EXPECT_EQ(FormatFloat(c.format, c.value, Brazil()), c.brazilian) << c.format << " " << c.value;
    EXPECT_EQ(FormatFloat(c.format, c.value, America()), c.american) << c.format << " " << c.value;
  }
}

TEST(StrToFloat, ReadsWithTheLocaleDecimalSeparator) {
  struct Case {
    const char* text;
    const TFormatSettings& fs;
    double expected;
  };
  // Spaces around the number are allowed, and digits are needed on one side of the separator only:
  // ",5" is 0.5 and "5," is 5. The exponent may be written with e or E, with or without a sign.
  const Case cases[] = {
      {"1,5", Brazil(), 1.5},       {"1.5", America(), 1.5},   {" -2,25 ", Brazil(), -2.25},
      {"+3", Brazil(), 3},          {",5", Brazil(), 0.5},     {"5,", Brazil(), 5},
      {"1E3", America(), 1000},     {"1,5e-2", Brazil(), 0.015}, {"2E+2", Brazil(), 200},
      {"0.1", America(), 0.1},      {"123456789012345678", America(), 123456789012345678.0},
  };
  for (const Case& c : cases) {
    // Compares with a tolerance of a few units in the last place rather than bit by bit, for
    // values such as 0.015 that binary cannot hold exactly.
    EXPECT_DOUBLE_EQ(StrToFloat(c.text, c.fs), c.expected) << c.text;
    double value = 0;
    EXPECT_TRUE(TryStrToFloat(c.text, value, c.fs)) << c.text;
    EXPECT_DOUBLE_EQ(value, c.expected) << c.text;
  }
  // Written and read back in both locales.
  for (double value : {0.1, -1234.5678, 1.0 / 3, 1e-7, 6.02e23})
    for (const TFormatSettings* fs : {&Brazil(), &America()})
      EXPECT_NEAR(StrToFloat(FloatToStr(value, *fs), *fs), value, std::fabs(value) * 1e-14);
}

TEST(StrToFloat, RejectsWhatIsNotANumber) {
  struct Case {
    const char* text;
    const TFormatSettings& fs;
  };
  // Thousands separators are not read, so "1.000,5" fails in Brazil although FormatFloat can write
  // such text. "1e" lacks the digits of its exponent and "1e999" is too large for a double. "INF"
  // is refused too, so FloatToStr's text for an infinity cannot be read back.
  const Case cases[] = {
      {"", Brazil()},       {"   ", Brazil()},    {"1.5", Brazil()},     {"1,5", America()},
      {"1.000,5", Brazil()}, {"abc", America()},  {"1e", America()},     {"1e+", America()},
      {"1 2", America()},   {"--1", America()},   {",", Brazil()},       {"1e999", America()},
      {"INF", America()},   {"0x10", America()},  {"1,5x", Brazil()},
  };
  for (const Case& c : cases) {
    // Must still be 42 after a refused text: the output is written on success alone.
    double value = 42;
    EXPECT_FALSE(TryStrToFloat(c.text, value, c.fs)) << c.text;
    EXPECT_EQ(value, 42) << c.text;
  }
  try {
    StrToFloat("1.5", Brazil());
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1.5' is not a valid floating point value");
  }
}

TEST(StrToInt, ReadsDecimalAndHexadecimal) {
  struct Case {
    const char* text;
    long long expected;
  };
  // "$" and "0x" both mark hexadecimal, and a sign goes before the mark: "-$10" is -16. Leading
  // zeros do not mean octal. The smallest value is worth its own row because its magnitude is one
  // more than the largest positive number, so reading digits first and negating afterwards would
  // overflow.
  const Case cases[] = {
      {"42", 42},
      {"  -7", -7},
      {"+5", 5},
      {"$FF", 255},
      {"0x10", 16},
      {"-$10", -16},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<long long>::max()},
      {"-9223372036854775808", std::numeric_limits<long long>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.expected) << c.text;
  // Leading spaces are accepted but trailing ones are not, so "42 " fails here while StrToFloat
  // takes " -2,25 ". The last two texts lie one past each end of the range and must be refused
  // rather than wrapped.
  for (const char* bad : {"", " ", "4 2", "12a", "1.5", "42 ", "--1", "+-1", "$", "0x", "$-1",
                          "9223372036854775808", "-9223372036854775809"}) {
    long long value = 42;
    EXPECT_FALSE(TryStrToInt(bad, value)) << bad;
    EXPECT_EQ(value, 42) << bad;
  }
  try {
    StrToInt("12a");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'12a' is not a valid integer value");
  }
  // The magnitude of this value does not fit in a long long, so writing it by negating first would
  // overflow.
  EXPECT_EQ(IntToStr(std::numeric_limits<long long>::min()), "-9223372036854775808");
}
