// FormatSettings built from ICU for a locale, and the process-wide copy.
#include "platform/text/format_settings.h"

#include <gtest/gtest.h>

#include "platform/text/ansi.h"
#include "tests/support/pinned_locale.h"

TEST(FormatSettingsForLocale, BrazilianAndAmericanSettings) {
  struct Case {
    const char* locale;
    char decimal, thousand, dateSeparator, timeSeparator;
    const char* shortDate;
    const char* longDate;
    const char* shortTime;
    const char* longTime;
    const char* currency;  // UTF-8
    const char* january;
    const char* february;
    const char* march;
    const char* sunday;
    const char* saturday;
  };
  // Long and short names share a column, joined by a slash. In the patterns MM is the month and mm
  // the minute, and the slash is a placeholder filled in from DateSeparator. AMPM in the American
  // time formats asks for twelve hours; the Brazilian ones have no marker and use twenty-four.
  const Case cases[] = {
      {"pt_BR", ',', '.', '/', ':', "dd/MM/yyyy", "dddd, d 'de' MMMM 'de' yyyy", "hh:mm", "hh:mm:ss", "R$",
       "janeiro/jan", "fevereiro/fev", "março/mar", "domingo/dom", "sábado/sáb"},
      {"en_US", '.', ',', '/', ':', "M/d/yyyy", "dddd, MMMM d, yyyy", "h:mm AMPM", "h:mm:ss AMPM", "$",
       "January/Jan", "February/Feb", "March/Mar", "Sunday/Sun", "Saturday/Sat"},
  };
  for (const Case& c : cases) {
    // Adds the locale's name to any failure below, since both rows run through the same lines.
    SCOPED_TRACE(c.locale);
    TFormatSettings fs = FormatSettingsForLocale(c.locale);
    EXPECT_EQ(fs.DecimalSeparator, c.decimal);
    EXPECT_EQ(fs.ThousandSeparator, c.thousand);
    EXPECT_EQ(fs.DateSeparator, c.dateSeparator);
    EXPECT_EQ(fs.TimeSeparator, c.timeSeparator);
    EXPECT_EQ(fs.ShortDateFormat, c.shortDate);
    EXPECT_EQ(fs.LongDateFormat, c.longDate);
    EXPECT_EQ(fs.ShortTimeFormat, c.shortTime);
    EXPECT_EQ(fs.LongTimeFormat, c.longTime);
    // Both locales are expected to have these markers, even Brazil, whose own time formats do not
    // use them.
    EXPECT_EQ(fs.TimeAMString, "AM");
    EXPECT_EQ(fs.TimePMString, "PM");
    EXPECT_EQ(AnsiToUtf8(fs.CurrencyString), c.currency);
    EXPECT_EQ(fs.CurrencyDecimals, 2);
    // Names are ANSI; abbreviations carry no closing period.
    EXPECT_EQ(AnsiToUtf8(fs.LongMonthNames[0] + "/" + fs.ShortMonthNames[0]), c.january);
    EXPECT_EQ(AnsiToUtf8(fs.LongMonthNames[1] + "/" + fs.ShortMonthNames[1]), c.february);
    EXPECT_EQ(AnsiToUtf8(fs.LongMonthNames[2] + "/" + fs.ShortMonthNames[2]), c.march);
    // Day names start with Sunday at index 0 and end with Saturday at 6; month names start with
    // January at 0.
    EXPECT_EQ(AnsiToUtf8(fs.LongDayNames[0] + "/" + fs.ShortDayNames[0]), c.sunday);
    EXPECT_EQ(AnsiToUtf8(fs.LongDayNames[6] + "/" + fs.ShortDayNames[6]), c.saturday);
    // Covers the names the table does not spell out: an entry left unfilled would print as
    // nothing.
    for (const std::string& name : fs.LongMonthNames) EXPECT_FALSE(name.empty());
    for (const std::string& name : fs.ShortDayNames) EXPECT_FALSE(name.empty());
  }
}

TEST(FormatSettingsForLocale, OtherConventionsOfOtherLocales) {
  // A date separator other than "/", and a space that Windows-1252 lacks.
  TFormatSettings german = FormatSettingsForLocale("de_DE");
  EXPECT_EQ(german.DateSeparator, '.');
  // The pattern keeps its slashes although Germans write dots; the dot is put in when a date is
  // formatted. The next line shows it: day 45356, counted from 30 December 1899, is 5 March 2024
  // and prints as "05.03.2024".
  EXPECT_EQ(german.ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(FormatDateTime("ddddd", 45356, german), "05.03.2024");
  TFormatSettings french = FormatSettingsForLocale("fr_FR");
  // The separator is a single char, so the French space has to be one that Windows-1252 has, the
  // no-break space 0xA0.
  EXPECT_EQ(french.ThousandSeparator, '\xA0');
  EXPECT_EQ(AnsiToUtf8(french.LongMonthNames[1]), "février");
}

TEST(ProcessFormatSettings, FollowTheProcessLocale) {
  {
    // Each pin sits in its own block and ends before the next begins. FloatToStr without settings
    // must follow the process-wide copy as it changes.
    TPinnedLocale portuguese("pt_BR.UTF-8");
    EXPECT_EQ(FormatSettings().ShortDateFormat, "dd/MM/yyyy");
    EXPECT_EQ(FloatToStr(2.5), "2,5");
  }
  {
    TPinnedLocale english("en_US.UTF-8");
    EXPECT_EQ(FormatSettings().ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(FloatToStr(2.5), "2.5");
  }
  TPinnedLocale c("C");
  // The C locale names no language, so English names and a decimal point are expected.
  EXPECT_EQ(FormatSettings().LongMonthNames[0], "January");
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
}

TEST(ProcessFormatSettings, AnOverrideHoldsUntilTheLocaleIsReset) {
  TPinnedLocale english("en_US.UTF-8");
  // A copy to edit; the process-wide settings change when SetFormatSettings hands it back.
  TFormatSettings settings = FormatSettings();
  settings.DecimalSeparator = ';';
  SetFormatSettings(settings);
  EXPECT_EQ(FloatToStr(2.5), "2;5");
  EXPECT_EQ(FormatSettings().DecimalSeparator, ';');
  // The pinned locale is still en_US, so the settings are built again with '.' and the override is
  // gone.
  ResetLocaleCache();
  EXPECT_EQ(FloatToStr(2.5), "2.5");
}
