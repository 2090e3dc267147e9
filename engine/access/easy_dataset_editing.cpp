// TEasyDataset's editing: field writes, new records, the required and
// unique-key checks, storing, adding and deleting records through the data
// manager, direct insert and post, and the per-field BLOB cache.
#include <algorithm>
#include <cstring>

#include "engine/access/easy_blob_stream.h"
#include "engine/access/easy_dataset.h"
#include "engine/access/easy_session.h"
#include "engine/errors/etbl_exception.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/db/database_error.h"
#include "platform/db/stream.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

// ---------------------------------------------------------------- field writes

void TEasyDataset::SetFieldData(TField& field, const void* buffer) {
  // SourceBuffer picks the buffer for the current state, and ColumnOf then picks the branch: a
  // calculated field, the record ID (-1) or a table column. A null buffer means NULL for
  // calculated fields and table columns, and ID 0 for the record ID.
  TSessionLock lock(LockingSession());
  const TDataSetState state = State();
  if (state != dsEdit && state != dsInsert && state != dsSetKey && state != dsCalcFields && state != dsFilter &&
      state != dsNewValue && state != dsOpening)
    throw ETblException(1085, Name);
  TRecordBuffer record = SourceBuffer();
  if (!record) throw ETblException(1085, Name);
  const int fieldNo = ColumnOf(field);
  // A key holds the columns of the current index only.
  if (state == dsSetKey) {
    // A key is compared on index columns only, so a value for another column would have no effect
    // and is refused with error 1086. Without a current index the field number alone decides.
    bool indexed = field.FieldNo() > 0 && fieldNo != kCalculatedField;
    if (indexed && currentIndex >= 0) {
      const std::vector<int32_t>& columns = DMHandle->IndexHeaders()[static_cast<size_t>(currentIndex)].indexFields;
      indexed = std::find(columns.begin(), columns.end(), fieldNo) != columns.end();
    }
    if (!indexed) throw ETblException(1086, Name, {field.DisplayName()});
  }
  if (fieldNo == kCalculatedField) {
    // A calculated value lies behind the record info and the bookmark area: one byte that tells
    // whether there is a value, then the value. Clearing the field leaves the old bytes behind a
    // zero flag, so the flag must be read first.
    uint8_t* slot = record + FRecInfoSize + kBookmarkAreaSize + field.Offset();
    slot[0] = buffer != nullptr;
    if (buffer) std::memcpy(slot + 1, buffer, static_cast<size_t>(field.DataSize()));
  } else if (fieldNo == -1) {
    // Outside the set-key state the record ID changes only while AutoIncChangeEnabled is on.
    // Otherwise the write is dropped without an error and without a field-change event.
    if (state != dsSetKey && !AutoIncChangeEnabled) return;
    uint32_t id = 0;
    if (buffer) std::memcpy(&id, buffer, 4);
    DMHandle->Layout().SetRecordID(record, id);
  } else {
    const std::vector<TFieldHeader>& fields = DMHandle->Fields();
    if (fieldNo >= static_cast<int>(fields.size()))
      throw Exception("Error in TEasyDataSet.SetFieldData - FieldNo > fieldCount.");
    // Validation runs before the record is touched, so a value it refuses by throwing leaves the
    // old one in place.
    field.Validate(buffer);
    const TFieldHeader& header = fields[static_cast<size_t>(fieldNo)];
    const TRecordLayout& layout = DMHandle->Layout();
    // An empty string, day 0 and a date-time without date are NULL.
    bool null = buffer == nullptr;
    if (!null && header.Type == ftString) null = *static_cast<const char*>(buffer) == '\0';
    if (!null && header.Type == ftWideString) null = LoadValue<char16_t>(static_cast<const uint8_t*>(buffer)) == 0;
    if (!null && header.Type == ftDate) null = LoadValue<int32_t>(static_cast<const uint8_t*>(buffer)) == 0;
    // Date-times count milliseconds, so a value below kMSecsPerDay holds a time of day but no
    // date: 3600000, one hour, is stored as NULL.
    if (!null && header.Type == ftDateTime)
      null = LoadValue<double>(static_cast<const uint8_t*>(buffer)) < static_cast<double>(kMSecsPerDay);
    // BLOB columns get their flag here too, but their value goes through the BLOB cache and not
    // into the slot. A NULL leaves the slot's former bytes in place, so the flag alone tells that
    // the column is empty.
    layout.SetNull(record, fieldNo, null);
    uint8_t* slot = record + layout.fieldOffsets[static_cast<size_t>(fieldNo)];
    if (!null && !IsBlobType(header.Type)) {
      if (header.Type == ftString) {
        // Zeroing the whole slot removes the tail of a longer former text. At most Size - 1 bytes
        // are copied: a Size of 11 keeps 10 bytes and the last one stays zero.
        std::memset(slot, 0, static_cast<size_t>(header.Size));
        std::memcpy(slot, buffer, strnlen(static_cast<const char*>(buffer), static_cast<size_t>(header.Size - 1)));
      } else if (header.Type == ftWideString) {
        // The text up to its zero, cut to the column, and a 2-byte zero.
        std::memset(slot, 0, static_cast<size_t>(header.Size));
        const auto* text = static_cast<const char16_t*>(buffer);
        // The search for the zero stops after DataSize / 2 units, so a text that fills its buffer
        // is not read past the end. With a Size of 22 at most (22 - 2) / 2 = 10 units are kept.
        const size_t units = static_cast<size_t>(field.DataSize()) / 2;
        const char16_t* end = std::char_traits<char16_t>::find(text, units, u'\0');
        const std::u16string_view wide(text, end ? static_cast<size_t>(end - text) : units);
        std::memcpy(slot, wide.data(), 2 * WideCutLength(wide, static_cast<size_t>(header.Size - 2) / 2));
      } else {
        // The smaller of the two sizes limits the copy, so that it neither reads past the field's
        // value nor writes into the next column.
        std::memcpy(slot, buffer, std::min<size_t>(static_cast<size_t>(field.DataSize()), static_cast<size_t>(header.Size)));
      }
    }
  }
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue) DataEvent(deFieldChange, &field);
}

