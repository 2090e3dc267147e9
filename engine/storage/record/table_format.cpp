// Encoding and decoding of the record file's header and column definitions,
// and the record layout that follows from them.
#include "engine/storage/record/table_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/storage/files/abstract_file.h"
#include "platform/sys/exception.h"
#include "platform/text/format.h"

namespace {

// The two header layouts: the current one and the one of versions below 4.49.
struct THeaderLayout {
  // Byte offsets from the start of the file. The sequence name begins at 4 in both layouts, and
  // nameSize includes its length byte.
  int nameSize, fieldCountAt, recordCountAt, versionAt, flagsAt, stateAt, size;
};
constexpr THeaderLayout kCurrentHeader{256, 260, 264, 268, 276, 280, 284};
constexpr THeaderLayout kOldHeader{24, 28, 32, 40, 48, 52, 56};

// The two column definition layouts: names of 256 and of 21 bytes.
struct TFieldLayout {
  // Offsets within one definition, with the name at 0; size is the step from one definition to the
  // next.
  int nameSize, typeAt, sizeAt, requiredAt, size;
};
constexpr TFieldLayout kCurrentField{256, 256, 259, 263, 267};
constexpr TFieldLayout kOldField{21, 21, 24, 28, 32};

// Versions read from the current header's place up to this are taken as
// versions; anything above is not a version at all.
constexpr double kNewestPlausibleVersion = 100;

// Records wider than this are taken as a damaged file.
constexpr int64_t kMaxRecordSize = 16 * 1024 * 1024;

// Reading, encoding and ComputeRecordLayout all choose their layouts through these two functions,
// which keeps their offsets in agreement.
const THeaderLayout& HeaderLayoutOf(double version) { return version < 4.49 ? kOldHeader : kCurrentHeader; }
const TFieldLayout& FieldLayoutOf(double version) { return version <= 4.499 ? kOldField : kCurrentField; }

std::string GetShortString(const uint8_t* p, int capacity) {
  // The length byte comes from the file, so it is held to the slot: a value of 200 in a 21-byte
  // slot yields 20 characters.
  const int length = std::min<int>(p[0], capacity - 1);
  return std::string(reinterpret_cast<const char*>(p + 1), length);
}

void PutShortString(uint8_t* p, int capacity, const std::string& text) {
  // Longer text is cut without an error. Bytes after the text are not touched, so the caller
  // supplies a zeroed buffer.
  const size_t length = std::min<size_t>(text.size(), capacity - 1);
  p[0] = static_cast<uint8_t>(length);
  std::memcpy(p + 1, text.data(), length);
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

bool IsTrimmed(const std::string& name) {
  // The casts make bytes from 0x80 up compare as large values; as signed chars they would count as
  // below a space. An empty name passes.
  return name.empty() || (static_cast<uint8_t>(name.front()) > ' ' && static_cast<uint8_t>(name.back()) > ' ');
}

// kind: "field" or "index"; title: the same with a capital.
void ValidateName(const std::string& name, const char* kind, const char* title) {
  // The limit counts bytes, so characters encoded in several bytes use up more of it.
  if (static_cast<int>(name.size()) > kMaxNameLength)
    throw Exception(std::string(title) + " name must have <= " +
                    std::to_string(kMaxNameLength) + " chars. Please shorten " + kind + " name " + Quoted(name));
  if (name.find_first_of(".[]") != std::string::npos || !IsTrimmed(name))
    throw Exception(std::string("Invalid ") + kind + " name " + Quoted(name) + ". " +
                    "Make sure that the name doen't contain a period (.)," +
                    "bracket ([]) leading or trailing space, or non-printable " +
                    "character such as a carriage return");
}

// The version of a record file from its first bytes.
double DetectVersion(const std::vector<uint8_t>& head, int64_t fileSize) {
  if (head.size() >= 48) {
    // In the current layout these bytes lie inside the sequence name. A short name followed by
    // zeros gives 0 here, which fails the range test and leads on to the second place.
    const double old = LoadValue<double>(&head[40]);
    if (old > 1.11 && old < 4.501) return old;
  }
  // A version above the current one is taken too, so that a file of a newer
  // engine is refused by its version instead of being misread as an old one.
  if (fileSize > 272 && head.size() >= 276) {
    const double current = LoadValue<double>(&head[268]);
    if (current > 4.499 && current < kNewestPlausibleVersion) return current;
  }
  // With no plausible version in either place the file is taken as 2.1, which selects both old
  // layouts.
  return 2.1;
}

std::string VersionText(double version) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", version);
  return text;
}

// Whether a stored slot size can belong to a column of the type.
bool IsValidSlot(TFieldType type, int32_t size) {
  switch (type) {
    case ftString:
    case ftBytes:
      // Stored sizes already include what SlotSizeOf adds: a declared length of 0 gives 1 byte for
      // ftString and 2 for ftWideString, so those are the smallest slots.
      return size >= 1;
    case ftWideString:
      return size >= 2;
    case ftAutoInc:
    case ftUnknown:
      return false;
    default:
      try {
        // The remaining supported types have one fixed size whatever length is passed: ftInteger
        // passes with 4 and fails with 8, and a BLOB type must have 0.
        return SlotSizeOf(type, size) == size;
      } catch (const Exception&) {
        // The type byte comes from the file and may be no supported type; SlotSizeOf throws then,
        // and the caller reports damage instead.
        return false;
      }
  }
}

}  // namespace

