// Common types and conversions between value types.
#include "engine/sql/expr/etbl_value_convert.h"

#include <cmath>
#include <string>

#include "engine/errors/etbl_exception.h"
#include "platform/text/ansi.h"
#include "platform/text/format_settings.h"

// Decides which type two operand types meet in and moves values from one type to another.
// CommonType turns a pair of types into a table letter and the letter into a type. ConvertValue
// settles NULL and same-type values first, then switches on the target type: a helper for that
// target checks the source type and reads it through TextOf, IntegerOf, FloatOf or DateTimeOf, and
// a setter stores the result. Dates and times pass through one number counted in days, which is
// how they convert to and from plain numbers.
bool IsIntegerType(TFieldType type) {
  return type == ftSmallint || type == ftWord || type == ftInteger || type == ftAutoInc || type == ftLargeint;
}

bool IsNumericType(TFieldType type) { return IsIntegerType(type) || type == ftFloat || type == ftCurrency; }

// WideString is left out, so the conversion helpers test for it separately and read both kinds
// through TextOf.
bool IsTextType(TFieldType type) { return type == ftString || type == ftMemo || type == ftFmtMemo; }

bool IsDateType(TFieldType type) { return type == ftDate || type == ftTime || type == ftDateTime; }

namespace {

// Rows and columns of the common-type table, in this order.
constexpr TFieldType kTableTypes[] = {ftString, ftWideString, ftMemo,     ftFmtMemo, ftSmallint,
                                      ftWord,   ftInteger,    ftAutoInc,  ftLargeint, ftFloat,
                                      ftCurrency, ftBoolean,  ftDate,     ftTime,    ftDateTime};

// One letter per cell: S String, W WideString, s Smallint, w Word, I Integer,
// L Largeint, F Float, C Currency, B Boolean, D Date, T Time, X DateTime,
// "-" none.
constexpr const char* kCommonTypes[] = {
    "SWSSSSSSSSSSDTX",  // String
    "WWWWWWWWWWWWWWW",  // WideString
    "SW-------------",  // Memo
    "SW-------------",  // FmtMemo
    "SW--sIIILFCsXXX",  // Smallint
    "SW--swssLFCwXXX",  // Word
    "SW--IIIILFCIXXX",  // Integer
    "SW--IIIILFCIXXX",  // AutoInc
    "SW--LLLLLFCLXXX",  // Largeint
    "SW--FFFFFFCFXXX",  // Float
    "SW--CCCCCCCC---",  // Currency
    "SW--swIILF-B---",  // Boolean
    "DW--XXXXXX-XDXX",  // Date
    "TW--XXXXXX-XXTX",  // Time
    "XW--XXXXXX-XXXX",  // DateTime
};

// The bound 15 must equal the length of kTableTypes and both dimensions of kCommonTypes, so a new
// type has to extend all of them. A type that is not listed gives -1.
int TableIndex(TFieldType type) {
  for (int i = 0; i < 15; ++i)
    if (kTableTypes[i] == type) return i;
  return -1;
}

TFieldType TypeOfLetter(char letter) {
  switch (letter) {
    case 'S': return ftString;
    case 'W': return ftWideString;
    case 's': return ftSmallint;
    case 'w': return ftWord;
    case 'I': return ftInteger;
    case 'L': return ftLargeint;
    case 'F': return ftFloat;
    case 'C': return ftCurrency;
    case 'B': return ftBoolean;
    case 'D': return ftDate;
    case 'T': return ftTime;
    case 'X': return ftDateTime;
    default: return ftUnknown;
  }
}

[[noreturn]] void UnknownError() { throw ETblException(-1, ""); }

// A 32-bit decimal integer read from text.
int32_t ParseInteger(const std::string& text) {
  long long n = 0;
  // The number is read into 64 bits and checked before the cast, so "2147483648" raises
  // EConvertError instead of wrapping to a negative value.
  if (!TryStrToInt(text, n) || n < INT32_MIN || n > INT32_MAX)
    throw EConvertError("'" + text + "' is not a valid integer value");
  return static_cast<int32_t>(n);
}

// llrint follows the current rounding mode; in the default one ties go to the even neighbour, so
// 2.5 gives 2 and 3.5 gives 4.
int64_t RoundHalfEven(double x) { return std::llrint(x); }

std::string TextOf(const TETblDataValue& value) {
  if (value.DataType == ftWideString) return WideToAnsi(value.AsWideString());
  return value.AsString();
}

// The value as text, the way conversions to String write it.
std::string ToText(const TETblDataValue& value) {
  switch (value.DataType) {
    case ftString: case ftMemo: case ftFmtMemo: case ftWideString:
      return TextOf(value);
    case ftBoolean:
      return value.AsBoolean() ? "true" : "false";
    case ftFloat: case ftCurrency:
      return FloatToStr(FloatOf(value));
    case ftDate: case ftDateTime:
      return DateTimeToStr(DateTimeOf(value));
    case ftTime:
      return TimeToStr(DateTimeOf(value));
    default:
      if (IsIntegerType(value.DataType)) return IntToStr(IntegerOf(value));
      throw ETblException(25, "");
  }
}

int64_t ToInteger(const TETblDataValue& value) {
  TFieldType from = value.DataType;
  if (IsTextType(from) || from == ftWideString) return ParseInteger(TextOf(value));
  if (IsIntegerType(from) || from == ftBoolean) return IntegerOf(value);
  if (from == ftFloat || from == ftCurrency) return RoundHalfEven(FloatOf(value));
  // Must come before the IsDateType test, which also accepts ftTime: 18:00 is 0.75 of a day and
  // would round to 1 there.
  if (from == ftTime) return 0;
  // The time of day takes part in the rounding, so a DateTime at 18:00 gives the number of the
  // following day.
  if (IsDateType(from)) return RoundHalfEven(DateTimeOf(value));
  throw ETblException(25, "");
}

double ToFloat(const TETblDataValue& value, TFieldType type) {
  TFieldType from = value.DataType;
  if (IsTextType(from) || from == ftWideString) return StrToFloat(TextOf(value));
  // The target type matters only here; Boolean to Float passes on to the next line and gives 0 or
  // 1.
  if (from == ftBoolean && type == ftCurrency) UnknownError();
  if (IsNumericType(from) || from == ftBoolean) return FloatOf(value);
  if (IsDateType(from)) return DateTimeOf(value);
  throw ETblException(25, "");
}

bool ToBoolean(const TETblDataValue& value) {
  TFieldType from = value.DataType;
  // Text other than "true" in any letter case is false, "1" included, and raises no error.
  if (IsTextType(from) || from == ftWideString) return AnsiSameText(TextOf(value), "true");
  if (IsIntegerType(from) || from == ftBoolean) return IntegerOf(value) != 0;
  if (from == ftFloat || from == ftCurrency) return FloatOf(value) != 0;
  if (IsDateType(from)) return DateTimeOf(value) != 0;
  throw ETblException(25, "");
}

TDateTime ToDateTime(const TETblDataValue& value, TFieldType type) {
  TFieldType from = value.DataType;
  if (IsTextType(from) || from == ftWideString) {
    const std::string text = TextOf(value);
    if (type == ftDate) return StrToDate(text);
    if (type == ftTime) return StrToTime(text);
    return StrToDateTime(text);
  }
  // Currency has to be refused before the next test, because IsNumericType accepts it.
  if (from == ftBoolean || from == ftCurrency) UnknownError();
  if (IsNumericType(from)) return FloatOf(value);
  if (IsDateType(from)) return DateTimeOf(value);
  throw ETblException(25, "");
}

}  // namespace