// ---------------------------------------------------------------- new records

// An empty image with every field NULL and the next record ID.
void TEasyDataset::InternalInitRecord(TRecordBuffer buffer) {
  const TRecordLayout& layout = DMHandle->Layout();
  // Only the record info is cleared. Bytes behind it, such as calculated values, stay as the
  // caller left them.
  std::memset(buffer, 0, static_cast<size_t>(FRecInfoSize));
  std::memset(buffer + layout.recNullOffset, 0xFF, static_cast<size_t>(layout.fieldFlagsSize));
  // The ID is a forecast: a sequence value of 41 gives 42, but the sequence is not advanced here,
  // so another insert may take 42 first. CheckKeys looks for that case through the record-ID
  // index.
  layout.SetRecordID(buffer, static_cast<uint32_t>(DMHandle->TableHeader().sequenceValue) + 1);
}

void TEasyDataset::InternalCancel() {
  // The cached BLOB values belong to the abandoned edit and must not be stored with a later
  // record. A direct insert also loses its own buffer and flag, after which posting works on
  // ActiveBuffer again.
  DropBlobCaches();
  insertMode = false;
  if (FDirectInsert) {
    FDirectInsert = false;
    FTemporaryRecordBuffer.clear();
  }
}

// ---------------------------------------------------------------- checks

void TEasyDataset::CheckRequiredTableFields(const uint8_t* buffer) {
  // The NULL flags are tested, not the values. A BLOB column therefore relies on CloseBlob having
  // set its flag, since ApplyBlobNullFlags runs only later, in StoreRecord.
  const std::vector<TFieldHeader>& fields = DMHandle->Fields();
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].Required && DMHandle->Layout().IsNull(buffer, static_cast<int>(i)))
      throw Exception("Field '" + fields[i].Name + "' must have a value");
}

