// TETblDataValue: setting values and showing them.
#include "engine/sql/expr/etbl_data_value.h"

#include <algorithm>
#include <charconv>
#include <cstring>

void TETblDataValue::SetNull(TFieldType dataType) {
  DataType = dataType;
  IsNull = true;
  FData.clear();
}

void TETblDataValue::SetBytes(TFieldType dataType, const void* bytes, size_t size) {
  DataType = dataType;
  IsNull = false;
  FData.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
}

template <class T>
T TETblDataValue::Read() const {
  T value{};
  std::memcpy(&value, FData.data(), std::min(sizeof(T), FData.size()));
  return value;
}

void TETblDataValue::SetAsString(std::string_view value) {
  if (value.empty()) return SetNull(ftString);
  SetBytes(ftString, value.data(), value.size());
  FData.push_back(0);
}

void TETblDataValue::SetAsWideString(std::u16string_view value) {
  if (value.empty()) return SetNull(ftWideString);
  SetBytes(ftWideString, value.data(), value.size() * sizeof(char16_t));
  FData.push_back(0);
  FData.push_back(0);
}

void TETblDataValue::SetAsInteger(int32_t value) { SetBytes(ftInteger, &value, sizeof value); }

void TETblDataValue::SetAsLargeint(int64_t value) { SetBytes(ftLargeint, &value, sizeof value); }

void TETblDataValue::SetAsFloat(double value) { SetBytes(ftFloat, &value, sizeof value); }

void TETblDataValue::SetAsBoolean(bool value) {
  uint8_t byte = value ? 1 : 0;
  SetBytes(ftBoolean, &byte, 1);
}

std::string TETblDataValue::DisplayText() const {
  if (IsNull) return "NULL";
  switch (DataType) {
    case ftString:
      return "'" + std::string(reinterpret_cast<const char*>(FData.data()), FData.size() - 1) + "'";
    case ftWideString: {
      std::string ascii;  // diagnostics only: non-ASCII characters as "?"
      for (size_t i = 0; i + 2 < FData.size(); i += 2) {
        char16_t c = static_cast<char16_t>(FData[i] | (FData[i + 1] << 8));
        ascii += c < 0x80 ? static_cast<char>(c) : '?';
      }
      return "N'" + ascii + "'";
    }
    case ftInteger:
      return std::to_string(Read<int32_t>());
    case ftLargeint:
      return std::to_string(Read<int64_t>());
    case ftFloat: {
      char text[32];
      auto result = std::to_chars(text, text + sizeof text, Read<double>());
      return std::string(text, result.ptr);
    }
    case ftBoolean:
      return Read<uint8_t>() ? "TRUE" : "FALSE";
    default:
      return "?";
  }
}
