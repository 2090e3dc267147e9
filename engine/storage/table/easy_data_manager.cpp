// TEasyDataManager: creating, opening and closing a table, reading records
// through the cache, changing them through the delayed-write log, and the
// whole-table file operations, and the table's indexes.
//
// Writing order: the log's record images first, then the file's length, then
// the header. A process that dies in between leaves a header that still
// describes the records it counted, and opening cuts away anything beyond.
// A flush after which that would not hold, one that moves the last record
// into a deleted one's slot or writes a new BLOB index image over the old,
// goes through the table's journal file first (TFileWriteBatch), and so does
// a rewrite of the index file that changes its definitions.
// A flush hands the bytes to the system, which keeps them when the process
// dies; the files are synced to the medium when the table closes, so that a
// flush after every post stays cheap.
#include "engine/storage/table/easy_data_manager.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/storage/files/abstract_file.h"
#include "engine/storage/codec/checksums.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/index/table_indexes.h"
#include "engine/storage/record/write_batch.h"
#include "engine/storage/codec/page_cipher.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace {

// The journal of a flush under way; it exists only while one is written
// out, or after its writer died.
const char* const kJournalExt = ".jnl";
const char* const kTableFileExts[] = {".dat", ".idx", ".bif", ".bdf", kJournalExt};
// Deleting goes from the BLOB data to the record file.
const char* const kDeleteOrder[] = {kJournalExt, ".bdf", ".bif", ".idx", ".dat"};

constexpr int kCacheLargePages = 50;
constexpr int kCacheSmallPages = 25;
constexpr int kChecksumTextCapacity = 12;
constexpr int64_t kScanChunkBytes = 1 << 20;  // read at a time by a pass over the table
constexpr int64_t kReadAheadBytes = 64 << 10;  // read at a time by a walk in record order

const char* BoolText(bool value) { return value ? "True" : "False"; }

}  // namespace

TEasyDataManager::TEasyDataManager(std::string tableName, TEasyDatabaseManager& database)
    : FDatabase(database), FTableName(std::move(tableName)) {}

TEasyDataManager::~TEasyDataManager() {
  try {
    CloseTable();
  } catch (const std::exception&) {
    CloseFiles();
  }
}

void TEasyDataManager::SetPassword(const std::string& password) {
  TGuard guard(*this);
  FPassword = password;
  FCipher = password.empty() ? nullptr : std::make_unique<TRijndaelCipher>(password);
}

void TEasyDataManager::SetBlobBlockSize(int32_t blockSize) {
  if (blockSize <= 0)
    throw Exception("Error in TEasyDataManager.SetBlobBlockSize - invalid BLOB block size " + std::to_string(blockSize));
  FBlobBlockSize = blockSize;
}

int TEasyDataManager::BlobFieldCount() const {
  return static_cast<int>(std::count_if(FFieldHeaderList.begin(), FFieldHeaderList.end(),
                                        [](const TFieldHeader& f) { return IsBlobType(f.Type); }));
}

// ---------------------------------------------------------------- files

void TEasyDataManager::OpenFiles(bool create) {
  auto open = [&](const char* ext, bool readOnly, bool createIt) {
    TAbstractFile* file = FDatabase.OpenFile(FileNameOf(ext), FFileStoreMode, readOnly, false, createIt);
    if (!file)
      throw Exception("TEasyDataManager.OpenFiles - can not open file \"" + FileNameOf(ext) +
                      "\", bCreated = " + BoolText(createIt) + ", ReadOnly = " + BoolText(readOnly));
    return file;
  };
  try {
    if (create) {
      FReadOnly = false;
      FDataFile = open(".dat", false, true);
      FIndexFile = open(".idx", false, true);
      FBlobIndexFile = open(".bif", false, true);
      FBlobDataFile = open(".bdf", false, true);
      return;
    }
    FReadOnly = FDatabase.ReadOnly();
    FDataFile = open(".dat", FReadOnly, false);
    FReadOnly = FReadOnly || FDataFile->ReadOnly();
    const bool indexExists = FDatabase.aaFileExists(FileNameOf(".idx"), FFileStoreMode);
    if (indexExists) FIndexFile = open(".idx", FReadOnly, false);
    // An index file that cannot be written (or is gone) is made anew: the
    // index orders are rebuilt from the records.
    if (!FReadOnly && (!FIndexFile || FIndexFile->ReadOnly())) {
      FDatabase.CloseFile(FIndexFile);
      FIndexFile = open(".idx", false, true);
    }
    if (FDatabase.aaFileExists(FileNameOf(".bif"), FFileStoreMode)) FBlobIndexFile = open(".bif", FReadOnly, false);
    if (FDatabase.aaFileExists(FileNameOf(".bdf"), FFileStoreMode)) FBlobDataFile = open(".bdf", FReadOnly, false);
  } catch (...) {
    CloseFiles();
    throw;
  }
}

void TEasyDataManager::CloseFiles() {
  FBlobStore.reset();
  for (TOverlaid& overlaid : FOverlaid) *overlaid.Member = overlaid.File;
  FOverlaid.clear();
  for (TAbstractFile** file : {&FBlobDataFile, &FBlobIndexFile, &FIndexFile, &FDataFile}) {
    FDatabase.CloseFile(*file);
    *file = nullptr;
  }
  FIndexes.reset();
  FBufferLog.reset();
  FAllRecBuffer.reset();
  FReadAhead.clear();
  FReadAheadCount = 0;
  FLastLoaded = -1;
}

// ---------------------------------------------------------------- create, open, close

