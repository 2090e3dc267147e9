// Reading and writing one column of a record image as an engine value.
#include "engine/access/record_value.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/sql/expr/etbl_value_convert.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/sys/calendar.h"
#include "platform/text/ansi.h"

// Field number -1 stands for the record ID; other numbers index fields, and at() throws for one
// out of range. A blob column comes back as a typed null even when it holds data, because its
// content is not read from the image; TRecordRow::GetFieldValue covers that case.
void ReadRecordValue(const TRecordLayout& layout, const std::vector<TFieldHeader>& fields, const uint8_t* image,
                     int32_t fieldNo, TETblDataValue& value) {
  if (fieldNo == -1) return value.SetAsInteger(static_cast<int32_t>(layout.RecordID(image)), ftAutoInc);
  const TFieldHeader& field = fields.at(static_cast<size_t>(fieldNo));
  if (layout.IsNull(image, fieldNo) || IsBlobType(field.Type)) return value.SetNull(field.Type);
  const uint8_t* slot = image + layout.fieldOffsets[static_cast<size_t>(fieldNo)];
  switch (field.Type) {
    case ftString:
      // The length is bounded by the slot, so text that fills it without a terminating zero is
      // still read correctly.
      return value.SetAsString(
          std::string_view(reinterpret_cast<const char*>(slot), strnlen(reinterpret_cast<const char*>(slot),
                                                                         static_cast<size_t>(field.Size))));
    case ftWideString: {
      std::u16string text;
      // Stops at the first zero unit or the end of the slot: a size of 10 gives at most 5 units.
      // The condition i + 1 < Size keeps an odd last byte from being read as half a unit.
      for (int32_t i = 0; i + 1 < field.Size; i += 2) {
        const char16_t c = LoadValue<char16_t>(slot + i);
        if (c == 0) break;
        text += c;
      }
      return value.SetAsWideString(text);
    }
    case ftSmallint: return value.SetAsSmallint(LoadValue<int16_t>(slot));
    case ftWord: return value.SetAsWord(LoadValue<uint16_t>(slot));
    case ftBoolean: return value.SetAsBoolean(LoadValue<int16_t>(slot) != 0);
    case ftInteger: case ftAutoInc: return value.SetAsInteger(LoadValue<int32_t>(slot), field.Type);
    case ftLargeint: return value.SetAsLargeint(LoadValue<int64_t>(slot));
    case ftFloat: case ftCurrency: return value.SetAsFloat(LoadValue<double>(slot), field.Type);
    // A BCD column is held as a double and handed out as currency; WriteRecordValue converts the
    // same way.
    case ftBCD: return value.SetAsFloat(LoadValue<double>(slot), ftCurrency);
    case ftDate: {
      const int32_t day = LoadValue<int32_t>(slot);
      // Day numbers start at 1, so a zeroed slot reads as null even if its null flag is not set.
      return day < 1 ? value.SetNull(ftDate) : value.SetAsDate(day);
    }
    case ftTime: return value.SetAsTime(LoadValue<int32_t>(slot));
    case ftDateTime: {
      const double msecs = LoadValue<double>(slot);
      // The same limit as for dates, in milliseconds: anything before the end of the first day
      // counts as no value.
      return msecs < static_cast<double>(kMSecsPerDay) ? value.SetNull(ftDateTime) : value.SetAsDateTime(msecs);
    }
    case ftBytes:
      // The whole slot is returned, zeros included, so 3 bytes written to a column of 8 come back
      // as 8.
      return value.SetAsString(std::string_view(reinterpret_cast<const char*>(slot), static_cast<size_t>(field.Size)),
                               ftBytes);
    default:
      return value.SetNull(field.Type);
  }
}

std::string BlobBytesOf(const TETblDataValue& value) {
  if (value.IsNull) return {};
  switch (value.DataType) {
    case ftString: case ftMemo: case ftFmtMemo: case ftBlob: case ftGraphic: case ftBytes:
      // DataSize() counts one byte beyond the content, which is left off. The length does not
      // depend on a terminator, so zero bytes inside the content survive.
      return std::string(reinterpret_cast<const char*>(value.pData()), static_cast<size_t>(value.DataSize() - 1));
    default:
      return ConvertValue(value, ftMemo).AsString();
  }
}

