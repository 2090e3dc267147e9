// Calendar encodings: day numbers, times of day, date-time values and the
// platform's TDateTime, against known dates.
#include "platform/sys/calendar.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "platform/sys/exception.h"

namespace {

struct TKnownDate {
  int year, month, day;
  int32_t dayNumber;
  double dateTime;  // whole days since 30 December 1899
};

// In each row dateTime is dayNumber less 693594, the day number of 30 December 1899: for 29
// February 2000, 730179 - 693594 = 36585. The rows sit on both sides of leap days and at the ends
// of the range; 1900 goes straight from 60 to 61 because it had no 29 February.
const TKnownDate kKnownDates[] = {
    {1, 1, 1, 1, -693593},
    {1600, 2, 29, 584082, -109512},
    {1600, 3, 1, 584083, -109511},
    {1899, 12, 30, 693594, 0},
    {1899, 12, 31, 693595, 1},
    {1900, 2, 28, 693654, 60},
    {1900, 3, 1, 693655, 61},
    {2000, 2, 29, 730179, 36585},
    {2000, 3, 1, 730180, 36586},
    {2024, 2, 29, 738945, 45351},
    {2024, 12, 31, 739251, 45657},
    {9999, 12, 31, 3652059, 2958465},
};

}  // namespace

TEST(Calendar, KnownDates) {
  for (const TKnownDate& d : kKnownDates) {
    SCOPED_TRACE(testing::Message() << d.day << "/" << d.month << "/" << d.year);
    EXPECT_TRUE(IsValidDate(d.year, d.month, d.day));
    EXPECT_EQ(EncodeDayNumber(d.year, d.month, d.day), d.dayNumber);
    int year, month, day;
    DecodeDayNumber(d.dayNumber, year, month, day);
    EXPECT_EQ(year, d.year);
    EXPECT_EQ(month, d.month);
    EXPECT_EQ(day, d.day);
    EXPECT_EQ(DateTimeFromParts(d.dayNumber, 0), d.dateTime);
    int32_t dayNumber, msecOfDay;
    DateTimeToParts(d.dateTime, dayNumber, msecOfDay);
    EXPECT_EQ(dayNumber, d.dayNumber);
    EXPECT_EQ(msecOfDay, 0);
  }
}

TEST(Calendar, DecodesEveryDayInOrder) {
  // Walking day by day across leap and century years catches any slip at a
  // month, year or cycle boundary.
  int year = 1599, month = 12, day = 31;
  // The walk begins on 1 January 1600, since the counters are moved on before they are compared,
  // and covers two whole 400-year cycles plus the leap day of 2400. The centuries 1700, 1800 and
  // 1900, which are no leap years, are thus crossed as well as 1600 and 2000.
  for (int32_t n = EncodeDayNumber(1599, 12, 31) + 1; n <= EncodeDayNumber(2401, 3, 1); ++n) {
    if (++day > DaysInMonth(year, month)) {
      day = 1;
      if (++month > 12) month = 1, ++year;
    }
    int y, m, d;
    DecodeDayNumber(n, y, m, d);
    // ASSERT stops at the first wrong day; one slip would otherwise be reported again for each day
    // that follows it.
    ASSERT_TRUE(y == year && m == month && d == day) << n << ": " << d << "/" << m << "/" << y;
  }
}