void TEasyDataManager::CreateTable(const std::vector<TFieldDef>& fieldDefs, const std::vector<TIndexDef>& indexDefs,
                                   bool autoIndexes) {
  TGuard guard(*this);
  CloseTable();
  for (const TFieldDef& def : fieldDefs) ValidateFieldName(def.Name);
  if (FEncrypted && FPassword.empty())
    throw Exception("TEasyDataManager.CreateTable - an enciphered table needs a password.");

  TableHeaderType header;
  header.cipherUsed = FEncrypted ? 1 : 0;
  header.blobCompressed = static_cast<uint8_t>(FBlobCompression);
  std::vector<TFieldHeader> fields;
  bool autoIncFound = false;
  for (const TFieldDef& def : fieldDefs) {
    if (def.Name.empty()) throw Exception("TEasyDataManager.CreateTable - field name is empty.");
    if (def.DataType == ftAutoInc) {
      if (autoIncFound) throw Exception("TEasyDataManager.CreateTable - a table can have only one autoinc field.");
      autoIncFound = true;
      header.sequenceName = def.Name;
      header.ShowAutoInc = kShowAutoInc;
      continue;
    }
    fields.push_back({def.Name, def.DataType, SlotSizeOf(def.DataType, def.Size), def.Required});
  }
  if (!autoIncFound) {
    // The hidden sequence must not take the name of a column.
    auto taken = [&](const std::string& name) {
      return std::any_of(fields.begin(), fields.end(), [&](const TFieldHeader& f) { return AnsiSameText(f.Name, name); });
    };
    for (int n = 1; taken(header.sequenceName); ++n) header.sequenceName = "id" + std::to_string(n);
  }
  header.fieldCount = static_cast<int32_t>(fields.size());
  const std::vector<IndexHeaderType> indexes = DeclareTableIndexes(header, fields, indexDefs, autoIndexes);

  FFileStoreMode = DetectFileStoreMode();
  OpenFiles(true);
  try {
    // A journal left by an earlier table of that name is not this one's.
    if (FDatabase.aaFileExists(FileNameOf(kJournalExt), FFileStoreMode))
      FDatabase.aaDeleteFile(FileNameOf(kJournalExt), FFileStoreMode);
    const std::vector<uint8_t> bytes = EncodeTableHeaders(header, &fields);
    FDataFile->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    FDataFile->FlushBuffers();
    TFileWriteBatch indexBatch({FIndexFile});
    WriteIndexFile(indexBatch, *FIndexFile, header, indexes, {});
    indexBatch.Apply();
    const auto blobFields = std::count_if(fields.begin(), fields.end(), [](const auto& f) { return IsBlobType(f.Type); });
    if (blobFields > 0)
      TaaBlobStore::WriteEmptyIndex(*FBlobIndexFile, static_cast<int32_t>(blobFields), header.version, FBlobBlockSize);
  } catch (...) {
    CloseFiles();
    throw;
  }
  const bool hasBlobs =
      std::any_of(fields.begin(), fields.end(), [](const TFieldHeader& f) { return IsBlobType(f.Type); });
  // Temporary files last only while open: a temporary table stays open.
  if (FFileStoreMode == fsmTemporary) {
    if (!hasBlobs) {
      for (TAbstractFile** file : {&FBlobDataFile, &FBlobIndexFile}) {
        FDatabase.CloseFile(*file);
        *file = nullptr;
      }
    }
    LoadTable(false);
    return;
  }
  CloseFiles();
  if (!hasBlobs) {
    FDatabase.aaDeleteFile(FileNameOf(".bdf"), FFileStoreMode);
    FDatabase.aaDeleteFile(FileNameOf(".bif"), FFileStoreMode);
  }
  FTableHeader = header;
  FFieldHeaderList = std::move(fields);
  FLayout = ComputeRecordLayout(FTableHeader, FFieldHeaderList);
}

TOpenTableResult TEasyDataManager::OpenTable(bool fastOpen) {
  TGuard guard(*this);
  if (Active()) return otOk;
  FFileStoreMode = DetectFileStoreMode();
  if (!FDatabase.aaFileExists(FileNameOf(".dat"), FFileStoreMode)) return otFilesMissing;
  try {
    OpenFiles(false);
  } catch (const std::exception&) {
    return otCannotOpenFiles;
  }
  return LoadTable(fastOpen);
}

TOpenTableResult TEasyDataManager::LoadTable(bool fastOpen) {
  FWritten = false;
  FRecordsMoved = false;
  try {
    ReplayJournal();
    LoadTableHeaders();
    if (!FReadOnly && FDataFile->GetSize() > FLayout.FileSize(FTableHeader.recordCount)) {
      FDataFile->SetSize(FLayout.FileSize(FTableHeader.recordCount));
      FWritten = true;
    }
    if (IsTableEncrypted() && !TryToOpenEncryptedTable()) {
      CloseFiles();
      return FPassword.empty() ? otNoPassword : otWrongPassword;
    }
  } catch (...) {
    CloseFiles();
    throw;
  }
  FBufferLog = std::make_unique<TaaBufferLogArray>(*FDataFile, FLayout.tableHeaderSize, FLayout.recInfoBufferSize,
                                                   FDatabase.Environment());
  if (const TOpenTableResult blobs = LoadBlobStore(); blobs != otOk) return blobs;
  PlanRecordCache(fastOpen);
  LoadIndexesFromDisk();
  return otOk;
}

