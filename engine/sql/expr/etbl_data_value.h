// TETblDataValue: one value of a column or an expression: its column type,
// a NULL flag and its bytes in the stored encoding of that type (8-bit text
// and UTF-16 text zero-terminated, numbers in their binary form). An empty
// text is stored as NULL.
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

  void SetNull(TFieldType dataType);
  void SetAsString(std::string_view value);
  void SetAsWideString(std::u16string_view value);
  void SetAsInteger(int32_t value);
  void SetAsLargeint(int64_t value);
  void SetAsFloat(double value);
  void SetAsBoolean(bool value);

  // The value as diagnostics show it: text quoted, numbers in decimal with
  // "." as separator, NULL as "NULL".
  std::string DisplayText() const;

private:
  void SetBytes(TFieldType dataType, const void* bytes, size_t size);
  template <class T>
  T Read() const;

  std::vector<uint8_t> FData;
};