TEST(Calendar, InvalidDates) {
  struct Case {
    int year, month, day;
  };
  // Besides days and months that do not exist, the rows hold the two dates just outside the years
  // 1 to 9999: 31 December 0 and 1 January 10000.
  const Case cases[] = {{1900, 2, 29}, {2023, 2, 29}, {2100, 2, 29}, {2024, 4, 31}, {2024, 1, 0}, {2024, 0, 1},
                        {2024, 13, 1}, {0, 12, 31},   {10000, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_FALSE(IsValidDate(c.year, c.month, c.day)) << c.day << "/" << c.month << "/" << c.year;
    EXPECT_THROW(EncodeDayNumber(c.year, c.month, c.day), EConvertError);
  }
  // A month out of range has no days, so a caller that compares a day with this result refuses it
  // without a check of its own.
  EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

TEST(Calendar, DayNumbersBelowOneDecodeAsFirstDay) {
  // The smallest int32_t is included because subtracting even 1 from it would overflow; the clamp
  // has to come before any arithmetic.
  for (int32_t n : {0, -1, std::numeric_limits<int32_t>::min()}) {
    int year, month, day;
    DecodeDayNumber(n, year, month, day);
    EXPECT_TRUE(year == 1 && month == 1 && day == 1) << n;
  }
}

TEST(Calendar, TimeOfDay) {
  EXPECT_EQ(EncodeTimeOfDay(0, 0, 0, 0), 0);
  EXPECT_EQ(EncodeTimeOfDay(6, 0, 0, 0), 21600000);
  EXPECT_EQ(EncodeTimeOfDay(23, 59, 59, 999), 86399999);
  struct Case {
    int32_t msecOfDay;
    int hour, minute, second, msec;
  };
  // Values outside one day wrap round: 86401000 leaves 1000 ms, which is 00:00:01, and -1 becomes
  // 86399999, the last millisecond of a day.
  const Case cases[] = {
      {45296789, 12, 34, 56, 789},
      {86399999, 23, 59, 59, 999},
      {86400000 + 1000, 0, 0, 1, 0},  // a damaged value beyond one day
      {-1, 23, 59, 59, 999},
  };
  for (const Case& c : cases) {
    int hour, minute, second, msec;
    DecodeTimeOfDay(c.msecOfDay, hour, minute, second, msec);
    EXPECT_TRUE(hour == c.hour && minute == c.minute && second == c.second && msec == c.msec) << c.msecOfDay;
  }
  // Each row breaks one limit by a single step. Encoding is stricter than decoding: it raises
  // where DecodeTimeOfDay wraps.
  for (auto [h, m, s, ms] : {std::array{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}})
    EXPECT_THROW(EncodeTimeOfDay(h, m, s, ms), EConvertError) << h << ":" << m << ":" << s << "." << ms;
}

TEST(Calendar, NegativeDateTimesKeepAPositiveTime) {
  struct Case {
    double dateTime;
    int32_t dayNumber, msecOfDay;
  };
  // The sign belongs to the whole days only, and the fraction counts forward from midnight. So
  // -1.25 is day 693594 - 1 = 693593 plus 0.25 of a day (21600000 ms), not a quarter of a day
  // before it. Rounding down with floor would give the wrong day. The fractions are exact in
  // binary, which lets the way back be compared with EXPECT_EQ.
  const Case cases[] = {
      {0.5, 693594, 43200000},    {1.25, 693595, 21600000},  {-1.25, 693593, 21600000},
      {-1.0, 693593, 0},          {-2.75, 693592, 64800000}, {36526.5, 730120, 43200000},
      {-693593.5, 1, 43200000},
  };
  for (const Case& c : cases) {
    int32_t dayNumber, msecOfDay;
    DateTimeToParts(c.dateTime, dayNumber, msecOfDay);
    EXPECT_EQ(dayNumber, c.dayNumber) << c.dateTime;
    EXPECT_EQ(msecOfDay, c.msecOfDay) << c.dateTime;
    EXPECT_EQ(DateTimeFromParts(c.dayNumber, c.msecOfDay), c.dateTime);
  }
  // -0.25 is the same moment as 0.25: 30 December 1899, 06:00.
  int32_t dayNumber, msecOfDay;
  // This case stays out of the table because it does not come back as it went in: its parts encode
  // to 0.25.
  DateTimeToParts(-0.25, dayNumber, msecOfDay);
  EXPECT_EQ(dayNumber, kDateDelta);
  EXPECT_EQ(msecOfDay, 21600000);
}

TEST(Calendar, DateTimeValues) {
  // 1 January 2000, 12:34:56.789
  const int32_t day = 730120, msecs = 45296789;
  // A date-time value is the day number times 86400000 plus the milliseconds of the day. Here that
  // is about 6.3e13, far below 2^53, so a double holds each millisecond exactly.
  const double value = 730120.0 * 86400000 + 45296789;
  EXPECT_EQ(EncodeDateTimeValue(day, msecs), value);
  int32_t dayNumber, msecOfDay;
  DecodeDateTimeValue(value, dayNumber, msecOfDay);
  EXPECT_EQ(dayNumber, day);
  EXPECT_EQ(msecOfDay, msecs);

  // A time alone read as a date-time lands on 30 December 1899.
  EXPECT_EQ(ValueToDateTime(EncodeDateTimeValue(kDateDelta, 21600000)), 0.25);
  EXPECT_EQ(DateTimeToValue(-1.25), EncodeDateTimeValue(693593, 21600000));
  EXPECT_EQ(ValueToDateTime(DateTimeToValue(36526.5)), 36526.5);
  // A millisecond survives the trip through a TDateTime.
  EXPECT_EQ(DateTimeToValue(ValueToDateTime(value)), value);
}

TEST(Calendar, ImpossibleValuesAreClamped) {
  // What a damaged record may hold decodes to a date in range, never to
  // garbage or a crash.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int32_t dayNumber;
  };
  // NaN and values too low give day 0, which DecodeDayNumber reads as 1 January 1; values too high
  // give 3652059, 31 December 9999. The limits must be applied before the conversion to an
  // integer, which is undefined in C++ for a double that does not fit.
  for (Case c : {Case{nan, 0}, Case{-inf, 0}, Case{-1e300, 0}, Case{inf, 3652059}, Case{1e300, 3652059}}) {
    int32_t dayNumber, msecOfDay;
    DecodeDateTimeValue(c.value, dayNumber, msecOfDay);
    EXPECT_EQ(dayNumber, c.dayNumber) << c.value;
    EXPECT_TRUE(msecOfDay >= 0 && msecOfDay < kMSecsPerDay) << c.value;
  }
  // Unlike DecodeDateTimeValue, this conversion must never give day 0: its lowest day is 1.
  for (double value : {nan, inf, -inf, 1e300, -1e300}) {
    int32_t dayNumber, msecOfDay;
    DateTimeToParts(value, dayNumber, msecOfDay);
    EXPECT_TRUE(dayNumber >= 1 && dayNumber <= 3652059) << value;
    EXPECT_TRUE(msecOfDay >= 0 && msecOfDay < kMSecsPerDay) << value;
  }
}
