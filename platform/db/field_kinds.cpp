// The kinds of field: each converts between its native value and the
// As... readings, and writes its display text.
#include "platform/db/field_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/db/database_error.h"
#include "platform/db/dataset.h"
#include "platform/text/ansi.h"
#include "platform/text/format_settings.h"

namespace {

// Turns the native bytes a dataset holds into typed readings and back. A reading fetches the bytes
// with GetData and converts them; a setter builds the native form in a local variable or buffer
// and hands it to SetData, while BLOBs go through a stream instead. ReadNative zeroes the value
// before asking, so the number and Boolean readings built on it give 0 or false for NULL, and
// methods that must tell NULL apart ask IsNull first or test its result. CreateFieldOfType picks
// the class for a column type.
template <typename T>
bool ReadNative(TField& field, T& value) {
  value = T();
  return field.GetData(&value);
}

}  // namespace

// Text.

// Short values, the usual ones, are read on the stack.
std::string TStringField::AsString() {
  char local[256];
  std::vector<char> large;
  char* buffer = local;
  // A value needing more than 256 bytes goes to the heap. The vector is declared outside this
  // branch because buffer still points into it below.
  if (DataSize() > static_cast<int32_t>(sizeof local)) {
    large.resize(static_cast<size_t>(DataSize()));
    buffer = large.data();
  }
  if (!GetData(buffer)) return {};
  // The text ends at the first zero byte, or at Size() when no zero comes earlier.
  return std::string(buffer, strnlen(buffer, static_cast<size_t>(Size())));
}

void TStringField::SetAsString(const std::string& value) {
  // The zero fill ends and pads a short value. Longer text is cut without an error: with a Size()
  // of 5, "ABCDEFG" is stored as "ABCDE". Empty text is stored as an empty string, not as NULL.
  std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
  std::memcpy(buffer.data(), value.data(), std::min<size_t>(value.size(), static_cast<size_t>(Size())));
  SetData(buffer.data());
}

int64_t TStringField::AsInteger() {
  const std::string text = AsString();
  long long value = 0;
  if (!TryStrToInt(text, value)) ConvertError(SInvalidIntegerValue, text);
  return value;
}

double TStringField::AsFloat() {
  const std::string text = AsString();
  double value = 0;
  if (!TryStrToFloat(text, value)) ConvertError(SInvalidFloatValue, text);
  return value;
}

void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }

TDateTime TStringField::AsDateTime() { return StrToDateTime(AsString()); }

void TStringField::SetAsDateTime(TDateTime value) { SetAsString(DateTimeToStr(value)); }

bool TStringField::AsBoolean() {
  const std::string text = AsString();
  // Only the first character counts, and no text raises an error: "Yes" and "true" give true,
  // while "1", empty text and NULL give false.
  return !text.empty() && (AnsiUpperChar(text[0]) == 'T' || AnsiUpperChar(text[0]) == 'Y');
}

TVariant TStringField::Value() {
  if (IsNull()) return {};
  return AsString();
}

// Wide text.

std::u16string TWideStringField::AsWideString() {
  // Sizes count bytes here, two to a code unit, and the added 1 rounds an odd count up: 21 bytes
  // take 11 units.
  std::vector<char16_t> buffer(static_cast<size_t>(DataSize() + 1) / 2, u'\0');
  if (!GetData(buffer.data())) return {};
  std::u16string text(buffer.data());
  // The text already ends at the first zero unit; this also caps it at the column's length, so a
  // Size() of 20 gives at most 10 units.
  text.resize(std::min(text.size(), static_cast<size_t>(Size()) / 2));
  return text;
}

void TWideStringField::SetAsWideString(const std::u16string& value) {
  std::vector<char16_t> buffer(static_cast<size_t>(DataSize() + 1) / 2, u'\0');
  // Units past the copied ones stay zero and so end the text.
  std::copy_n(value.begin(), WideCutLength(value, static_cast<size_t>(Size()) / 2), buffer.begin());
  SetData(buffer.data());
}

TVariant TWideStringField::Value() {
  if (IsNull()) return {};
  return AsWideString();
}

// Integers.

int32_t TIntegerField::DataSize() const {
  switch (DataType()) {
    case ftSmallint:
    case ftWord:
      return 2;
    case ftLargeint:
      return 8;
    default:
      return 4;
  }
}

