// Dates and times as text: FormatDateTime's letters and the readers of the
// short date and time formats, for pt_BR and en_US.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "platform/text/format_settings.h"

namespace {

// Built on the first call and kept for the whole run, so table rows can hold references to it. It
// is const: a test that needs other settings changes a copy.
const TFormatSettings& Brazil() {
  static const TFormatSettings fs = FormatSettingsForLocale("pt_BR");
  return fs;
}

const TFormatSettings& America() {
  static const TFormatSettings fs = FormatSettingsForLocale("en_US");
  return fs;
}

// Expected values are put together from numbers, a day number and a time of day, so the readers
// are not checked against their own parsing. Parts left out mean midnight.
TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0) {
  return DateTimeFromParts(EncodeDayNumber(year, month, day), EncodeTimeOfDay(hour, minute, second, msec));
}

// Tuesday 5 March 2013, 14:07:09.045.
const TDateTime kAfternoon = At(2013, 3, 5, 14, 7, 9, 45);

// The year in local time; tm_year counts from 1900, so 2013 is stored as 113. The struct belongs
// to the caller, as localtime_r fills it instead of a shared buffer.
int CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

}  // namespace

TEST(FormatDateTime, FormatLetters) {
  struct Case {
    const char* format;
    TDateTime value;
    const char* brazilian;  // UTF-8
    const char* american;
  };
  // An am/pm marker anywhere switches the whole format to twelve hours, even one behind the hour
  // letter: "AMPM h" at midnight gives "AM 12". A lone a is no marker and is copied, so "hh 'h' a"
  // keeps 14. After an hour, mm is the minute once; the next mm is the month again. An unclosed
  // quote runs to the end. The formats "c" and "" agree, and "c" leaves out a midnight time. Day
  // zero, 30 December 1899, is a Saturday.
  const Case cases[] = {
      {"dd/mm/yyyy", kAfternoon, "05/03/2013", "05/03/2013"},
      {"d/m/yy", kAfternoon, "5/3/13", "5/3/13"},
      {"yyyy-mm-dd", kAfternoon, "2013-03-05", "2013-03-05"},
      {"ddd dddd", kAfternoon, "ter terça-feira", "Tue Tuesday"},
      {"mmm MMMM", kAfternoon, "mar março", "Mar March"},
      {"hh:nn:ss.zzz", kAfternoon, "14:07:09.045", "14:07:09.045"},
      {"h:n:s z", kAfternoon, "14:7:9 45", "14:7:9 45"},
      {"hh:mm", kAfternoon, "14:07", "14:07"},  // m after h is the minute
      {"hh:mm mm", kAfternoon, "14:07 03", "14:07 03"},
      {"h:mm am/pm", kAfternoon, "2:07 pm", "2:07 pm"},
      {"h:mm AM/PM", At(2013, 3, 5, 9, 30), "9:30 AM", "9:30 AM"},
      {"h a/p", kAfternoon, "2 p", "2 p"},
      {"hh ampm", kAfternoon, "02 PM", "02 PM"},
      {"AMPM h", At(2013, 3, 5), "AM 12", "AM 12"},
      {"h AMPM", At(2013, 3, 5, 12), "12 PM", "12 PM"},
      {"hh 'h' a", kAfternoon, "14 h a", "14 h a"},
      {"ddddd", kAfternoon, "05/03/2013", "3/5/2013"},
      {"dddddd", kAfternoon, "terça-feira, 5 de março de 2013", "Tuesday, March 5, 2013"},
      {"c", kAfternoon, "05/03/2013 14:07:09", "3/5/2013 2:07:09 PM"},
      {"c", At(2013, 3, 5), "05/03/2013", "3/5/2013"},
      {"", kAfternoon, "05/03/2013 14:07:09", "3/5/2013 2:07:09 PM"},
      {"t", kAfternoon, "14:07", "2:07 PM"},
      {"tt", kAfternoon, "14:07:09", "2:07:09 PM"},
      {"'dd' dd \"mm\"", kAfternoon, "dd 05 mm", "dd 05 mm"},
      {"dd 'unclosed", kAfternoon, "05 unclosed", "05 unclosed"},
      {"dd/mm/yyyy", At(1800, 1, 1, 12), "01/01/1800", "01/01/1800"},
      {"dddd", At(1899, 12, 30), "sábado", "Saturday"},
  };
  for (const Case& c : cases) {
    // The result is in Windows-1252 and the table in UTF-8, so names such as "março" have to be
    // converted before they can match.
    EXPECT_EQ(AnsiToUtf8(FormatDateTime(c.format, c.value, Brazil())), c.brazilian) << c.format;
    EXPECT_EQ(AnsiToUtf8(FormatDateTime(c.format, c.value, America())), c.american) << c.format;
  }
}

