// TETblDataValue: setting values, reading them back and showing them.
#include "engine/sql/expr/etbl_data_value.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/errors/etbl_exception.h"
#include "platform/text/format_settings.h"

// Keeps a value as a type tag, a NULL flag and a byte vector, which the setters replace together
// and the getters interpret by the tag. Most setters go through SetBytes, and the typed getters
// pair Require, which checks flag and tag, with Read, which copies the bytes out. Text carries a
// terminator that counts in DataSize and that the readers take off again. A NULL has no bytes but
// keeps its type, so the flag has to be tested before any size arithmetic.
void TETblDataValue::SetNull(TFieldType dataType) {
  DataType = dataType;
  IsNull = true;
  FData.clear();
}

// Copies size bytes in the machine's own byte order and marks the value as not NULL. The tag is
// not checked against the size; matching them is up to the caller.
void TETblDataValue::SetBytes(TFieldType dataType, const void* bytes, size_t size) {
  DataType = dataType;
  IsNull = false;
  FData.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
}

template <class T>
T TETblDataValue::Read() const {
  T value{};
  // memcpy avoids reading a number through a possibly misaligned pointer. The smaller of both
  // sizes keeps the copy inside the vector, and bytes that are missing stay zero.
  std::memcpy(&value, FData.data(), std::min(sizeof(T), FData.size()));
  return value;
}

// A NULL fails even when its type matches, so callers must test IsNull before they use a typed
// getter.
void TETblDataValue::Require(bool typeMatches, int32_t nativeError) const {
  if (IsNull || !typeMatches) throw ETblException(nativeError, "");
}

void TETblDataValue::SetAsString(std::string_view value, TFieldType dataType) {
  if (value.empty()) return SetNull(dataType);
  SetBytes(dataType, value.data(), value.size());
  // The terminator counts in DataSize: "abc" takes 4 bytes.
  FData.push_back(0);
}

void TETblDataValue::SetAsWideString(std::u16string_view value) {
  if (value.empty()) return SetNull(ftWideString);
  SetBytes(ftWideString, value.data(), value.size() * sizeof(char16_t));
  // Two zero bytes form one UTF-16 terminator, so a text of 2 units takes 2 * 2 + 2 = 6 bytes.
  FData.push_back(0);
  FData.push_back(0);
}

void TETblDataValue::SetAsSmallint(int16_t value) { SetBytes(ftSmallint, &value, sizeof value); }

void TETblDataValue::SetAsWord(uint16_t value) { SetBytes(ftWord, &value, sizeof value); }

// dataType changes only the tag; the stored form is four bytes either way.
void TETblDataValue::SetAsInteger(int32_t value, TFieldType dataType) { SetBytes(dataType, &value, sizeof value); }

void TETblDataValue::SetAsLargeint(int64_t value) { SetBytes(ftLargeint, &value, sizeof value); }

void TETblDataValue::SetAsFloat(double value, TFieldType dataType) { SetBytes(dataType, &value, sizeof value); }

void TETblDataValue::SetAsBoolean(bool value) {
  uint8_t byte = value ? 1 : 0;
  SetBytes(ftBoolean, &byte, 1);
}

// A date and a time are both stored as a 32-bit number, so only the tag keeps a day number from
// being read as milliseconds.
void TETblDataValue::SetAsDate(int32_t dayNumber) { SetBytes(ftDate, &dayNumber, sizeof dayNumber); }

void TETblDataValue::SetAsTime(int32_t msecOfDay) { SetBytes(ftTime, &msecOfDay, sizeof msecOfDay); }

void TETblDataValue::SetAsDateTime(double dateTimeValue) { SetBytes(ftDateTime, &dateTimeValue, sizeof dateTimeValue); }

int32_t TETblDataValue::AsInteger() const {
  Require(DataType == ftInteger || DataType == ftAutoInc, 2107);
  return Read<int32_t>();
}

double TETblDataValue::AsFloat() const {
  Require(DataType == ftFloat || DataType == ftCurrency, 60);
  return Read<double>();
}

int16_t TETblDataValue::AsSmallint() const {
  Require(DataType == ftSmallint, 61);
  return Read<int16_t>();
}

uint16_t TETblDataValue::AsWord() const {
  Require(DataType == ftWord, 63);
  return Read<uint16_t>();
}

int64_t TETblDataValue::AsLargeint() const {
  Require(DataType == ftLargeint, 62);
  return Read<int64_t>();
}

bool TETblDataValue::AsBoolean() const {
  Require(DataType == ftBoolean, 2113);
  return Read<uint8_t>() != 0;
}

int32_t TETblDataValue::AsDate() const {
  Require(DataType == ftDate, 2140);
  return Read<int32_t>();
}

int32_t TETblDataValue::AsTime() const {
  Require(DataType == ftTime, 2140);
  return Read<int32_t>();
}

double TETblDataValue::AsDateTime() const {
  Require(DataType == ftDateTime, 2140);
  return Read<double>();
}

std::string TETblDataValue::AsString() const {
  if (IsNull) return {};
  switch (DataType) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
      // A non-NULL text holds at least its terminator, so size - 1 cannot wrap; NULL, with no
      // bytes, has already returned.
      return std::string(reinterpret_cast<const char*>(FData.data()), FData.size() - 1);
    case ftInteger:
      return std::to_string(Read<int32_t>());
    case ftFloat:
      return FloatToStr(Read<double>());
    default:
      return {};
  }
}

std::u16string TETblDataValue::AsWideString() const {
  if (IsNull || DataType != ftWideString) return {};
  // Takes off the two terminator bytes before halving: 6 bytes give 2 units. The units are then
  // copied, because the byte vector need not be aligned for char16_t.
  std::u16string text((FData.size() - 2) / 2, u'\0');
  std::memcpy(text.data(), FData.data(), text.size() * sizeof(char16_t));
  return text;
}

std::string TETblDataValue::DisplayText() const {
  if (IsNull) return "NULL";
  switch (DataType) {
    case ftString:
      return "'" + std::string(reinterpret_cast<const char*>(FData.data()), FData.size() - 1) + "'";
    case ftWideString: {
      std::string ascii;  // diagnostics only: non-ASCII characters as "?"
      for (char16_t c : AsWideString()) ascii += c < 0x80 ? static_cast<char>(c) : '?';
      return "N'" + ascii + "'";
    }
    case ftInteger:
      return std::to_string(Read<int32_t>());
    case ftLargeint:
      return std::to_string(Read<int64_t>());
    case ftFloat: {
      char text[32];
      // to_chars ignores the locale and writes the shortest text that reads back as the same
      // double, which fits in 32 characters.
      auto result = std::to_chars(text, text + sizeof text, Read<double>());
      return std::string(text, result.ptr);
    }
    case ftBoolean:
      return Read<uint8_t>() ? "TRUE" : "FALSE";
    default:
      return "?";
  }
}