// A table larger than the large pages gets single-record pages rather than
// pages grown to hold it all: a browse then keeps only the records it shows,
// a walk in record order still reads the file in chunks (ReadAhead), and a
// large page is never reloaded for each comparison while indexing.
void TEasyDataManager::PlanRecordCache(bool fastOpen) {
  const int64_t records = FTableHeader.recordCount;
  const int64_t capacity = std::max<int64_t>(FPageRecordCount == -1 ? 1000 : FPageRecordCount / 3 + 1, 1);
  const uint64_t tableBytes = static_cast<uint64_t>(records) * FLayout.recInfoBufferSize;
  FRecordCacheLarge =
      !fastOpen && tableBytes < FDatabase.Environment().AvailableMemory() / 3 && records <= kCacheLargePages * capacity;
  if (FRecordCacheLarge) {
    FAllRecBuffer = std::make_unique<TaaRecordsArray>(kCacheLargePages, static_cast<int32_t>(capacity),
                                                      FLayout.recInfoBufferSize, FDatabase.Environment());
  } else {
    FAllRecBuffer =
        std::make_unique<TaaRecordsArray>(kCacheSmallPages, 1, FLayout.recInfoBufferSize, FDatabase.Environment());
  }
}

void TEasyDataManager::CloseTable() {
  TGuard guard(*this);
  if (!Active()) return;
  if (FBlobStore && FBlobStore->RecordCount() != FTableHeader.recordCount) {
    CloseFiles();
    throw Exception("TEasyDataManager.CloseTable - tableHeader.RecordCount <> blobFileHeader.RecordCount");
  }
  try {
    FlushBuffers();
    if (FBlobStore && !FReadOnly) {
      TFileWriteBatch batch = NewBatch();
      CommitWithBlobHeaders(batch, true);
    }
    FlushIndexesToDisk();
    // A table that was only read has nothing to sync.
    if (!FReadOnly && FWritten)
      for (TAbstractFile* file : {FDataFile, FIndexFile, FBlobIndexFile, FBlobDataFile})
        if (file) file->FlushBuffers();
  } catch (const std::exception&) {
    CloseFiles();
    throw Exception("TEasyDataManager.CloseTable - Cannot flush changes. Probably the table is opened by other application.");
  }
  CloseFiles();
}

void TEasyDataManager::LoadTableHeaders() {
  TGuard guard(*this);
  ReadTableHeaders(*FDataFile, FTableName, FTableHeader, FFieldHeaderList);
  FLayout = ComputeRecordLayout(FTableHeader, FFieldHeaderList);
  FFieldsChanged = false;
}

void TEasyDataManager::SaveTableHeaders() {
  TGuard guard(*this);
  const std::vector<uint8_t> bytes = EncodeTableHeaders(FTableHeader, FFieldsChanged ? &FFieldHeaderList : nullptr);
  FDataFile->SetPosition(0);
  FDataFile->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  FFieldsChanged = false;
}

// ---------------------------------------------------------------- records

void TEasyDataManager::CheckWritable(const char* operation) const {
  if (!Active()) throw Exception(std::string("TEasyDataManager.") + operation + " - table is not open.");
  if (FReadOnly) throw Exception(std::string("TEasyDataManager.") + operation + " - table is read-only.", ekReadOnly);
}

void TEasyDataManager::CheckRecNo(int64_t recNo, const char* operation) const {
  if (!Active()) throw Exception(std::string("TEasyDataManager.") + operation + " - table is not open.");
  if (recNo < 0 || recNo >= FTableHeader.recordCount)
    throw Exception(std::string("TEasyDataManager.") + operation +
                    " - invalid record Number, recPos = " + std::to_string(recNo));
}

// Stored images come from the log when it holds them, else from the file;
// enciphered ones are deciphered on the way into the cache.
void TEasyDataManager::LoadPage(int64_t firstRecNo, int64_t count, uint8_t* dest) {
  const int64_t length = FLayout.recInfoBufferSize;
  if (const uint8_t* ahead = count == 1 ? ReadAhead(firstRecNo) : nullptr) {
    std::memcpy(dest, ahead, static_cast<size_t>(length));
  } else {
    ReadStored(firstRecNo, count, dest);
  }
  FLastLoaded = firstRecNo + count - 1;
  for (int64_t i = 0; i < count; ++i) {
    uint8_t* record = dest + i * length;
    if (const uint8_t* logged = FBufferLog->FindRecord(firstRecNo + i)) std::memcpy(record, logged, length);
    if (IsTableEncrypted()) ChangeBufferEncryption(record, 0);
  }
}

void TEasyDataManager::ReadStored(int64_t firstRecNo, int64_t count, uint8_t* dest) {
  const int64_t length = FLayout.recInfoBufferSize;
  const int64_t inFile =
      std::clamp<int64_t>((FDataFile->GetSize() - FLayout.RecordOffset(firstRecNo)) / length, 0, count);
  FDataFile->SetPosition(FLayout.RecordOffset(firstRecNo));
  FDataFile->ReadBuffer(dest, inFile * length);
  std::memset(dest + inFile * length, 0, static_cast<size_t>((count - inFile) * length));
}

// The file is read ahead only for a walk forward, so that looking records
// up at random (an index search) reads no more than each record. A walk may
// skip records (the rows a filter left) as long as a run read ahead still
// serves several of them: it skips at most a quarter of a run at a time.
const uint8_t* TEasyDataManager::ReadAhead(int64_t recNo) {
  const int64_t length = FLayout.recInfoBufferSize;
  if (recNo < FReadAheadFirst || recNo >= FReadAheadFirst + FReadAheadCount) {
    const int64_t run = std::max<int64_t>(1, kReadAheadBytes / length);
    if (recNo <= FLastLoaded || recNo - FLastLoaded > std::max<int64_t>(1, run / 4)) return nullptr;
    const int64_t count = std::min(run, FTableHeader.recordCount - recNo);
    FReadAhead.resize(static_cast<size_t>(count * length));
    FReadAheadCount = 0;
    ReadStored(recNo, count, FReadAhead.data());
    FReadAheadFirst = recNo;
    FReadAheadCount = count;
  }
  return FReadAhead.data() + (recNo - FReadAheadFirst) * length;
}

