// A column of a record image as an engine value and back: how the dataset
// reads the stored form of a column into a TETblDataValue (for expressions,
// filters and the operators above) and writes one into a record buffer.
// BLOB columns have no bytes in the image; their values are read and
// written through the table's data manager. TRecordRow shows one stored
// record of a table as a row source, for testing filter comparisons.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/expr/etbl_data_value.h"
#include "engine/sql/expr/etbl_row_source.h"
#include "engine/storage/record/table_format.h"

class TEasyDataManager;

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

// The columns of one stored record (image and physical number) of a table;
// BLOB values are read from the table when asked for.
class TRecordRow : public TETblRowSource {
public:
  explicit TRecordRow(TEasyDataManager& manager) : FManager(manager) {}
  void SetRecord(const uint8_t* image, int64_t recNo) {
    FImage = image;
    FRecNo = recNo;
  }

  int32_t FieldCount() const override;
  std::string FieldName(int32_t fieldNo) const override;
  std::string FieldTableName(int32_t fieldNo) const override;
  TFieldType FieldType(int32_t fieldNo) const override;
  int32_t FieldSize(int32_t fieldNo) const override;
  void GetFieldValue(int32_t fieldNo, TETblDataValue& value) override;

private:
  TEasyDataManager& FManager;
  const uint8_t* FImage = nullptr;
  int64_t FRecNo = -1;
};