TFieldType CommonType(TFieldType left, TFieldType right) {
  if (left == ftUnknown) return right;
  if (right == ftUnknown) return left;
  int row = TableIndex(left);
  int column = TableIndex(right);
  if (row < 0 || column < 0) return ftUnknown;
  // The left type picks the row: Smallint with Word reads row 4, column 5, "I" for Integer, while
  // Word with Smallint reads row 5, column 4, "s" for Smallint.
  return TypeOfLetter(kCommonTypes[row][column]);
}

int64_t IntegerOf(const TETblDataValue& value) {
  switch (value.DataType) {
    case ftSmallint: return value.AsSmallint();
    case ftWord: return value.AsWord();
    case ftLargeint: return value.AsLargeint();
    case ftBoolean: return value.AsBoolean() ? 1 : 0;
    default: return value.AsInteger();
  }
}

double FloatOf(const TETblDataValue& value) {
  if (value.DataType == ftFloat || value.DataType == ftCurrency) return value.AsFloat();
  // A double holds integers exactly only up to 2^53, so larger Largeint values may lose their low
  // digits.
  return static_cast<double>(IntegerOf(value));
}

TDateTime DateTimeOf(const TETblDataValue& value) {
  switch (value.DataType) {
    case ftDate: return DateTimeFromParts(value.AsDate(), 0);
    case ftTime: return DateTimeFromParts(kDateDelta, value.AsTime());
    default: return ValueToDateTime(value.AsDateTime());
  }
}

