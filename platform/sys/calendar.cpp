// Calendar encodings of stored dates and times: day numbers counted from
// 1 January of year 1, milliseconds of the day, and the platform's TDateTime.
#include "platform/sys/calendar.h"

#include <algorithm>
#include <cmath>

#include "platform/sys/exception.h"

namespace {

constexpr int kDaysPer400Years = 146097;
constexpr int kDaysPer100Years = 36524;
constexpr int kDaysPer4Years = 1461;
constexpr int kDaysPerYear = 365;

// Day number of 31 December 9999, the last day a date may have.
constexpr int32_t kMaxDayNumber = 3652059;

// Days before the given month in a common year.
constexpr int kDaysBeforeMonth[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Milliseconds rounded to the nearest whole one: the stored values are whole
// milliseconds, a double only carries them.
int64_t RoundMSecs(double msecs) { return std::llround(msecs); }

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

int32_t EncodeDayNumber(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) throw EConvertError("Invalid argument to date encode");
  int dayOfYear = kDaysBeforeMonth[month] + day + (month > 2 && IsLeapYear(year) ? 1 : 0);
  int y = year - 1;
  return y * kDaysPerYear + y / 4 - y / 100 + y / 400 + dayOfYear;
}

void DecodeDayNumber(int32_t dayNumber, int& year, int& month, int& day) {
  // Whole 400-, 100-, 4- and 1-year cycles since 1 January of year 1; the
  // last year of a 100- or 4-year cycle is the one that holds the leap day.
  int64_t rest = dayNumber < 1 ? 0 : int64_t{dayNumber} - 1;
  int64_t y = 1 + rest / kDaysPer400Years * 400;
  rest %= kDaysPer400Years;
  int64_t centuries = rest / kDaysPer100Years;
  if (centuries == 4) centuries = 3;
  rest -= centuries * kDaysPer100Years;
  y += centuries * 100 + rest / kDaysPer4Years * 4;
  rest %= kDaysPer4Years;
  int64_t years = rest / kDaysPerYear;
  if (years == 4) years = 3;
  rest -= years * kDaysPerYear;
  year = static_cast<int>(y + years);
  month = 1;
  while (rest >= DaysInMonth(year, month)) rest -= DaysInMonth(year, month++);
  day = static_cast<int>(rest) + 1;
}

int32_t EncodeTimeOfDay(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    throw EConvertError("Invalid argument to time encode");
  return ((hour * 60 + minute) * 60 + second) * 1000 + msec;
}

void DecodeTimeOfDay(int32_t msecOfDay, int& hour, int& minute, int& second, int& msec) {
  // A stored value outside one day (a damaged record) is taken modulo a day,
  // so the parts always lie in their ranges.
  int64_t rest = msecOfDay % kMSecsPerDay;
  if (rest < 0) rest += kMSecsPerDay;
  msec = static_cast<int>(rest % 1000);
  rest /= 1000;
  second = static_cast<int>(rest % 60);
  rest /= 60;
  minute = static_cast<int>(rest % 60);
  hour = static_cast<int>(rest / 60);
}

double EncodeDateTimeValue(int32_t dayNumber, int32_t msecOfDay) {
  return static_cast<double>(dayNumber) * kMSecsPerDay + msecOfDay;
}

void DecodeDateTimeValue(double value, int32_t& dayNumber, int32_t& msecOfDay) {
  // Values that no date can give (NaN, beyond 31/12/9999, before day 0) come
  // only from damaged records: they are clamped, never converted blindly.
  constexpr double kMaxValue = (kMaxDayNumber + 1.0) * kMSecsPerDay - 1;
  value = std::isnan(value) ? 0 : std::clamp(value, 0.0, kMaxValue);
  int64_t msecs = RoundMSecs(value);
  dayNumber = static_cast<int32_t>(msecs / kMSecsPerDay);
  msecOfDay = static_cast<int32_t>(msecs % kMSecsPerDay);
}

TDateTime DateTimeFromParts(int32_t dayNumber, int32_t msecOfDay) {
  // Before 30 December 1899 the days count backwards but the time of day
  // still moves the value away from zero.
  double days = static_cast<double>(dayNumber) - kDateDelta;
  double fraction = static_cast<double>(msecOfDay) / kMSecsPerDay;
  return days < 0 ? days - fraction : days + fraction;
}

void DateTimeToParts(TDateTime value, int32_t& dayNumber, int32_t& msecOfDay) {
  // The whole days (truncated towards zero) give the date, the fraction's
  // size the time: -1.25 and 1.25 are both 06:00.
  constexpr int64_t kMinMSecs = -((kDateDelta - 1) * kMSecsPerDay + kMSecsPerDay - 1);  // 1/1/1, 23:59:59.999
  constexpr int64_t kMaxMSecs = (kMaxDayNumber - kDateDelta) * kMSecsPerDay + kMSecsPerDay - 1;  // 31/12/9999
  double msecsValue = std::isnan(value) ? 0 : std::clamp(value * kMSecsPerDay, double(kMinMSecs), double(kMaxMSecs));
  int64_t msecs = RoundMSecs(msecsValue);
  dayNumber = static_cast<int32_t>(kDateDelta + msecs / kMSecsPerDay);
  msecOfDay = static_cast<int32_t>((msecs < 0 ? -msecs : msecs) % kMSecsPerDay);
}

double DateTimeToValue(TDateTime value) {
  int32_t dayNumber, msecOfDay;
  DateTimeToParts(value, dayNumber, msecOfDay);
  return EncodeDateTimeValue(dayNumber, msecOfDay);
}

TDateTime ValueToDateTime(double value) {
  int32_t dayNumber, msecOfDay;
  DecodeDateTimeValue(value, dayNumber, msecOfDay);
  return DateTimeFromParts(dayNumber, msecOfDay);
}
