// Conversions between value types: the common type two values meet in (the
// table is not symmetric: the left value's type picks the row), converting a
// value to another type, and reading values as plain numbers and date-time
// numbers for the operators and functions.
#pragma once

#include <cstdint>

#include "engine/sql/expr/etbl_data_value.h"
#include "platform/sys/calendar.h"

bool IsIntegerType(TFieldType type);  // Smallint, Word, Integer, AutoInc, Largeint
bool IsNumericType(TFieldType type);  // the integer types, Float and Currency
bool IsTextType(TFieldType type);     // String, Memo, FmtMemo
bool IsDateType(TFieldType type);     // Date, Time, DateTime

// The common type of a left and a right value's types; ftUnknown when there
// is none. An untyped side (ftUnknown) takes the other side's type.
TFieldType CommonType(TFieldType left, TFieldType right);

// value converted to type. A NULL only changes its type. A text that does not
// read as the type raises EConvertError; Boolean to Currency or a date type,
// and Currency to a date type, raise native error -1; types without a
// conversion raise native error 25.
TETblDataValue ConvertValue(const TETblDataValue& value, TFieldType type);
void ConvertInPlace(TETblDataValue& value, TFieldType type);

// A non-NULL value of an integer type or Boolean as a 64-bit integer.
int64_t IntegerOf(const TETblDataValue& value);
// A non-NULL numeric or Boolean value as a double.
double FloatOf(const TETblDataValue& value);
// A non-NULL Date, Time or DateTime as a date-time number (days since
// 30 December 1899); a time alone lands on that day.
TDateTime DateTimeOf(const TETblDataValue& value);
// Sets value to the date-time number dt as a Date, Time or DateTime.
void SetDateTime(TETblDataValue& value, TFieldType type, TDateTime dt);
// Sets value to n in an integer type, keeping the low bits that type holds.
void SetInteger(TETblDataValue& value, TFieldType type, int64_t n);
