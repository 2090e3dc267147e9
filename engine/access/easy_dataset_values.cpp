// TEasyDataset's columns as the engine sees them: the table's field headers
// by column number, and reading and writing a column of the record under
// evaluation as an engine value (how expressions, filters and the
// relational operators above reach the rows).
#include "engine/access/easy_dataset.h"
#include "engine/access/easy_session.h"
#include "engine/access/record_value.h"
#include "engine/errors/etbl_exception.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/db/stream.h"
#include "platform/sys/exception.h"

// ---------------------------------------------------------------- the columns

int32_t TEasyDataset::TableFieldCount() const { return static_cast<int32_t>(DMHandle->Fields().size()); }

std::string TEasyDataset::TableFieldName(int32_t fieldNo) const {
  if (fieldNo == -1) return DMHandle->TableHeader().sequenceName;
  return DMHandle->Fields().at(static_cast<size_t>(fieldNo)).Name;
}

TFieldType TEasyDataset::TableFieldType(int32_t fieldNo) const {
  if (fieldNo == -1) return ftAutoInc;
  return DMHandle->Fields().at(static_cast<size_t>(fieldNo)).Type;
}

int32_t TEasyDataset::TableFieldSize(int32_t fieldNo) const {
  if (fieldNo == -1) return 4;
  return DMHandle->Fields().at(static_cast<size_t>(fieldNo)).Size;
}

int32_t TEasyDataset::TableFieldNo(const std::string& fieldName) const {
  return DMHandle->InternalGetFieldNo(fieldName, false);
}

// ---------------------------------------------------------------- values

// The physical number of the current stored record, -1 when it has none
// (a new record).
int64_t TEasyDataset::CurrentPhysRecNo() {
  if (FDirectInsert || State() == dsInsert) return -1;
  const TRecordBuffer record = SourceBuffer();
  return record ? GetTablePositionByID(RecordIDOf(record), true) : -1;
}

void TEasyDataset::GetFieldValue(int32_t fieldNo, TETblDataValue& value) {
  TSessionLock lock(LockingSession());
  if (!isTableOpened) throw Exception("Error in TEasyDataSet.GetFieldValue - table is not opened.");
  if (fieldNo < -1 || fieldNo >= TableFieldCount())
    throw Exception("Error in TEasyDataSet.GetFieldValue - FieldNo=." + std::to_string(fieldNo) + " 0 pointer!");
  const uint8_t* record = FEvalImage ? FEvalImage : SourceBuffer();
  if (!record) return value.SetNull(TableFieldType(fieldNo));
  const TFieldType type = TableFieldType(fieldNo);
  if (fieldNo < 0 || !IsBlobType(type)) return ReadRecordValue(DMHandle->Layout(), DMHandle->Fields(), record, fieldNo, value);
  // A BLOB: the value being edited when there is one, else the stored one.
  if (!FEvalImage && !blobFields.empty() && blobFields[static_cast<size_t>(fieldNo)].Stream &&
      (FDirectInsert || State() == dsEdit || State() == dsInsert))
    return value.SetAsString(blobFields[static_cast<size_t>(fieldNo)].Stream->Data(), type);
  const int64_t recNo = FEvalImage ? FEvalRecNo : CurrentPhysRecNo();
  if (recNo < 0 || DMHandle->Layout().IsNull(record, fieldNo)) return value.SetNull(type);
  value.SetAsString(DMHandle->aaReadBLOBValue(fieldNo, recNo), type);
}

void TEasyDataset::SetFieldValue(int32_t fieldNo, const TETblDataValue& value) {
  TSessionLock lock(LockingSession());
  if (!FDirectInsert && State() != dsEdit && State() != dsInsert) throw ETblException(1085, Name);
  const TRecordBuffer record = SourceBuffer();
  if (!record) throw ETblException(1085, Name);
  if (fieldNo < -1 || fieldNo >= TableFieldCount())
    throw Exception("Error in TEasyDataSet.SetFieldData - FieldNo > fieldCount.");
  if (fieldNo == -1 && !AutoIncChangeEnabled && !FDirectInsert) return;
  if (fieldNo >= 0 && IsBlobType(TableFieldType(fieldNo))) {
    const std::string bytes = BlobBytesOf(value);
    TMemoryStream& stream = InternalCreateBlobStream(fieldNo, bmWrite);
    stream.WriteAll(bytes);
  }
  WriteRecordValue(DMHandle->Layout(), DMHandle->Fields(), record, fieldNo, value);
}