// Splitting dt into day and milliseconds lets a Date drop the time of day and a Time drop the day.
void SetDateTime(TETblDataValue& value, TFieldType type, TDateTime dt) {
  int32_t day = 0;
  int32_t msec = 0;
  DateTimeToParts(dt, day, msec);
  if (type == ftDate) value.SetAsDate(day);
  else if (type == ftTime) value.SetAsTime(msec);
  else value.SetAsDateTime(EncodeDateTimeValue(day, msec));
}

void SetInteger(TETblDataValue& value, TFieldType type, int64_t n) {
  switch (type) {
    // The cast to unsigned keeps the low 16 bits and the second cast reads them as signed: 40000
    // becomes 40000 - 65536 = -25536. No range error is raised.
    case ftSmallint: value.SetAsSmallint(static_cast<int16_t>(static_cast<uint16_t>(n))); break;
    case ftWord: value.SetAsWord(static_cast<uint16_t>(n)); break;
    case ftLargeint: value.SetAsLargeint(n); break;
    default: value.SetAsInteger(static_cast<int32_t>(static_cast<uint32_t>(n)), type); break;
  }
}

TETblDataValue ConvertValue(const TETblDataValue& value, TFieldType type) {
  TETblDataValue result;
  // NULL has to leave here, since the helpers below read the stored value without testing IsNull.
  if (value.IsNull || value.DataType == type) {
    result = value;
    result.DataType = type;
    return result;
  }
  switch (type) {
    case ftString: case ftMemo: case ftFmtMemo:
      result.SetAsString(ToText(value), type);
      break;
    case ftWideString:
      result.SetAsWideString(AnsiToWide(ToText(value)));
      break;
    case ftBoolean:
      result.SetAsBoolean(ToBoolean(value));
      break;
    case ftFloat: case ftCurrency:
      result.SetAsFloat(ToFloat(value, type), type);
      break;
    case ftDate: case ftTime: case ftDateTime:
      SetDateTime(result, type, ToDateTime(value, type));
      break;
    default:
      if (!IsIntegerType(type)) throw ETblException(25, "");
      // Text is read as a 32-bit integer, so a Largeint from text is its
      // sign extension.
      SetInteger(result, type, ToInteger(value));
      break;
  }
  return result;
}

void ConvertInPlace(TETblDataValue& value, TFieldType type) {
  // ConvertValue builds a separate result, so if it throws, value keeps its old type and contents.
  if (value.DataType != type) value = ConvertValue(value, type);
}