const uint8_t* TEasyDataManager::CachedRecord(int64_t recNo) {
  return FAllRecBuffer->GetRecord(recNo, FTableHeader.recordCount,
                                  [this](int64_t first, int64_t count, uint8_t* dest) { LoadPage(first, count, dest); });
}

void TEasyDataManager::ScanRecords(const TRecordVisitor& visit) {
  TGuard guard(*this);
  const int64_t length = FLayout.recInfoBufferSize;
  const int64_t records = FTableHeader.recordCount;
  const int64_t chunk = std::min(records, std::max<int64_t>(1, kScanChunkBytes / length));
  // Cached records are copied too, so that every image stays put while its
  // visit reads other records.
  std::vector<uint8_t> buffer(static_cast<size_t>(chunk * length));
  for (int64_t first = 0; first < records; first += chunk) {
    const int64_t count = std::min(chunk, records - first);
    for (int64_t i = 0; i < count;) {
      uint8_t* dest = buffer.data() + i * length;
      if (const uint8_t* cached = FAllRecBuffer->FindRecord(first + i)) {
        std::memcpy(dest, cached, static_cast<size_t>(length));
        ++i;
        continue;
      }
      int64_t run = 1;
      while (i + run < count && !FAllRecBuffer->FindRecord(first + i + run)) ++run;
      LoadPage(first + i, run, dest);
      i += run;
    }
    for (int64_t i = 0; i < count; ++i) visit(first + i, buffer.data() + i * length);
  }
}

void TEasyDataManager::ReadRecord(int64_t recNo, uint8_t* buffer) {
  TGuard guard(*this);
  CheckRecNo(recNo, "ReadRecord");
  std::memcpy(buffer, CachedRecord(recNo), FLayout.recInfoBufferSize);
}

void TEasyDataManager::PutRecord(int64_t recNo, const uint8_t* image) {
  std::vector<uint8_t> stored(image, image + FLayout.recInfoBufferSize);
  // The checksum text belongs to enciphered tables only.
  std::fill(stored.begin() + FLayout.recCrcOffset, stored.end(), 0);
  if (IsTableEncrypted()) {
    std::vector<uint8_t> plain = stored;
    ChangeBufferEncryption(stored.data(), 1);
    std::copy(stored.begin() + FLayout.recCrcOffset, stored.end(), plain.begin() + FLayout.recCrcOffset);
    FAllRecBuffer->StoreRecord(recNo, plain.data());
  } else {
    FAllRecBuffer->StoreRecord(recNo, stored.data());
  }
  FBufferLog->LogRecord(recNo, stored.data());
}

void TEasyDataManager::NoteRecordID(const uint8_t* recordBuffer) {
  const int32_t id = static_cast<int32_t>(FLayout.RecordID(recordBuffer));
  if (id > FTableHeader.sequenceValue) FTableHeader.sequenceValue = id;
}

int64_t TEasyDataManager::aaAddRecord(const uint8_t* recordBuffer, int currentIndex) {
  TGuard guard(*this);
  CheckWritable("aaAddRecord");
  NoteRecordID(recordBuffer);
  ++FTableHeader.state;
  if (FBlobStore) FBlobStore->aaAddBLOBRecord(FTableHeader.recordCount);
  const int64_t recNo = FTableHeader.recordCount++;
  // A table that outgrows the large pages gets the small ones, as opening it
  // would. The cache only drops copies: the log and the file keep the
  // records.
  if (FRecordCacheLarge && FTableHeader.recordCount > FAllRecBuffer->Capacity()) PlanRecordCache(false);
  PutRecord(recNo, recordBuffer);
  const int64_t position = FIndexes->RecordAdded(recNo, recordBuffer, currentIndex);
  CheckBuffersOverflow();
  return position;
}

int64_t TEasyDataManager::aaUpdateRecord(const uint8_t* recordBuffer, int currentIndex, int64_t recNo) {
  TGuard guard(*this);
  CheckWritable("aaUpdateRecord");
  CheckRecNo(recNo, "aaUpdateRecord");
  NoteRecordID(recordBuffer);
  ++FTableHeader.state;
  const int64_t position = FIndexes->RecordUpdated(recNo, recordBuffer, currentIndex);
  PutRecord(recNo, recordBuffer);
  CheckBuffersOverflow();
  return position;
}

int64_t TEasyDataManager::aaDeleteRecord(int currentIndex, int64_t recNo) {
  TGuard guard(*this);
  CheckWritable("aaDeleteRecord");
  CheckRecNo(recNo, "aaDeleteRecord");
  ++FTableHeader.state;
  const int64_t position = FIndexes->RecordDeleted(recNo, currentIndex);
  const int64_t last = FTableHeader.recordCount - 1;
  if (recNo < last) {
    // The last record moves into the gap.
    const uint8_t* image = CachedRecord(last);
    const std::vector<uint8_t> moved(image, image + FLayout.recInfoBufferSize);
    PutRecord(recNo, moved.data());
  }
  if (FBlobStore) FBlobStore->aaDeleteBLOBRecord(recNo);
  --FTableHeader.recordCount;
  FRecordsMoved = true;
  FAllRecBuffer->Truncate(FTableHeader.recordCount);
  CheckBuffersOverflow();
  return position;
}

// ---------------------------------------------------------------- writing out

TFileWriteBatch TEasyDataManager::NewBatch() const {
  return TFileWriteBatch({FDataFile, FBlobIndexFile, FBlobDataFile, FIndexFile});
}