// Every index that must stay unique (with uniqueOnly, only those declared
// unique) is searched for the buffer's key. A match with another record
// refuses the row; a match in the record-ID index while inserting means the
// ID was taken meanwhile, and the row gets the next one.
void TEasyDataset::CheckKeys(uint8_t* buffer, const char* operation, bool uniqueOnly) {
  const std::vector<IndexHeaderType> headers = DMHandle->IndexHeaders();
  const TRecordLayout& layout = DMHandle->Layout();
  // InternalAddRecord announces its insert through insertMode, as the dataset need not be in
  // dsInsert then.
  const bool inserting = insertMode || State() == dsInsert || FDirectInsert;
  std::vector<uint8_t> image(static_cast<size_t>(layout.recInfoBufferSize));
  // Each call overwrites the one shared image, so the returned pointer is good only until the next
  // read.
  auto read = [&](int64_t recNo) {
    DMHandle->ReadRecord(recNo, image.data());
    return image.data();
  };
  for (size_t k = 0; k < headers.size(); ++k) {
    const uint8_t options = headers[k].indexOptions;
    // InternalPost passes false for uniqueOnly and so has primary indexes searched as well;
    // InternalAddRecord passes true and leaves out those without ixUnique.
    if (!(options & ixUnique) && (uniqueOnly || !(options & ixPrimary))) continue;
    // An edit keeps its record's ID, and an ID above the sequence was never
    // handed out: the record-ID index need not be searched then.
    const bool idIndex = headers[k].indexFields.size() == 1 && headers[k].indexFields[0] == -1;
    const uint32_t sequence = static_cast<uint32_t>(DMHandle->TableHeader().sequenceValue);
    // With a sequence of 41 a new row numbered 42 skips the search. Once another insert has raised
    // the sequence to 42, 42 is no longer above it and the index is searched. For an edit the
    // search runs only when AutoIncChangeEnabled lets the ID change.
    if (idIndex && (inserting ? layout.RecordID(buffer) > sequence : !AutoIncChangeEnabled)) continue;
    // The range is half-open: when first equals end no record has the key and the loop does not
    // run.
    const auto [first, end] = DMHandle->FindKeyRange(static_cast<int>(k), buffer);
    const TIndexOrder& order = DMHandle->IndexOrder(static_cast<int>(k));
    for (int64_t at = first; at < end; ++at) {
      if (idIndex && inserting) {
        // If ID 42 is taken and the sequence stands at 42, the row becomes 43. The caller's own
        // buffer is changed.
        layout.SetRecordID(buffer, sequence + 1);
        break;
      }
      // An edit that leaves the key unchanged finds its own stored record; the equal record ID
      // lets that match pass.
      if (layout.RecordID(read(order[static_cast<size_t>(at)])) != layout.RecordID(buffer))
        DatabaseError(std::string("TEasyDataSet.") + operation + " - key violation.\r\nTable name = \"" +
                      FTableName + "\".\r\nUnique index name = \"" + headers[k].indexName + "\".");
    }
  }
}

// ---------------------------------------------------------------- storing

void TEasyDataset::InternalPost() {
  // The ordinary post and DirectPost share this path. FDirectInsert selects the separate buffer
  // and skips the inherited step.
  TSessionLock lock(LockingSession());
  if (!FDirectInsert) TDataSet::InternalPost();
  if (!GetCanModify() || (DMHandle && DMHandle->ReadOnly()))
    throw Exception("Error in TEasyDataSet.InternalPost - table is read only.");
  if (!isTableOpened) throw Exception("Error in TEasyDataSet.InternalPost - table is not open.");
  const bool inserting = State() == dsInsert || FDirectInsert;
  if (!inserting && State() != dsEdit) throw Exception("Error in TEasyDataSet.InternalPost - invalid state.");
  TRecordBuffer buffer = FDirectInsert ? FTemporaryRecordBuffer.data() : ActiveBuffer();
  if (!buffer) throw Exception("Error in TEasyDataSet.InternalPost - 0 pointer to buffer.");
  CheckFreshness();
  // One place before the first record and one after the last are allowed: with 5 visible records
  // the position stays within -1 to 5.
  tablePosition = std::clamp<int64_t>(tablePosition, -1, VisibleCount());
  CheckRequiredTableFields(buffer);
  // This must come before StoreRecord, which takes the record ID from the buffer after CheckKeys
  // may have replaced it.
  CheckKeys(buffer, "InternalPost", false);
  StoreRecord(buffer, inserting);
}

void TEasyDataset::InternalAddRecord(TRecordBuffer buffer, bool append) {
  TSessionLock lock(LockingSession());
  if (!buffer) throw Exception("Error in TEasyDataSet.InternalAddRecord - 0 pointer to Buffer.");
  if (!GetCanModify() || DMHandle->ReadOnly())
    throw Exception("Error in TEasyDataSet.InternalAddRecord - table is read only.");
  CheckRequiredTableFields(buffer);
  // Without this flag CheckKeys would treat the row as an edit unless the state is dsInsert. It is
  // cleared on both ways out: by StoreRecord on success, by the handler below on failure.
  insertMode = true;
  try {
    CheckKeys(buffer, "InternalAddRecord", true);
    StoreRecord(buffer, true);
  } catch (...) {
    insertMode = false;
    throw;
  }
}