// Each case reads into a variable of the stored width and sign, so an ftWord of 65535 does not
// come back as -1. The result of ReadNative is ignored, which makes NULL read as 0.
int64_t TIntegerField::AsInteger() {
  switch (DataType()) {
    case ftSmallint: {
      int16_t value;
      ReadNative(*this, value);
      return value;
    }
    case ftWord: {
      uint16_t value;
      ReadNative(*this, value);
      return value;
    }
    case ftLargeint: {
      int64_t value;
      ReadNative(*this, value);
      return value;
    }
    default: {
      int32_t value;
      ReadNative(*this, value);
      return value;
    }
  }
}

void TIntegerField::SetAsInteger(int64_t value) {
  // The limits start as those of the 4-byte types and change for the others. The check must come
  // before the casts below, which drop the high bits: 70000 in an ftSmallint would be stored as
  // 4464.
  int64_t low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
  if (DataType() == ftSmallint) low = -32768, high = 32767;
  if (DataType() == ftWord) low = 0, high = 65535;
  if (DataType() == ftLargeint) low = std::numeric_limits<int64_t>::min(), high = std::numeric_limits<int64_t>::max();
  if (value < low || value > high)
    DatabaseError("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                  {std::to_string(value), DisplayName(), std::to_string(low), std::to_string(high)});
  uint8_t buffer[8];
  if (DataSize() == 2) {
    // One cast serves both 2-byte types, since only the bits are stored: an ftWord of 40000
    // becomes -25536 here, and AsInteger reads the same two bytes as 40000.
    const int16_t v = static_cast<int16_t>(value);
    std::memcpy(buffer, &v, 2);
  } else if (DataSize() == 4) {
    const int32_t v = static_cast<int32_t>(value);
    std::memcpy(buffer, &v, 4);
  } else {
    std::memcpy(buffer, &value, 8);
  }
  SetData(buffer);
}

std::string TIntegerField::AsString() { return IsNull() ? std::string() : IntToStr(AsInteger()); }

void TIntegerField::SetAsString(const std::string& value) {
  // Empty text means NULL, not zero and not a conversion error.
  if (value.empty()) return Clear();
  long long number = 0;
  if (!TryStrToInt(value, number)) ConvertError(SInvalidIntegerValue, value);
  SetAsInteger(number);
}

// Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3; the range check then sees the
// rounded number.
void TIntegerField::SetAsFloat(double value) { SetAsInteger(static_cast<int64_t>(std::llround(value))); }

TVariant TIntegerField::Value() {
  if (IsNull()) return {};
  return AsInteger();
}

std::string TIntegerField::DisplayText() {
  if (IsNull()) return {};
  return DisplayFormat.empty() ? AsString() : FormatFloat(DisplayFormat, static_cast<double>(AsInteger()));
}

// Floats and currency.

double TFloatField::AsFloat() {
  double value;
  ReadNative(*this, value);
  return value;
}

void TFloatField::SetAsFloat(double value) { SetData(&value); }

std::string TFloatField::AsString() { return IsNull() ? std::string() : FloatToStr(AsFloat()); }

void TFloatField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  double number = 0;
  if (!TryStrToFloat(value, number)) ConvertError(SInvalidFloatValue, value);
  SetAsFloat(number);
}

int64_t TFloatField::AsInteger() { return static_cast<int64_t>(std::llround(AsFloat())); }

TVariant TFloatField::Value() {
  if (IsNull()) return {};
  return AsFloat();
}

// A currency amount without a display format shows the locale's currency
// decimals with digit grouping.
std::string TFloatField::DisplayText() {
  if (IsNull()) return {};
  if (!DisplayFormat.empty()) return FormatFloat(DisplayFormat, AsFloat());
  if (DataType() == ftCurrency) {
    const int decimals = FormatSettings().CurrencyDecimals;
    // Two decimals give the format ",0.00"; none gives ",0", without a trailing point.
    return FormatFloat(decimals > 0 ? ",0." + std::string(static_cast<size_t>(decimals), '0') : ",0", AsFloat());
  }
  return AsString();
}

// Booleans: a 2-byte value, non-zero for true.

bool TBooleanField::AsBoolean() {
  int16_t value;
  ReadNative(*this, value);
  return value != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  const int16_t native = value ? 1 : 0;
  SetData(&native);
}

std::string TBooleanField::AsString() {
  if (IsNull()) return {};
  return AsBoolean() ? "True" : "False";
}