void TEasyDataManager::WriteChanges() {
  FWritten = true;
  if (FIndexes) FIndexes->BeforeRecordsWritten(*FIndexFile);
  TFileWriteBatch batch = NewBatch();
  FBufferLog->AddTo(FTableHeader.recordCount, batch);
  const std::vector<uint8_t> header = EncodeTableHeaders(FTableHeader, FFieldsChanged ? &FFieldHeaderList : nullptr);
  // A record moved into a deleted one's slot would be there twice, or lost,
  // if the process died between its image and the header.
  if (FRecordsMoved) batch.RequireJournal();
  CommitWithBlobHeaders(batch, false, [&] {
    batch.SetSize(*FDataFile, FLayout.FileSize(FTableHeader.recordCount));
    batch.Write(*FDataFile, 0, header.data(), static_cast<int64_t>(header.size()));
  });
  FBufferLog->Clear();
  FFieldsChanged = false;
  FRecordsMoved = false;
}

void TEasyDataManager::CommitWithBlobHeaders(TFileWriteBatch& batch, bool complete,
                                             const std::function<void()>& addAfterBlobHeaders) {
  std::optional<TaaBlobStore::TSavedState> saved;
  if (FBlobStore) {
    saved = FBlobStore->SavedState();
    FBlobStore->SaveBLOBHeadersToDisk(batch, complete);
  }
  if (addAfterBlobHeaders) addAfterBlobHeaders();
  try {
    Commit(batch);
  } catch (...) {
    if (saved) FBlobStore->RestoreSavedState(std::move(*saved));
    throw;
  }
}

void TEasyDataManager::Commit(const TFileWriteBatch& batch) {
  // Records read ahead may be among those the batch writes.
  FReadAheadCount = 0;
  // Files in memory and temporary files do not outlive the process.
  const bool lasting = FFileStoreMode != fsmInMemory && FFileStoreMode != fsmTemporary;
  if (!batch.JournalNeeded() || !lasting) {
    batch.Apply();
    return;
  }
  const std::string name = FileNameOf(kJournalExt);
  const std::vector<uint8_t> image = batch.Encode();
  TAbstractFile* journal = FDatabase.OpenFile(name, FFileStoreMode, false, false, true);
  if (!journal) throw Exception("TEasyDataManager.FlushBuffers - can not create file \"" + name + "\"");
  try {
    journal->WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
  } catch (...) {
    FDatabase.CloseFile(journal);
    FDatabase.aaDeleteFile(name, FFileStoreMode);
    throw;
  }
  FDatabase.CloseFile(journal);
  batch.Apply();
  // A journal left behind would be replayed over later changes.
  if (!FDatabase.aaDeleteFile(name, FFileStoreMode))
    throw Exception("TEasyDataManager.FlushBuffers - can not delete file \"" + name + "\"");
}

void TEasyDataManager::ReplayJournal() {
  const std::string name = FileNameOf(kJournalExt);
  if (!FDatabase.aaFileExists(name, FFileStoreMode)) return;
  std::vector<uint8_t> image;
  TAbstractFile* journal = FDatabase.OpenFile(name, FFileStoreMode, true, false, false);
  if (!journal) throw Exception("TEasyDataManager.OpenTable - can not open file \"" + name + "\"");
  try {
    // A journal cut short may read short; it is not sealed either way.
    image.resize(static_cast<size_t>(journal->GetSize()));
    journal->SetPosition(0);
    image.resize(static_cast<size_t>(std::max<int64_t>(0, journal->Read(image.data(), static_cast<int64_t>(image.size())))));
  } catch (...) {
    FDatabase.CloseFile(journal);
    throw;
  }
  FDatabase.CloseFile(journal);
  TFileWriteBatch batch = NewBatch();
  const bool sealed = batch.Decode(image.data(), image.size());
  if (FReadOnly) {
    // The files stay as they are; this reader sees them as the journal
    // would leave them.
    if (sealed) OverlayJournal(batch);
    return;
  }
  if (sealed) {
    batch.Apply();
    FWritten = true;
  }
  if (!FDatabase.aaDeleteFile(name, FFileStoreMode))
    throw Exception("TEasyDataManager.OpenTable - can not delete file \"" + name + "\"");
}

void TEasyDataManager::OverlayJournal(const TFileWriteBatch& batch) {
  TAbstractFile** members[] = {&FDataFile, &FBlobIndexFile, &FBlobDataFile, &FIndexFile};  // as NewBatch lists them
  for (size_t i = 0; i < std::size(members); ++i) {
    std::unique_ptr<TAbstractFile> view = batch.Overlay(i);
    if (!view) continue;
    FOverlaid.push_back({members[i], *members[i], std::move(view)});
    *members[i] = FOverlaid.back().View.get();
  }
}

void TEasyDataManager::FlushBuffers() {
  TGuard guard(*this);
  if (!Active() || FReadOnly) return;
  // The state in the file tells whether anything changed since the last
  // write.
  int32_t fileState = 0;
  FDataFile->SetPosition(StateOffset(FTableHeader.version));
  const bool stateRead = FDataFile->Read(&fileState, sizeof fileState) == sizeof fileState;
  if (stateRead && fileState == FTableHeader.state && !FFieldsChanged && FBufferLog->Empty()) return;
  WriteChanges();
}

void TEasyDataManager::CheckBuffersOverflow() {
  TGuard guard(*this);
  if (!Active() || FReadOnly || FFlushesDisabled > 0) return;
  if (FBufferLog->NeedsWriting()) WriteChanges();
}

void TEasyDataManager::DisableFlushes() {
  TGuard guard(*this);
  ++FFlushesDisabled;
}

void TEasyDataManager::EnableFlushes(bool check) {
  TGuard guard(*this);
  if (FFlushesDisabled > 0) --FFlushesDisabled;
  if (check) CheckBuffersOverflow();
}

// ---------------------------------------------------------------- whole table