// StoreRecord finds the record again by this ID, which still names the stored record after the ID
// in the buffer has been edited.
void TEasyDataset::InternalEdit() { FEditedRecordID = RecordIDOf(ActiveBuffer()); }

// Adds or rewrites the record with flushing held back, writes its cached
// BLOB values, and follows it in the visible list. The record ID is kept
// for GetRecord to come back to.
void TEasyDataset::StoreRecord(uint8_t* buffer, bool inserting) {
  // Each way out calls EnableFlushes, with false after an exception and true after success. An
  // early return added in between would leave flushing disabled.
  DMHandle->DisableFlushes();
  try {
    const uint32_t id = RecordIDOf(buffer);
    FCurrentRecordID = static_cast<int32_t>(id);
    // The NULL flags are part of the record image, so they must be set before the image is added
    // or rewritten.
    ApplyBlobNullFlags(buffer);
    int64_t position;
    if (inserting) {
      // The record must exist before BLOB values can be written to it. It is the last physical
      // one: with 10 records after the add, its number is 9.
      position = DMHandle->aaAddRecord(buffer, currentIndex);
      WriteBlobCaches(DMHandle->RecordCount() - 1);
    } else {
      // The cursor may have moved since InternalEdit. If the record is not found in the view, the
      // exception comes before anything is written to the table.
      SetPositionToID(FEditedRecordID, true);
      if (tablePosition < 0 || tablePosition >= VisibleCount())
        throw Exception("Error in TEasyDataSet.aaWriteBLOBValue - error while detecting physical position, tPos = " +
                        std::to_string(tablePosition));
      const int64_t recNo = PhysRecNoAt(tablePosition);
      WriteBlobCaches(recNo);
      position = DMHandle->aaUpdateRecord(buffer, currentIndex, recNo);
    }
    DropBlobCaches();
    // The list is rebuilt before the position is looked up, because new values can move the
    // record, bring it into the view or take it out.
    CreateVisibleRecordsList();
    // A narrowed view may leave the record out: the position then stays.
    if (ViewNarrowed()) position = GetTablePositionByID(id);
    if (position >= 0) {
      tablePosition = position;
      FPositionID = id;
    }
  } catch (...) {
    DMHandle->EnableFlushes(false);
    throw;
  }
  DMHandle->EnableFlushes(true);
  insertMode = false;
}

void TEasyDataset::InternalDelete() {
  TSessionLock lock(LockingSession());
  if (!GetCanModify() || DMHandle->ReadOnly())
    throw Exception("Error in TEasyDataSet.InternalDelete - table is read only.");
  if (!isTableOpened) throw Exception("Error in TEasyDataSet.InternalDelete - table is not open.");
  CheckFreshness();
  if (VisibleCount() == 0) throw Exception("Error in TEasyDataSet.InternalDelete - no records in table.");
  // A position outside the records is pulled to the nearest one: with 5 records, -1 deletes the
  // first and 5 the last. The empty view must be ruled out earlier, since clamp needs a lower
  // bound not above the upper.
  const int64_t position = std::clamp<int64_t>(tablePosition, 0, VisibleCount() - 1);
  DMHandle->aaDeleteRecord(currentIndex, PhysRecNoAt(position));
  CreateVisibleRecordsList();
  // The next record now stands where the deleted one stood.
  tablePosition = position;
}

void TEasyDataset::DirectInsert() {
  TSessionLock lock(LockingSession());
  CheckActive();
  // The buffer is zeroed over its whole size because InternalInitRecord clears no more than the
  // record info and sets the flags and the ID.
  FTemporaryRecordBuffer.assign(static_cast<size_t>(FRecordSize), 0);
  InternalInitRecord(FTemporaryRecordBuffer.data());
  insertMode = true;
  FDirectInsert = true;
  SetState(dsInsert);
}

