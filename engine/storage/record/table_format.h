// The layout of a table's record file (".dat"): the table header, the column
// definitions after it, and the fixed-length records with their null bitmap,
// record ID and checksum text. Reads the older layouts as well.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/db/field_defs.h"
#include "platform/db/field_type.h"

// A value of type T at any byte position of a record or header image.
template <typename T>
T LoadValue(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <typename T>
void StoreValue(uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

class TAbstractFile;

inline constexpr double kTableVersion = 4.5;
inline constexpr uint8_t kShowAutoInc = 240;  // the auto-increment column is a visible column
inline constexpr uint8_t kHideAutoInc = 252;  // the table has a hidden sequence
inline constexpr int kMaxNameLength = 253;

struct TableHeaderType {
  int32_t sequenceValue = 0;  // the highest record ID handed out so far
  std::string sequenceName = "id";
  int32_t fieldCount = 0;
  int32_t recordCount = 0;
  double version = kTableVersion;
  uint8_t ShowAutoInc = kHideAutoInc;
  uint8_t blobCompressed = 0;  // TCompressionLevel of the BLOB data
  uint8_t cipherUsed = 0;
  int32_t state = 0;  // change counter
};

// One stored column.
struct TFieldHeader {
  std::string Name;
  TFieldType Type = ftUnknown;
  int32_t Size = 0;  // bytes in each record
  bool Required = false;
};

// Where everything sits in a record and in the file.
struct TRecordLayout {
  std::vector<int32_t> fieldOffsets;
  int32_t recordSize = 0;         // the column slots
  int32_t fieldFlagsSize = 0;     // bytes of the null bitmap
  int32_t infoBufferSize = 0;     // record ID, null bitmap, checksum text, padding
  int32_t recInfoBufferSize = 0;  // the whole record
  int32_t recIdOffset = 0;
  int32_t recNullOffset = 0;
  int32_t recCrcOffset = 0;
  int64_t tableHeaderSize = 0;    // header and column definitions

  int64_t RecordOffset(int64_t recNo) const { return tableHeaderSize + recNo * recInfoBufferSize; }
  int64_t FileSize(int64_t recordCount) const { return RecordOffset(recordCount); }

  uint32_t RecordID(const uint8_t* record) const;
  void SetRecordID(uint8_t* record, uint32_t id) const;
  bool IsNull(const uint8_t* record, int fieldNo) const;
  void SetNull(uint8_t* record, int fieldNo, bool null) const;
};

TRecordLayout ComputeRecordLayout(const TableHeaderType& header, const std::vector<TFieldHeader>& fields);

// Bytes a column of the type occupies in a record, from its declared length;
// raises the creation messages for bad sizes and types.
int32_t SlotSizeOf(TFieldType type, int32_t declaredLength);
bool IsBlobType(TFieldType type);

// Raises the messages for column and index names that cannot be stored.
void ValidateFieldName(const std::string& name);
void ValidateIndexName(const std::string& name);

// Reads the header and the column definitions, finding the layout by the
// version; raises on bad versions and on definitions that cannot be right.
void ReadTableHeaders(TAbstractFile& file, const std::string& tableName, TableHeaderType& header,
                      std::vector<TFieldHeader>& fields);
// The header alone, in the layout of its version; with the column
// definitions after it when fields is given.
std::vector<uint8_t> EncodeTableHeaders(const TableHeaderType& header, const std::vector<TFieldHeader>* fields);
// Offset of the state counter in the file, for the layout of that version.
int64_t StateOffset(double version);