void TBooleanField::SetAsString(const std::string& value) {
  // This test must come first: every word starts with the empty string, so empty text would
  // otherwise set true.
  if (value.empty()) return Clear();
  const std::string upper = AnsiUpperCase(value);
  // Accepts a leading part of either word in any case: "t" and "Tru" set true, "f" sets false.
  // "yes" matches neither and raises the conversion error.
  if (std::string("TRUE").starts_with(upper)) return SetAsBoolean(true);
  if (std::string("FALSE").starts_with(upper)) return SetAsBoolean(false);
  ConvertError(SInvalidBoolValue, value);
}

TVariant TBooleanField::Value() {
  if (IsNull()) return {};
  return AsBoolean();
}

// Dates and times: a day number, milliseconds of the day, or milliseconds
// since day 1.

TDateTime TDateTimeField::AsDateTime() {
  switch (DataType()) {
    case ftDate: {
      int32_t day;
      // NULL gives 0 directly; the zero that ReadNative leaves in day is not converted.
      return ReadNative(*this, day) ? DateTimeFromParts(day, 0) : 0;
    }
    case ftTime: {
      int32_t msec;
      // Only the time of day is stored, so the date part is always day kDateDelta.
      return ReadNative(*this, msec) ? DateTimeFromParts(kDateDelta, msec) : 0;
    }
    default: {
      double value;
      return ReadNative(*this, value) ? ValueToDateTime(value) : 0;
    }
  }
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  int32_t day = 0, msec = 0;
  DateTimeToParts(value, day, msec);
  // An ftDate keeps the day and drops the time, an ftTime keeps the milliseconds and drops the
  // day; other types store both in one double.
  if (DataType() == ftDate) return SetData(&day);
  if (DataType() == ftTime) return SetData(&msec);
  const double native = DateTimeToValue(value);
  SetData(&native);
}

std::string TDateTimeField::AsString() {
  if (IsNull()) return {};
  if (DataType() == ftDate) return DateToStr(AsDateTime());
  if (DataType() == ftTime) return TimeToStr(AsDateTime());
  return DateTimeToStr(AsDateTime());
}

void TDateTimeField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  if (DataType() == ftDate) return SetAsDateTime(StrToDate(value));
  if (DataType() == ftTime) return SetAsDateTime(StrToTime(value));
  SetAsDateTime(StrToDateTime(value));
}

TVariant TDateTimeField::Value() {
  if (IsNull()) return {};
  // The wrapper marks the value as a date and time, so that SetValue on a receiving field calls
  // SetAsDateTime.
  return TParamDateTime{AsDateTime()};
}

std::string TDateTimeField::DisplayText() {
  if (IsNull()) return {};
  return DisplayFormat.empty() ? AsString() : FormatDateTime(DisplayFormat, AsDateTime());
}

// BLOBs, whole values through the dataset's BLOB stream.

std::string TBlobField::AsString() {
  // Reading without a dataset gives empty text, while writing without one raises.
  if (!DataSet()) return {};
  return DataSet()->CreateBlobStream(*this, bmRead)->ReadAll();
}

void TBlobField::SetAsString(const std::string& value) {
  if (!DataSet()) DatabaseError("Field '%s' has no dataset", {DisplayName()}, Name);
  // The stream is a temporary, destroyed at the end of this statement, so it is gone before the
  // method returns. Empty text writes zero bytes and does not go through Clear.
  DataSet()->CreateBlobStream(*this, bmWrite)->Write(value.data(), static_cast<int64_t>(value.size()));
}

TVariant TBlobField::Value() {
  if (IsNull()) return {};
  return AsString();
}

// The integer types share one class and pass their type on, because TIntegerField takes its width
// and range from it. The size matters only to the two text kinds. A type not listed raises, so the
// result is never null.
std::unique_ptr<TField> CreateFieldOfType(TFieldType dataType, int32_t size) {
  switch (dataType) {
    case ftString:
      return std::make_unique<TStringField>(size);
    case ftWideString:
      return std::make_unique<TWideStringField>(size);
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
      return std::make_unique<TIntegerField>(dataType);
    case ftBoolean:
      return std::make_unique<TBooleanField>();
    case ftFloat:
      return std::make_unique<TFloatField>();
    case ftCurrency:
      return std::make_unique<TCurrencyField>();
    case ftDate:
      return std::make_unique<TDateField>();
    case ftTime:
      return std::make_unique<TTimeField>();
    case ftDateTime:
      return std::make_unique<TDateTimeField>();
    case ftMemo:
    case ftFmtMemo:
      return std::make_unique<TMemoField>();
    case ftBlob:
    case ftGraphic:
      return std::make_unique<TBlobField>(dataType);
    default:
      DatabaseError("Field type %s is not supported", {std::to_string(static_cast<int>(dataType))});
  }
}