void TEasyDataset::DirectPost() {
  TSessionLock lock(LockingSession());
  // If this throws, the buffer, the flag and the insert state stay, so the caller can correct the
  // record and post again, or cancel.
  InternalPost();
  FDirectInsert = false;
  FTemporaryRecordBuffer.clear();
  SetState(dsBrowse);
}

// ---------------------------------------------------------------- BLOB cache

std::unique_ptr<TStream> TEasyDataset::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  if (mode != bmRead && FReadOnly) throw Exception("Error in TEasyDataset.CreateBlobStream - Dataset is read only!");
  return std::make_unique<TEasyBlobStream>(field, mode);
}

// The cached whole value of a BLOB field for the current record: kept while
// editing, loaded from the table when reading a stored record.
TMemoryStream& TEasyDataset::InternalCreateBlobStream(TField& field, TBlobStreamMode mode) {
  return InternalCreateBlobStream(ColumnOf(field), mode);
}

TMemoryStream& TEasyDataset::InternalCreateBlobStream(int fieldNo, TBlobStreamMode mode) {
  TSessionLock lock(LockingSession());
  if (!isTableOpened) throw Exception("Error in TEasyDataSet.InternalCreateBLOBStream - table is not opened.");
  // editing decides whether an existing cache is kept, stored whether the table has a value to
  // load. In dsEdit both are true, during an insert only editing is, and in dsBrowse only stored
  // is.
  const bool editing = State() == dsEdit || State() == dsInsert || FDirectInsert;
  const bool stored = !FDirectInsert && State() != dsInsert;
  if (stored) {
    // The caches belong to one position. When the record stands at another one than FBlobPosition,
    // they hold a different record's values and are dropped.
    SetPositionToID(RecordIDOf(SourceBuffer()), false);
    if (tablePosition != FBlobPosition) DropBlobCaches();
    FBlobPosition = tablePosition;
  }
  // A column number without an entry, such as -1 for the record ID, throws std::out_of_range.
  TBlobCache& cache = blobFields.at(static_cast<size_t>(fieldNo));
  const bool writing = mode != bmRead;
  bool load = !writing && stored && tablePosition >= 0 && tablePosition < VisibleCount();
  // While editing, the cache may hold a value not yet stored, so it is reused and not loaded over.
  // Otherwise a new stream replaces it and a read takes the value from the table again.
  if (cache.Stream && !editing) cache.Stream = std::make_unique<TMemoryStream>();
  else if (cache.Stream) load = false;
  if (!cache.Stream) cache.Stream = std::make_unique<TMemoryStream>();
  if (writing) cache.Stream->Clear();
  if (load) cache.Stream->WriteAll(DMHandle->aaReadBLOBValue(fieldNo, PhysRecNoAt(tablePosition)));
  cache.Mode = mode;
  cache.Stream->Seek(0, soFromBeginning);
  // The reference is good only until this column's stream is replaced or dropped.
  return *cache.Stream;
}

// Brings the column's NULL flag in line with its cached value, where an empty stream means NULL.
// Without it the required-field check would judge the BLOB by its former flag.
void TEasyDataset::CloseBlob(TField& field) {
  TRecordBuffer record = SourceBuffer();
  const int fieldNo = ColumnOf(field);
  if (!record || fieldNo < 0 || static_cast<size_t>(fieldNo) >= blobFields.size()) return;
  const TBlobCache& cache = blobFields[static_cast<size_t>(fieldNo)];
  if (cache.Stream) DMHandle->Layout().SetNull(record, fieldNo, cache.Stream->Data().empty());
}

// Does for the whole record what CloseBlob does for one column. Columns without a cached stream
// keep the flag already in the buffer.
void TEasyDataset::ApplyBlobNullFlags(uint8_t* buffer) {
  for (size_t i = 0; i < blobFields.size(); ++i)
    if (blobFields[i].Stream)
      DMHandle->Layout().SetNull(buffer, static_cast<int>(i), blobFields[i].Stream->Data().empty());
}

// Writes each cached value, even one that was opened only for reading; a column without a cache is
// not touched.
void TEasyDataset::WriteBlobCaches(int64_t recNo) {
  for (size_t i = 0; i < blobFields.size(); ++i)
    if (blobFields[i].Stream) DMHandle->aaWriteBLOBValue(blobFields[i].Stream->Data(), static_cast<int>(i), recNo);
}