TEST(FormatDateTime, SeparatorsComeFromTheSettings) {
  // A copy, because the object behind Brazil() is shared by the other tests. In a format / and :
  // are placeholders for the separators in the settings, so "dd/mm" comes out as "05-03" once
  // DateSeparator is '-'.
  TFormatSettings fs = Brazil();
  fs.DateSeparator = '-';
  fs.TimeSeparator = '.';
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", kAfternoon, fs), "05-03-2013 14.07");
  EXPECT_EQ(DateToStr(kAfternoon, fs), "05-03-2013");
}

TEST(FormatDateTime, AFormatThatNamesItselfEnds) {
  TFormatSettings fs = America();
  // "ddddd" stands for the short date format, which here is "ddddd" again, and "c" includes the
  // long time format, which is "c". Expansion has to stop at some depth or it would recurse
  // without end.
  fs.ShortDateFormat = "ddddd";
  fs.LongTimeFormat = "c";
  EXPECT_EQ(FormatDateTime("ddddd", kAfternoon, fs), "");
  // Each expansion of "c" adds one space between its date and its time. The date part yields
  // nothing, so two spaces mean that "c" was expanded twice before it stopped.
  EXPECT_EQ(FormatDateTime("c", kAfternoon, fs), "  ");
}

TEST(DateTimeToStr, ShortDateAndLongTime) {
  struct Case {
    TDateTime value;
    const char* brazilian[3];  // date, time, date and time
    const char* american[3];
  };
  // Midnight differs between the functions: TimeToStr writes "00:00:00" for 29 February 2024,
  // while DateTimeToStr writes the date alone. In twelve-hour form one second past midnight is
  // "12:00:01 AM", not hour 0.
  const Case cases[] = {
      {kAfternoon, {"05/03/2013", "14:07:09", "05/03/2013 14:07:09"},
       {"3/5/2013", "2:07:09 PM", "3/5/2013 2:07:09 PM"}},
      {At(1999, 12, 31, 0, 0, 1), {"31/12/1999", "00:00:01", "31/12/1999 00:00:01"},
       {"12/31/1999", "12:00:01 AM", "12/31/1999 12:00:01 AM"}},
      {At(2024, 2, 29), {"29/02/2024", "00:00:00", "29/02/2024"}, {"2/29/2024", "12:00:00 AM", "2/29/2024"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateToStr(c.value, Brazil()), c.brazilian[0]);
    EXPECT_EQ(TimeToStr(c.value, Brazil()), c.brazilian[1]);
    EXPECT_EQ(DateTimeToStr(c.value, Brazil()), c.brazilian[2]);
    EXPECT_EQ(DateToStr(c.value, America()), c.american[0]);
    EXPECT_EQ(TimeToStr(c.value, America()), c.american[1]);
    EXPECT_EQ(DateTimeToStr(c.value, America()), c.american[2]);
  }
}

TEST(StrToDate, FollowsTheOrderOfTheShortDateFormat) {
  struct Case {
    const char* text;
    // A reference, so a row does not copy the whole settings; it stays valid because Brazil() and
    // America() return objects that live to the end of the run.
    const TFormatSettings& fs;
    TDateTime expected;
  };
  // Dates written without a year, such as "05/03", are expected to fall in the current one.
  const int year = CurrentYear();
  // The same digits change meaning with the short date format: "03/05" is 3 May for Brazil and 5
  // March for America. Spaces around the numbers and a separator after a complete date are
  // accepted. A year written "0001" is year 1 and is not moved into a century as "13" and "99"
  // are.
  const Case cases[] = {
      {"05/03/2013", Brazil(), At(2013, 3, 5)},
      {"5/3/2013", Brazil(), At(2013, 3, 5)},
      {" 5 / 3 / 13 ", Brazil(), At(2013, 3, 5)},
      {"05/03/2013/", Brazil(), At(2013, 3, 5)},
      {"29/02/2012", Brazil(), At(2012, 2, 29)},
      {"01/01/0001", Brazil(), At(1, 1, 1)},
      {"31/12/9999", Brazil(), At(9999, 12, 31)},
      {"05/03", Brazil(), At(year, 3, 5)},
      {"3/5/2013", America(), At(2013, 3, 5)},
      {"12/31/99", America(), At(1999, 12, 31)},
      {"03/05", America(), At(year, 3, 5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrToDate(c.text, c.fs), c.expected) << c.text;
    TDateTime value = 0;
    EXPECT_TRUE(TryStrToDate(c.text, value, c.fs)) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
  }
}

TEST(StrToDate, TwoDigitYearsFallInTheCenturyWindow) {
  const int year = CurrentYear();
  TFormatSettings fs = Brazil();
  // With window 50 the hundred years start 50 before the current one: in 2030 they run from 1980
  // to 2079, so 79 is read as 2079 and 80 as 1980. Window 0 means the current century, so 99 would
  // be 2099.
  for (int window : {50, 0}) {
    fs.TwoDigitYearCenturyWindow = window;
    for (int yy = 0; yy < 100; ++yy) {
      // Years below 10 are written with one digit, so "1/1/5" is covered as well as "1/1/55".
      std::string text = "1/1/" + std::to_string(yy);
      int got, month, day;
      int32_t dayNumber, msec;
      DateTimeToParts(StrToDate(text, fs), dayNumber, msec);
      DecodeDayNumber(dayNumber, got, month, day);
      // The window may pick the century but must keep the two digits that were typed.
      EXPECT_EQ(got % 100, yy) << text;
      if (window > 0) {
        // The range takes in its lower end and leaves out its upper end. It is thus exactly 100
        // years long, and each two-digit year has one place in it.
        EXPECT_GE(got, year - window) << text;
        EXPECT_LT(got, year - window + 100) << text;
      } else {
        EXPECT_EQ(got / 100, year / 100) << text;
      }
    }
  }
}

TEST(StrToDate, RejectsWhatIsNotADate) {
  struct Case {
    const char* text;
    const TFormatSettings& fs;
  };
  // A separator may follow a complete date, but "05/03/" fails because a year is due after it.
  // "05-03-2013" has the wrong separator for Brazil, "2013/03/05" puts 2013 where the day belongs,
  // and 10000 is past the last year, 9999. A time after the date is refused here, though
  // StrToDateTime reads it.
  const Case cases[] = {
      {"", Brazil()},           {"abc", Brazil()},         {"05", Brazil()},
      {"29/02/2013", Brazil()}, {"32/01/2013", Brazil()},  {"00/01/2013", Brazil()},
      {"05/13/2013", Brazil()}, {"05-03-2013", Brazil()},  {"05/03/2013x", Brazil()},
      {"05/03/", Brazil()},     {"5/3/2013 10:00", Brazil()}, {"2013/03/05", Brazil()},
      {"13/31/2013", America()}, {"31/12/2013", America()}, {"05/03/10000", Brazil()},
  };
  for (const Case& c : cases) {
    // A value no row could produce by accident: a failed read must leave the caller's variable as
    // it was.
    TDateTime value = 42;
    EXPECT_FALSE(TryStrToDate(c.text, value, c.fs)) << c.text;
    EXPECT_EQ(value, 42) << c.text;
  }
  try {
    // The day and month are each in range, but February has no 31st. The message must quote the
    // text as it was given.
    StrToDate("31/02/2013", Brazil());
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'31/02/2013' is not a valid date");
  }
}

TEST(StrToTime, HoursMinutesSecondsAndMarkers) {
  struct Case {
    const char* text;
    const TFormatSettings& fs;
    TDateTime expected;
  };
  // A time alone lies on day zero, 30 December 1899. Digits after the seconds are a count of
  // milliseconds, not a fraction: ".5" is 5 ms, not 500. They follow the decimal separator of the
  // locale, a comma for Brazil. The marker may stand before or after the time, with or without a
  // space, and 12 AM is hour 0 while 12:30 PM stays 12:30.
  const Case cases[] = {
      {"14:07", Brazil(), At(1899, 12, 30, 14, 7)},
      {"14:07:09", Brazil(), At(1899, 12, 30, 14, 7, 9)},
      {"14:07:09,045", Brazil(), At(1899, 12, 30, 14, 7, 9, 45)},
      {"14:07:09.5", America(), At(1899, 12, 30, 14, 7, 9, 5)},
      {" 9 ", Brazil(), At(1899, 12, 30, 9)},
      {"2:07 PM", America(), At(1899, 12, 30, 14, 7)},
      {"2:07pm", America(), At(1899, 12, 30, 14, 7)},
      {"PM 2:07", America(), At(1899, 12, 30, 14, 7)},
      {"12:00 AM", America(), At(1899, 12, 30, 0, 0)},
      {"12:30 PM", America(), At(1899, 12, 30, 12, 30)},
      {"11:59:59 PM", Brazil(), At(1899, 12, 30, 23, 59, 59)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrToTime(c.text, c.fs), c.expected) << c.text;
    TDateTime value = 0;
    EXPECT_TRUE(TryStrToTime(c.text, value, c.fs)) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
  }
  // With a marker the hour must be 1 to 12, so "13:00 PM" and "0:30 AM" fail although both hours
  // are valid without one. A trailing colon is refused, unlike the trailing separator of a date.
  for (const char* bad : {"", "a", "14:", "14:07:", "24:00", "14:60", "14:07:60", "13:00 PM", "0:30 AM",
                          "14:07 x", "14.07"}) {
    TDateTime value = 42;
    EXPECT_FALSE(TryStrToTime(bad, value, America())) << bad;
    EXPECT_EQ(value, 42) << bad;
  }
  try {
    StrToTime("25:00", Brazil());
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'25:00' is not a valid time");
  }
}

TEST(StrToDateTime, DateWithOptionalTimeOrTimeAlone) {
  struct Case {
    const char* text;
    const TFormatSettings& fs;
    TDateTime expected;
  };
  // A missing time means midnight and a missing date means day zero. The row for 1800 has a day
  // number below zero, and its 06:00 must still count forward from that day's midnight.
  const Case cases[] = {
      {"05/03/2013 14:07:09", Brazil(), At(2013, 3, 5, 14, 7, 9)},
      {"05/03/2013", Brazil(), At(2013, 3, 5)},
      {"3/5/2013 2:07:09 PM", America(), At(2013, 3, 5, 14, 7, 9)},
      {"14:07", Brazil(), At(1899, 12, 30, 14, 7)},
      {"01/01/1800 06:00", Brazil(), At(1800, 1, 1, 6)},  // before the zero date
  };
  for (const Case& c : cases) EXPECT_EQ(StrToDateTime(c.text, c.fs), c.expected) << c.text;
  // One bad part spoils the whole text: "05/03/2013 25:00" must not be taken as the date with the
  // time dropped. The order is fixed too, so a time before the date is refused.
  for (const char* bad : {"", "05/03/2013 25:00", "05/03/2013 x", "31/02/2013 10:00", "10:00 05/03/2013"}) {
    TDateTime value = 42;
    EXPECT_FALSE(TryStrToDateTime(bad, value, Brazil())) << bad;
    EXPECT_EQ(value, 42) << bad;
  }
  try {
    StrToDateTime("05/03/2013 25:00", Brazil());
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'05/03/2013 25:00' is not a valid date and time");
  }
}

TEST(StrToDateTime, ReadsBackWhatDateTimeToStrWrites) {
  // The values have whole seconds because the text carries no milliseconds; kAfternoon with its 45
  // ms would not come back equal. Midnight is written without a time and noon of day zero with its
  // date, so both short cuts of the format are read back.
  for (const TFormatSettings* fs : {&Brazil(), &America()})
    for (TDateTime value : {At(2013, 3, 5, 14, 7, 9), At(2013, 3, 5), At(1800, 1, 1, 23, 59, 59),
                            At(2099, 12, 31, 0, 0, 1), At(1899, 12, 30, 12)})
      EXPECT_EQ(StrToDateTime(DateTimeToStr(value, *fs), *fs), value) << DateTimeToStr(value, *fs);
}
