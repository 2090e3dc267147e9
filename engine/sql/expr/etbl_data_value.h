// TETblDataValue: one value of a column or an expression: its column type,
// a NULL flag and its bytes in the stored encoding of that type (8-bit text
// and UTF-16 text zero-terminated, numbers in their binary form, a date as
// its day number, a time as milliseconds of the day, a date-time as
// milliseconds since the start of day 1). An empty text is stored as NULL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/field_type.h"

class TETblDataValue {
public:
  TFieldType DataType = ftUnknown;
  bool IsNull = true;

  int32_t DataSize() const { return static_cast<int32_t>(FData.size()); }
  const uint8_t* pData() const { return FData.data(); }

  // Back to an untyped NULL.
  void Clear() { SetNull(ftUnknown); }
  void SetNull(TFieldType dataType);
  // String, Memo and FmtMemo hold 8-bit text.
  void SetAsString(std::string_view value, TFieldType dataType = ftString);
  void SetAsWideString(std::u16string_view value);
  void SetAsSmallint(int16_t value);
  void SetAsWord(uint16_t value);
  // Integer and AutoInc.
  void SetAsInteger(int32_t value, TFieldType dataType = ftInteger);
  void SetAsLargeint(int64_t value);
  // Float and Currency.
  void SetAsFloat(double value, TFieldType dataType = ftFloat);
  void SetAsBoolean(bool value);
  void SetAsDate(int32_t dayNumber);
  void SetAsTime(int32_t msecOfDay);
  void SetAsDateTime(double dateTimeValue);

  // Typed getters: a NULL or a value of another type fails with the native
  // error of the getter (2107 integer, 60 float, 61 smallint, 63 word, 62
  // largeint, 2113 Boolean, 2140 date, time and date-time).
  int32_t AsInteger() const;
  double AsFloat() const;
  int16_t AsSmallint() const;
  uint16_t AsWord() const;
  int64_t AsLargeint() const;
  bool AsBoolean() const;
  int32_t AsDate() const;
  int32_t AsTime() const;
  double AsDateTime() const;
  // The 8-bit text of String, Memo and FmtMemo, the decimal text of Integer,
  // the float text of Float; empty otherwise (and for NULL).
  std::string AsString() const;
  // The UTF-16 text of a WideString; empty otherwise.
  std::u16string AsWideString() const;

  // The value as diagnostics show it: text quoted, numbers in decimal with
  // "." as separator, NULL as "NULL".
  std::string DisplayText() const;

private:
  void SetBytes(TFieldType dataType, const void* bytes, size_t size);
  template <class T>
  T Read() const;
  void Require(bool typeMatches, int32_t nativeError) const;

  std::vector<uint8_t> FData;
};