uint32_t TRecordLayout::RecordID(const uint8_t* record) const { return LoadValue<uint32_t>(record + recIdOffset); }

void TRecordLayout::SetRecordID(uint8_t* record, uint32_t id) const { StoreValue(record + recIdOffset, id); }

bool TRecordLayout::IsNull(const uint8_t* record, int fieldNo) const {
  // One bit per field, lowest first: field 10 is bit 2 of byte 1.
  return (record[recNullOffset + fieldNo / 8] >> (fieldNo % 8)) & 1;
}

void TRecordLayout::SetNull(uint8_t* record, int fieldNo, bool null) const {
  uint8_t& flags = record[recNullOffset + fieldNo / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (fieldNo % 8));
  flags = null ? flags | bit : flags & ~bit;
}

// The column slots come first, then an info block with the record id, the null bits and the CRC.
// With 33 bytes of slots and 3 fields, from version 1.24 on, the null bits take 1 byte and the
// block 32, so a record takes 65 bytes, with the id at 33, null bits at 37 and CRC at 38.
TRecordLayout ComputeRecordLayout(const TableHeaderType& header, const std::vector<TFieldHeader>& fields) {
  TRecordLayout layout;
  for (const TFieldHeader& field : fields) {
    layout.fieldOffsets.push_back(layout.recordSize);
    layout.recordSize += field.Size;
  }
  // The null bits are sized from header.fieldCount but the table header from fields.size(), so the
  // two must agree.
  layout.fieldFlagsSize = header.version < 1.24 ? 8 : (header.fieldCount + 7) / 8;
  // The block grows only for wide tables: 200 fields need 25 flag bytes and so 42 in all.
  layout.infoBufferSize = std::max(layout.fieldFlagsSize + 17, 32);
  layout.recInfoBufferSize = layout.recordSize + layout.infoBufferSize;
  layout.recIdOffset = layout.recordSize;
  layout.recNullOffset = layout.recordSize + 4;
  layout.recCrcOffset = layout.recNullOffset + layout.fieldFlagsSize;
  layout.tableHeaderSize =
      HeaderLayoutOf(header.version).size + static_cast<int64_t>(fields.size()) * FieldLayoutOf(header.version).size;
  return layout;
}

int32_t SlotSizeOf(TFieldType type, int32_t declaredLength) {
  switch (type) {
    case ftString:
      if (declaredLength + 1 <= 0) throw Exception("Error in TEasyDataManager.CreateTable - illegal string size !");
      return declaredLength + 1;
    case ftWideString:
      if (declaredLength + 2 <= 0)
        throw Exception("Error in TEasyDataManager.CreateTable - illegal wide string size !");
      return declaredLength + 2;
    case ftBytes:
      if (declaredLength <= 0) throw Exception("Error in TEasyDataManager.CreateTable - illegal ftBytes size !");
      return declaredLength;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
      return 4;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftLargeint:
      return 8;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
      // BLOB columns take no room among the slots, so the next column gets the same offset; they
      // still have a null bit.
      return 0;
    default:
      throw Exception("Error in TEasyDataManager.CreateTable - Unsupported DB type!");
  }
}

bool IsBlobType(TFieldType type) { return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftFmtMemo; }

void ValidateFieldName(const std::string& name) { ValidateName(name, "field", "Field"); }

void ValidateIndexName(const std::string& name) {
  ValidateName(name, "index", "Index");
  // ValidateName lets an empty name through, so it is refused here, for indexes only.
  if (name.empty()) throw Exception("Index name cannot be not blank. Please set non-blank index name.");
}

