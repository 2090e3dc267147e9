// A column of a record image as an engine value and back: how the dataset
// reads the stored form of a column into a TETblDataValue (for expressions,
// filters and the operators above) and writes one into a record buffer.
// BLOB columns have no bytes in the image; their values are read and
// written through the table's data manager by the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/expr/etbl_data_value.h"
#include "engine/storage/record/table_format.h"

// The value of column fieldNo (from 0; -1 the record ID as an auto-increment
// value). A NULL flag, a date before day 1 and a date-time without a date
// read as NULL. BLOB columns read as NULL here.
void ReadRecordValue(const TRecordLayout& layout, const std::vector<TFieldHeader>& fields, const uint8_t* image,
                     int32_t fieldNo, TETblDataValue& value);
// Stores value converted to the column's type (text cut to the column's
// size); NULL, an empty text, day 0 and a date-time without a date set the
// null flag. The record ID takes any integer value. BLOB columns only get
// their null flag, by whether the value is empty.
void WriteRecordValue(const TRecordLayout& layout, const std::vector<TFieldHeader>& fields, uint8_t* image,
                      int32_t fieldNo, const TETblDataValue& value);
// The bytes a BLOB column stores for value (text as it stands, other types
// as their text); empty for NULL.
std::string BlobBytesOf(const TETblDataValue& value);