// Stores a value so that ReadRecordValue can read it back: the slot is cleared, the value
// converted to the column's type and cut to fit, and the null flag set last.
void WriteRecordValue(const TRecordLayout& layout, const std::vector<TFieldHeader>& fields, uint8_t* image,
                      int32_t fieldNo, const TETblDataValue& value) {
  if (fieldNo == -1) {
    // A null leaves the record ID as it was.
    if (!value.IsNull) layout.SetRecordID(image, static_cast<uint32_t>(IntegerOf(ConvertValue(value, ftInteger))));
    return;
  }
  const TFieldHeader& field = fields.at(static_cast<size_t>(fieldNo));
  // Only the null flag is kept up here, not the blob's content; an empty value counts as null.
  if (IsBlobType(field.Type)) return layout.SetNull(image, fieldNo, BlobBytesOf(value).empty());
  uint8_t* slot = image + layout.fieldOffsets[static_cast<size_t>(fieldNo)];
  const size_t size = static_cast<size_t>(field.Size);
  // Clearing first ends shorter text with zeros, keeps bytes of the previous value from remaining,
  // and leaves a null column all zero.
  std::memset(slot, 0, size);
  TETblDataValue stored;
  if (field.Type == ftBytes) {
    const std::string bytes = BlobBytesOf(value);
    // Longer values are cut to the column's size and shorter ones keep the zero padding.
    std::memcpy(slot, bytes.data(), std::min(size, bytes.size()));
    return layout.SetNull(image, fieldNo, value.IsNull);
  }
  const TFieldType type = field.Type == ftBCD ? ftCurrency : field.Type;
  if (!value.IsNull) stored = ConvertValue(value, type);
  bool null = stored.IsNull;
  if (!null) {
    switch (field.Type) {
      case ftString: {
        const std::string text = stored.AsString();
        // The last byte stays zero as terminator: a size of 21 holds 20 bytes of text.
        std::memcpy(slot, text.data(), std::min(size - 1, text.size()));
        break;
      }
      case ftWideString: {
        const std::u16string text = stored.AsWideString();
        // Two bytes are reserved for the terminating zero unit: a size of 22 allows at most 10
        // units, or 20 bytes.
        std::memcpy(slot, text.data(), 2 * WideCutLength(text, (size - 2) / 2));
        break;
      }
      case ftBoolean: StoreValue<int16_t>(slot, stored.AsBoolean() ? 1 : 0); break;
      // A day below 1 is flagged null, matching the test in ReadRecordValue.
      case ftDate: null = stored.AsDate() < 1; StoreValue<int32_t>(slot, stored.AsDate()); break;
      case ftDateTime:
        null = stored.AsDateTime() < static_cast<double>(kMSecsPerDay);
        StoreValue<double>(slot, stored.AsDateTime());
        break;
      default:
        // The remaining types are copied as the converted value holds them, never past the end of
        // the slot.
        std::memcpy(slot, stored.pData(), std::min(size, static_cast<size_t>(stored.DataSize())));
        break;
    }
  }
  layout.SetNull(image, fieldNo, null);
}

int32_t TRecordRow::FieldCount() const { return static_cast<int32_t>(FManager.Fields().size()); }

std::string TRecordRow::FieldName(int32_t fieldNo) const {
  // The record ID has no field header; its name comes from the table header, and its type and size
  // are fixed in the methods below.
  return fieldNo == -1 ? FManager.TableHeader().sequenceName : FManager.Fields().at(static_cast<size_t>(fieldNo)).Name;
}

std::string TRecordRow::FieldTableName(int32_t) const { return FManager.TableName(); }

TFieldType TRecordRow::FieldType(int32_t fieldNo) const {
  return fieldNo == -1 ? ftAutoInc : FManager.Fields().at(static_cast<size_t>(fieldNo)).Type;
}

int32_t TRecordRow::FieldSize(int32_t fieldNo) const {
  return fieldNo == -1 ? 4 : FManager.Fields().at(static_cast<size_t>(fieldNo)).Size;
}

// Only a blob that is not null needs the manager, which reads it by record number. Everything else
// comes from the image, including a null blob, for which ReadRecordValue sets the typed null.
void TRecordRow::GetFieldValue(int32_t fieldNo, TETblDataValue& value) {
  const TFieldType type = FieldType(fieldNo);
  if (fieldNo < 0 || !IsBlobType(type) || FManager.Layout().IsNull(FImage, fieldNo))
    return ReadRecordValue(FManager.Layout(), FManager.Fields(), FImage, fieldNo, value);
  value.SetAsString(FManager.aaReadBLOBValue(fieldNo, FRecNo), type);
}
