// How edb writes values: the text of a value of a column type from its
// stored bytes (dates as YYYY-MM-DD, times as HH:MM:SS, numbers with "."
// whatever the locale, money with two to four decimals, binary values in
// hexadecimal), and CSV fields (RFC 4180). export and sql share them;
// import reads the same texts back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/db/field_type.h"

class TETblDataValue;

// The UTF-8 text of a value of the type from its stored bytes: size bytes,
// texts ending at their terminator when they have one.
std::string ValueText(TFieldType type, const uint8_t* bytes, size_t size);
// Appends a field to a CSV line, quoted when it holds a separator, a quote
// or a line break.
void AppendCsvField(std::string& line, bool first, const std::string& text);
// The value of a column from the text ValueText writes for it (UTF-8);
// length is the declared length of string and bytes columns. Raises, with
// what the text should have been, for one that is no such value.
void ValueFromText(TFieldType type, int32_t length, const std::string& text, TETblDataValue& value);
