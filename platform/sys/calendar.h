// Calendar encodings of dates and times used in stored values:
// - day number: day 1 = 1 January of year 1 (proleptic Gregorian);
//   30 December 1899 is day 693 594;
// - time of day: milliseconds since midnight;
// - date-time value: milliseconds since the start of day 1 (a double);
// - TDateTime: the platform's date-time number, days since 30 December 1899
//   with the time as the fraction.
#pragma once

#include <cstdint>

using TDateTime = double;

constexpr int32_t kDateDelta = 693594;  // day number of 30 December 1899
constexpr int64_t kMSecsPerDay = 86400000;

// True for a valid proleptic Gregorian date with year 1..9999.
bool IsValidDate(int year, int month, int day);
bool IsLeapYear(int year);
// Days in the month; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// Day number of a valid date (EConvertError otherwise); decoding a day number
// below 1 gives 1/1/1.
int32_t EncodeDayNumber(int year, int month, int day);
void DecodeDayNumber(int32_t dayNumber, int& year, int& month, int& day);

// Milliseconds of the day from hours, minutes, seconds and milliseconds
// (EConvertError when a part is out of range); decoding takes a value outside
// one day modulo a day.
int32_t EncodeTimeOfDay(int hour, int minute, int second, int msec);
void DecodeTimeOfDay(int32_t msecOfDay, int& hour, int& minute, int& second, int& msec);

// Date-time value in milliseconds since the start of day 1. Decoding rounds
// to whole milliseconds and clamps what no date gives (NaN, negative, beyond
// 31/12/9999).
double EncodeDateTimeValue(int32_t dayNumber, int32_t msecOfDay);
void DecodeDateTimeValue(double value, int32_t& dayNumber, int32_t& msecOfDay);

// TDateTime <-> day number and milliseconds of the day. A negative TDateTime
// counts days backwards with the fraction still as a positive time, as the
// platform's numbers do (-1.25 is 29 December 1899, 06:00). Values beyond the
// years 1..9999 and NaN are clamped.
TDateTime DateTimeFromParts(int32_t dayNumber, int32_t msecOfDay);
void DateTimeToParts(TDateTime value, int32_t& dayNumber, int32_t& msecOfDay);

// TDateTime <-> date-time value in milliseconds since the start of day 1.
double DateTimeToValue(TDateTime value);
TDateTime ValueToDateTime(double value);