void TEasyDataManager::EmptyTable() {
  TGuard guard(*this);
  CheckWritable("EmptyTable");
  FTableHeader.recordCount = 0;
  ++FTableHeader.state;
  FRecordsMoved = true;
  FBufferLog->Clear();
  FAllRecBuffer->Clear();
  FIndexes->Cleared();
  if (FBlobStore) FBlobStore->Empty();
  FlushBuffers();
}

void TEasyDataManager::DeleteTable() {
  TGuard guard(*this);
  CloseTable();
  FFileStoreMode = DetectFileStoreMode();
  for (const char* ext : kDeleteOrder) {
    const std::string name = FileNameOf(ext);
    if (FDatabase.aaFileExists(name, FFileStoreMode) && !FDatabase.aaDeleteFile(name, FFileStoreMode))
      throw Exception("Error in TEasyDataManager.DeleteTable - " + name + " file cannot be deleted.");
  }
}

void TEasyDataManager::RenameTable(const std::string& newName) {
  TGuard guard(*this);
  const bool wasActive = Active();
  CloseTable();
  FFileStoreMode = DetectFileStoreMode();
  for (const char* ext : kTableFileExts)
    if (FDatabase.aaFileExists(FileNameOf(ext), FFileStoreMode) && FDatabase.aaFileExists(newName + ext, FFileStoreMode))
      throw Exception("Error in TEasyDataManager.RenameTable - " + newName + ext + " file cannot be overwritten");
  for (const char* ext : kTableFileExts)
    if (FDatabase.aaFileExists(FileNameOf(ext), FFileStoreMode) &&
        !FDatabase.aaRenameFile(FileNameOf(ext), newName + ext, FFileStoreMode))
      throw Exception("Error in TEasyDataManager.RenameTable - " + FileNameOf(ext) + " file cannot be renamed.");
  FTableName = newName;
  if (wasActive) OpenTable();
}

void TEasyDataManager::CopyTable(const std::string& newName, const std::string& newDatabase) {
  TGuard guard(*this);
  if (Active()) {
    FlushIndexesToDisk();
  } else {
    FFileStoreMode = DetectFileStoreMode();
  }
  for (const char* ext : kTableFileExts) {
    const std::string name = FileNameOf(ext);
    if (FDatabase.aaFileExists(name, FFileStoreMode) &&
        !FDatabase.aaCopyFile(name, newName + ext, newDatabase, FFileStoreMode))
      throw Exception("Error in TEasyDataset.CopyTable - " + name + " file cannot be copied.");
  }
}

void TEasyDataManager::SaveTable() {
  TGuard guard(*this);
  if (Active()) FlushIndexesToDisk();
  for (const char* ext : kTableFileExts) {
    const std::string name = FileNameOf(ext);
    if (!FDatabase.SaveFile(name))
      throw Exception("Error in TEasyDataManager.SaveTable - " + name + " file cannot be saved.");
  }
}

// ---------------------------------------------------------------- checksum and cipher

std::string TEasyDataManager::CountBufferCrc(const uint8_t* recordBuffer) const {
  return ChecksumText(recordBuffer, FLayout.recordSize);
}

bool TEasyDataManager::CheckBufferCrc(const uint8_t* recordBuffer) const {
  const uint8_t* text = recordBuffer + FLayout.recCrcOffset;
  const size_t length = std::min<size_t>(text[0], kChecksumTextCapacity);
  return std::string(reinterpret_cast<const char*>(text + 1), length) == CountBufferCrc(recordBuffer);
}

void TEasyDataManager::ChangeBufferEncryption(uint8_t* recordBuffer, int mode) const {
  if (mode == 1) {
    const std::string text = CountBufferCrc(recordBuffer);
    uint8_t* slot = recordBuffer + FLayout.recCrcOffset;
    std::memset(slot, 0, kChecksumTextCapacity + 1);
    slot[0] = static_cast<uint8_t>(text.size());
    std::memcpy(slot + 1, text.data(), text.size());
    if (!FCipher) throw Exception("Error in TEasyDataManager.ChangeBufferEncryption - encoding error.");
    try {
      FCipher->Encrypt(recordBuffer, FLayout.recordSize);
    } catch (const std::exception&) {
      throw Exception("Error in TEasyDataManager.ChangeBufferEncryption - encoding error.");
    }
    return;
  }
  if (!FCipher) throw Exception("Error in TEasyDataManager.ChangeBufferEncryption - decoding error.");
  try {
    FCipher->Decrypt(recordBuffer, FLayout.recordSize);
  } catch (const std::exception&) {
    throw Exception("Error in TEasyDataManager.ChangeBufferEncryption - decoding error.");
  }
  if (!CheckBufferCrc(recordBuffer))
    throw Exception("Error in TEasyDataManager.ChangeBufferEncryption - crc error, decoding");
}