// Finds the version first, since it decides every offset, then checks each count before using it
// to size or place anything. Both outputs are filled along the way, so after an exception they may
// hold part of a damaged file's values.
void ReadTableHeaders(TAbstractFile& file, const std::string& tableName, TableHeaderType& header,
                      std::vector<TFieldHeader>& fields) {
  const int64_t fileSize = file.GetSize();
  // An old header needs only 56 bytes, so a file shorter than the current header is read as far as
  // it goes.
  std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(fileSize, kCurrentHeader.size)));
  file.SetPosition(0);
  file.ReadBuffer(head.data(), static_cast<int64_t>(head.size()));
  const double version = DetectVersion(head, fileSize);
  if (version < 1) throw Exception("Error opening table - invalid version = " + VersionText(version), ekDamagedFile);
  if (version > kTableVersion)
    throw Exception("Error in TEasyDataManager.OpenTable - Invalid db engine version in file " + tableName + ".dat" +
                    Format(" (version = %.2f, internalCurrentVersion = %.2f) !", {version, kTableVersion}));
  const std::string damaged = "Error in TEasyDataManager.OpenTable - file " + tableName + ".dat is damaged.";
  const THeaderLayout& h = HeaderLayoutOf(version);
  // From here on, each fixed offset of the chosen layout lies inside head.
  if (static_cast<int64_t>(head.size()) < h.size) throw Exception(damaged, ekDamagedFile);
  header.sequenceValue = LoadValue<int32_t>(&head[0]);
  header.sequenceName = GetShortString(&head[4], h.nameSize);
  if (header.sequenceName.empty()) header.sequenceName = "id";
  header.fieldCount = LoadValue<int32_t>(&head[h.fieldCountAt]);
  header.recordCount = LoadValue<int32_t>(&head[h.recordCountAt]);
  header.version = version;
  // Any byte other than kHideAutoInc is read as kShowAutoInc, so the field holds one of these two
  // values.
  header.ShowAutoInc = head[h.flagsAt] == kHideAutoInc ? kHideAutoInc : kShowAutoInc;
  header.blobCompressed = head[h.flagsAt + 1];
  header.cipherUsed = head[h.flagsAt + 2];
  header.state = LoadValue<int32_t>(&head[h.stateAt]);

  const TFieldLayout& f = FieldLayoutOf(version);
  // Bounds the count by the bytes after the header before memory is taken for the definitions. An
  // old file of 156 bytes has room for (156 - 56) / 32 = 3 columns.
  if (header.fieldCount < 0 || header.recordCount < 0 || header.blobCompressed > 3 ||
      header.fieldCount > (fileSize - h.size) / f.size)
    throw Exception(damaged, ekDamagedFile);
  std::vector<uint8_t> defs(static_cast<size_t>(header.fieldCount) * f.size);
  file.SetPosition(h.size);
  file.ReadBuffer(defs.data(), static_cast<int64_t>(defs.size()));
  fields.clear();
  int64_t recordSize = 0;
  for (int i = 0; i < header.fieldCount; ++i) {
    const uint8_t* p = &defs[static_cast<size_t>(i) * f.size];
    TFieldHeader field{GetShortString(p, f.nameSize), static_cast<TFieldType>(p[f.typeAt]), LoadValue<int32_t>(p + f.sizeAt),
                       p[f.requiredAt] == 1};
    // The sum is kept in 64 bits and tested after each column, so oversized slots are refused
    // before ComputeRecordLayout adds them up.
    if (!IsValidSlot(field.Type, field.Size) || (recordSize += field.Size) > kMaxRecordSize)
      throw Exception(damaged, ekDamagedFile);
    fields.push_back(std::move(field));
  }
  const TRecordLayout layout = ComputeRecordLayout(header, fields);
  // The file must be long enough for the records the header claims; a longer file is accepted.
  if (layout.FileSize(header.recordCount) > fileSize) throw Exception(damaged, ekDamagedFile);
}

// Without fields only the header is encoded. The field count is written from the header, not taken
// from the list, so the caller keeps them equal.
std::vector<uint8_t> EncodeTableHeaders(const TableHeaderType& header, const std::vector<TFieldHeader>* fields) {
  const THeaderLayout& h = HeaderLayoutOf(header.version);
  const TFieldLayout& f = FieldLayoutOf(header.version);
  // The vector starts zeroed, so unused bytes and the ends of names are written as zeros.
  std::vector<uint8_t> bytes(h.size + (fields ? fields->size() * f.size : 0));
  StoreValue(&bytes[0], header.sequenceValue);
  PutShortString(&bytes[4], h.nameSize, header.sequenceName);
  StoreValue(&bytes[h.fieldCountAt], header.fieldCount);
  StoreValue(&bytes[h.recordCountAt], header.recordCount);
  StoreValue(&bytes[h.versionAt], header.version);
  bytes[h.flagsAt] = header.ShowAutoInc;
  bytes[h.flagsAt + 1] = header.blobCompressed;
  bytes[h.flagsAt + 2] = header.cipherUsed;
  // Repeats the low byte of the state after the flags; ReadTableHeaders takes the state from
  // stateAt alone.
  bytes[h.flagsAt + 3] = static_cast<uint8_t>(header.state & 0xFF);
  StoreValue(&bytes[h.stateAt], header.state);
  if (fields) {
    uint8_t* p = &bytes[h.size];
    for (const TFieldHeader& field : *fields) {
      PutShortString(p, f.nameSize, field.Name);
      p[f.typeAt] = field.Type;
      StoreValue(p + f.sizeAt, field.Size);
      p[f.requiredAt] = field.Required ? 1 : 0;
      p += f.size;
    }
  }
  return bytes;
}

// Gives 52 for the old header and 280 for the current one, so the state can be reached without
// decoding the header.
int64_t StateOffset(double version) { return HeaderLayoutOf(version).stateAt; }