bool TEasyDataManager::TryToOpenEncryptedTable() {
  TGuard guard(*this);
  if (FPassword.empty()) return false;
  if (FTableHeader.recordCount == 0) return true;
  std::vector<uint8_t> record(FLayout.recInfoBufferSize);
  try {
    FDataFile->SetPosition(FLayout.RecordOffset(0));
    FDataFile->ReadBuffer(record.data(), FLayout.recInfoBufferSize);
    ChangeBufferEncryption(record.data(), 0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------- BLOB values

TOpenTableResult TEasyDataManager::LoadBlobStore() {
  if (BlobFieldCount() == 0) return otOk;
  if (!FBlobIndexFile || !FBlobDataFile) {
    CloseFiles();
    return otFilesMissing;
  }
  FBlobStore = std::make_unique<TaaBlobStore>(*FBlobIndexFile, *FBlobDataFile, *FBufferLog, FTableHeader,
                                              FFieldHeaderList, FCipher);
  try {
    FBlobStore->LoadBLOBHeadersFromDisk(FRepairing);
  } catch (const EBlobIndexCorrupt&) {
    CloseFiles();
    return otBlobIndexCorrupt;
  }
  FWritten = FWritten || FBlobStore->RecordCount() != FTableHeader.recordCount;
  FBlobStore->MatchRecordCount(FTableHeader.recordCount);
  if (!FReadOnly) {
    TFileWriteBatch batch = NewBatch();
    CommitWithBlobHeaders(batch, false);
  }
  return otOk;
}

std::string TEasyDataManager::aaReadBLOBValue(int fieldNo, int64_t recNo) {
  TGuard guard(*this);
  CheckRecNo(recNo, "aaReadBLOBValue");
  if (!FBlobStore) return {};
  return FBlobStore->aaReadBLOBValue(fieldNo, recNo);
}

void TEasyDataManager::aaWriteBLOBValue(std::string_view value, int fieldNo, int64_t recNo) {
  TGuard guard(*this);
  CheckWritable("aaWriteBLOBValue");
  CheckRecNo(recNo, "aaWriteBLOBValue");
  if (!FBlobStore) throw Exception("TEasyDataManager.aaWriteBLOBValue - the table has no BLOB fields.");
  FBlobStore->aaWriteBLOBValue(value, fieldNo, recNo);
  ++FTableHeader.state;
  CheckBuffersOverflow();
}

void TEasyDataManager::aaDeleteBLOBValue(int fieldNo, int64_t recNo) {
  TGuard guard(*this);
  CheckWritable("aaDeleteBLOBValue");
  CheckRecNo(recNo, "aaDeleteBLOBValue");
  if (!FBlobStore) throw Exception("TEasyDataManager.aaDeleteBLOBValue - the table has no BLOB fields.");
  FBlobStore->aaDeleteBLOBValue(fieldNo, recNo);
  ++FTableHeader.state;
}

// ---------------------------------------------------------------- columns

int TEasyDataManager::InternalGetFieldNo(const std::string& fieldName, bool exceptionAllowed) {
  TGuard guard(*this);
  if (AnsiSameText(fieldName, FTableHeader.sequenceName)) return -1;
  for (size_t i = 0; i < FFieldHeaderList.size(); ++i)
    if (AnsiSameText(fieldName, FFieldHeaderList[i].Name)) return static_cast<int>(i);
  if (exceptionAllowed)
    throw Exception("Error in TEasyDataManager.InternalGetFieldNo - field \"" + fieldName + "\" not found!");
  return -2;
}

TFieldType TEasyDataManager::InternalGetFieldType(int fieldNo) {
  TGuard guard(*this);
  if (fieldNo == -1) return ftAutoInc;
  if (fieldNo < 0 || fieldNo >= static_cast<int>(FFieldHeaderList.size())) return ftUnknown;
  return FFieldHeaderList[fieldNo].Type;
}

void TEasyDataManager::SetAutoIncValue(int32_t value) {
  TGuard guard(*this);
  CheckWritable("SetAutoIncValue");
  FTableHeader.sequenceValue = value - 1;
  // A changed state makes the next flush write the header.
  ++FTableHeader.state;
}

// ---------------------------------------------------------------- datasets and the lock

int TEasyDataManager::GetDatasetCount() {
  TGuard guard(*this);
  return static_cast<int>(FDatasets.size());
}

void TEasyDataManager::ConnectDataset(const TConnectedDataset& dataset) {
  TGuard guard(*this);
  if (std::none_of(FDatasets.begin(), FDatasets.end(), [&](const auto& d) { return d.Dataset == dataset.Dataset; }))
    FDatasets.push_back(dataset);
}

void TEasyDataManager::DisconnectDataset(const void* dataset) {
  TGuard guard(*this);
  const size_t before = FDatasets.size();
  std::erase_if(FDatasets, [&](const auto& d) { return d.Dataset == dataset; });
  if (before > 0 && FDatasets.empty()) CloseTable();
}

void TEasyDataManager::CloseAllDatasets() {
  TGuard guard(*this);
  const std::vector<TConnectedDataset> datasets = FDatasets;
  for (const TConnectedDataset& dataset : datasets)
    if (dataset.Close) dataset.Close();
}

TaaFileStoreMode TEasyDataManager::DetectFileStoreMode() {
  TGuard guard(*this);
  const auto temporary = std::count_if(FDatasets.begin(), FDatasets.end(), [](const auto& d) { return d.Temporary; });
  if (temporary > 1)
    throw Exception("TEasyDataManager.DetectFileStoreMode - more then one dataset was opened in temporary mode!");
  if (temporary == 1) return fsmTemporary;
  const auto inMemory = std::count_if(FDatasets.begin(), FDatasets.end(), [](const auto& d) { return d.InMemory; });
  if (inMemory == 0) return fsmDefault;
  if (inMemory < static_cast<long>(FDatasets.size()))
    throw Exception(
        "TEasyDataManager.DetectFileStoreMode - Cannot open table in both InMemory and not InMemory modes.");
  return fsmInMemory;
}

void TEasyDataManager::LockSection() { FSection.lock(); }

void TEasyDataManager::UnlockSection() { FSection.unlock(); }

// Index operations: loading and writing the index file of an open table,
// declaring and deleting indexes, and telling connected datasets while orders
// are built. The orders themselves live in TTableIndexes.
//
// The index file is written when an index is declared or deleted, when its
// definitions had to be recreated, and when the table closes (or is copied
// or saved). A flush does not rewrite the orders, which would cost 4 bytes
// per record and index on every post: before the records first change on
// disk, the file's counter is marked stale instead (one 4-byte write), and a
// table whose writer died before closing rebuilds its orders on open. A
// write that changes the definitions goes through the journal, so that a
// writer that dies during it leaves the old definitions or the new ones.

TTableIndexes& TEasyDataManager::Indexes(const char* operation) {
  if (!FIndexes) throw Exception(std::string("Error in TEasyDataManager.") + operation + " - table is not opened.");
  return *FIndexes;
}

void TEasyDataManager::LoadIndexesFromDisk() {
  FIndexes = std::make_unique<TTableIndexes>(
      FTableHeader, FFieldHeaderList, FLayout, [this](int64_t recNo) { return CachedRecord(recNo); },
      [this](const TRecordVisitor& visit) { ScanRecords(visit); },
      [this](bool start, bool finish, int percent) { NotifyBuildProgress(start, finish, percent); },
      FDatabase.Environment());
  try {
    // Definitions that had to be recreated are written at once.
    if (FIndexes->Load(FIndexFile) && !FReadOnly) SaveIndexesToDisk();
  } catch (...) {
    CloseFiles();
    throw;
  }
}

void TEasyDataManager::NotifyBuildProgress(bool start, bool finish, int percent) {
  for (const TConnectedDataset& dataset : FDatasets)
    if (dataset.BuildProgress) dataset.BuildProgress(start, finish, percent);
}

void TEasyDataManager::SaveIndexesToDisk() {
  TGuard guard(*this);
  TTableIndexes& indexes = Indexes("SaveIndexesToDisk");
  if (FReadOnly || !FIndexFile) return;
  // The records first: the index file's counter must describe what the
  // record file holds.
  FlushBuffers();
  TFileWriteBatch batch = NewBatch();
  indexes.Save(batch, *FIndexFile);
  Commit(batch);
  indexes.Saved();
  FWritten = true;
}

void TEasyDataManager::FlushIndexesToDisk() {
  TGuard guard(*this);
  FlushBuffers();
  if (FIndexes && FIndexes->NeedsSaving()) SaveIndexesToDisk();
}

void TEasyDataManager::AddIndex(const std::string& name, const std::string& fields, bool inMemory,
                                const std::string& caseInsFields, const std::string& descFields, uint8_t options) {
  TGuard guard(*this);
  Indexes("AddIndex").Add({name, fields, options, descFields, caseInsFields});
  ++FTableHeader.state;  // the datasets take their index orders anew
  if (!inMemory) SaveIndexesToDisk();
}

std::string TEasyDataManager::CreateTemporaryIndex(const std::string& fields, const std::string& descFields,
                                                   const std::string& caseInsFields) {
  TGuard guard(*this);
  const std::string name = Indexes("CreateTemporaryIndex").AddTemporary(fields, descFields, caseInsFields);
  ++FTableHeader.state;
  return name;
}

bool TEasyDataManager::IsIndexExists(const std::string& name) { return InternalGetIndexNo(name) >= 0; }

void TEasyDataManager::DeleteIndex(const std::string& name, bool inMemory) {
  TGuard guard(*this);
  TTableIndexes& indexes = Indexes("DeleteIndex");
  if (name.empty()) throw Exception("Error in TEasyDataManager.DeleteIndex - name is empty.");
  const int indexNo = indexes.Find(name);
  if (indexNo < 0) throw Exception("Error in TEasyDataManager.DeleteIndex - index \"" + name + "\" doesn't exist!");
  indexes.Delete(indexNo);
  ++FTableHeader.state;
  if (!inMemory) SaveIndexesToDisk();
}

void TEasyDataManager::DeleteAllIndexes() {
  TGuard guard(*this);
  Indexes("DeleteAllIndexes").DeleteAll();
  ++FTableHeader.state;
}

int TEasyDataManager::InternalGetIndexNo(const std::string& name) {
  TGuard guard(*this);
  return FIndexes ? FIndexes->Find(name) : -1;
}

const std::vector<IndexHeaderType>& TEasyDataManager::IndexHeaders() {
  TGuard guard(*this);
  return Indexes("IndexHeaders").Headers();
}

const TIndexOrder& TEasyDataManager::IndexOrder(int indexNo) {
  TGuard guard(*this);
  TTableIndexes& indexes = Indexes("IndexOrder");
  if (indexNo < 0 || indexNo >= indexes.Count())
    throw Exception("Error in TEasyDataManager.IndexOrder - invalid index number " + std::to_string(indexNo));
  return indexes.Order(indexNo);
}

void TEasyDataManager::BuildIndex(int indexNo, bool notify) {
  TGuard guard(*this);
  TTableIndexes& indexes = Indexes("BuildIndex");
  if (indexNo >= 0 && indexNo < indexes.Count()) indexes.BuildIndex(indexNo, notify);
}

void TEasyDataManager::BuildAllIndexes() {
  TGuard guard(*this);
  Indexes("BuildAllIndexes").BuildAllIndexes();
}

void TEasyDataManager::UpdateAllIndexes() {
  TGuard guard(*this);
  Indexes("UpdateAllIndexes").UpdateAllIndexes();
}

int64_t TEasyDataManager::aaFindIndexValue(int indexNo, int64_t recNo) {
  TGuard guard(*this);
  return Indexes("aaFindIndexValue").aaFindIndexValue(indexNo, recNo);
}

std::pair<int64_t, int64_t> TEasyDataManager::FindKeyRange(int indexNo, const uint8_t* image) {
  TGuard guard(*this);
  TTableIndexes& indexes = Indexes("FindKeyRange");
  if (indexNo < 0 || indexNo >= indexes.Count())
    throw Exception("Error in TEasyDataManager.FindKeyRange - invalid index number " + std::to_string(indexNo));
  return indexes.EqualRange(indexNo, image);
}
