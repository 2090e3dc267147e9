// TEasyDataManager: one open table, shared by every dataset of the process
// that uses it. It creates and opens the table's files, keeps the header,
// the column definitions and the record layout, reads records through its
// cache, and writes added, changed and deleted records through its
// delayed-write log. Every public operation holds the table's re-entrant
// lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/blob/blob_store.h"
#include "engine/storage/record/buffer_log.h"
#include "engine/storage/codec/compression_level.h"
#include "engine/storage/files/file_store_mode.h"
#include "engine/storage/index/index_order.h"
#include "engine/storage/record/record_cache.h"
#include "engine/storage/record/table_format.h"

class TAbstractFile;
class TEasyDatabaseManager;
class TFileWriteBatch;
class TRijndaelCipher;
class TTableIndexes;

// What the table knows of a dataset using it.
struct TConnectedDataset {
  const void* Dataset;
  bool InMemory;
  bool Temporary;
  std::function<void()> Close;  // closes the dataset
  // Told while index orders are built (start, finish, percent); without
  // one the dataset shows its own progress.
  std::function<void(bool start, bool finish, int percent)> BuildProgress = nullptr;
};

// Results of OpenTable.
enum TOpenTableResult {
  otOk = 0,
  otFilesMissing = -1,
  otNoPassword = -2,
  otWrongPassword = -3,
  otCannotOpenFiles = -4,
  otBlobIndexCorrupt = -5,  // given by the BLOB store when its index is damaged
};

class TEasyDataManager {
public:
  static constexpr int32_t kDefaultPageRecordCount = 1000;

  TEasyDataManager(std::string tableName, TEasyDatabaseManager& database);
  // Closes the table, writing what is left in the log.
  ~TEasyDataManager();
  TEasyDataManager(const TEasyDataManager&) = delete;
  TEasyDataManager& operator=(const TEasyDataManager&) = delete;

  // The session's table password, used to create and to open.
  void SetPassword(const std::string& password);
  // For CreateTable: encipher the records; how BLOB data are compressed.
  void SetEncrypted(bool encrypted) { FEncrypted = encrypted; }
  void SetBlobCompression(TCompressionLevel level) { FBlobCompression = level; }
  // Bytes per block of the BLOB data file (512 unless set); raises unless
  // positive.
  void SetBlobBlockSize(int32_t blockSize);
  // The open table's BLOB block size; the one set for CreateTable otherwise.
  int32_t BlobBlockSize() const { return FBlobStore ? FBlobStore->Index().BlockSize() : FBlobBlockSize; }
  // Records per page of the record cache, as the creator wants it.
  void SetPageRecordCount(int32_t pageRecordCount) { FPageRecordCount = pageRecordCount; }
  // While a repair runs, a damaged BLOB index is replaced by empty headers.
  void SetRepairing(bool repairing) { FRepairing = repairing; }

  // Creates the table's files (replacing existing ones) with empty
  // structures. The table is left closed, except a temporary one, whose files
  // last only while open.
  // With the declared indexes; autoIndexes adds an index per column.
  void CreateTable(const std::vector<TFieldDef>& fieldDefs, const std::vector<TIndexDef>& indexDefs = {},
                   bool autoIndexes = false);
  // Loads the table; fastOpen keeps the record cache small.
  TOpenTableResult OpenTable(bool fastOpen = false);
  void CloseTable();
  bool Active() const { return FDataFile != nullptr; }

  // The whole image of a record as stored, deciphered: column slots, record
  // ID, null bitmap.
  void ReadRecord(int64_t recNo, uint8_t* buffer);
  // Every record's plain image in record order, for a pass over the whole
  // table (building an index, an export, a check): from the cache where it
  // holds them, else read in chunks that bypass it, so that the pass neither
  // evicts the cache nor keeps the table in memory. An image is valid only
  // during its visit, and stays put while the visit reads other records.
  void ScanRecords(const TRecordVisitor& visit);
  // The record operations; currentIndex -1 is the physical order, and the
  // result is the record's position in the current order. Deleting moves the
  // last record into the gap; its result is the position that now holds the
  // moved record.
  int64_t aaAddRecord(const uint8_t* recordBuffer, int currentIndex);
  int64_t aaUpdateRecord(const uint8_t* recordBuffer, int currentIndex, int64_t recNo);
  int64_t aaDeleteRecord(int currentIndex, int64_t recNo);

  void FlushBuffers();
  void CheckBuffersOverflow();
  void DisableFlushes();
  void EnableFlushes(bool check);

  void EmptyTable();
  void DeleteTable();
  void RenameTable(const std::string& newName);
  void CopyTable(const std::string& newName, const std::string& newDatabase);
  // Writes a table kept in memory back to the database's own store.
  void SaveTable();

  std::string CountBufferCrc(const uint8_t* recordBuffer) const;
  bool CheckBufferCrc(const uint8_t* recordBuffer) const;
  // mode 1 enciphers the data area (storing its checksum text first), 0
  // deciphers it and checks the checksum text.
  void ChangeBufferEncryption(uint8_t* recordBuffer, int mode) const;
  bool TryToOpenEncryptedTable();
  bool IsTableEncrypted() const { return FTableHeader.cipherUsed == 1; }

  // Column number by name, case ignored: from 0, -1 for the record ID, -2
  // unknown (or raising when allowed).
  int InternalGetFieldNo(const std::string& fieldName, bool exceptionAllowed);
  TFieldType InternalGetFieldType(int fieldNo);
  // The next record gets value.
  void SetAutoIncValue(int32_t value);

  void LoadTableHeaders();
  void SaveTableHeaders();

  int GetDatasetCount();
  void ConnectDataset(const TConnectedDataset& dataset);
  void DisconnectDataset(const void* dataset);
  void CloseAllDatasets();
  // The store mode the connected datasets call for.
  TaaFileStoreMode DetectFileStoreMode();
  void LockSection();
  void UnlockSection();

  const std::string& TableName() const { return FTableName; }
  const TableHeaderType& TableHeader() const { return FTableHeader; }
  const std::vector<TFieldHeader>& Fields() const { return FFieldHeaderList; }
  const TRecordLayout& Layout() const { return FLayout; }
  int64_t RecordCount() const { return FTableHeader.recordCount; }
  bool ReadOnly() const { return FReadOnly; }
  int BlobFieldCount() const;

  // BLOB values by the table's column number and physical record number; an
  // empty value is deleted (the record's null bit is the caller's).
  std::string aaReadBLOBValue(int fieldNo, int64_t recNo);
  void aaWriteBLOBValue(std::string_view value, int fieldNo, int64_t recNo);
  void aaDeleteBLOBValue(int fieldNo, int64_t recNo);
  // The BLOB values of an open table with BLOB columns, else null.
  const TaaBlobStore* BlobStore() const { return FBlobStore.get(); }
  // The record cache of the open table, else null.
  const TaaRecordsArray* RecordCache() const { return FAllRecBuffer.get(); }

  // Indexes of the open table. Column lists hold names separated by "," or
  // ";". Declaring or deleting writes the index file unless inMemory; a
  // name beginning with "$" is never written.
  void AddIndex(const std::string& name, const std::string& fields, bool inMemory,
                const std::string& caseInsFields, const std::string& descFields, uint8_t options);
  // An in-memory index with a generated name, which is returned.
  std::string CreateTemporaryIndex(const std::string& fields, const std::string& descFields,
                                   const std::string& caseInsFields);
  bool IsIndexExists(const std::string& name);
  void DeleteIndex(const std::string& name, bool inMemory);
  void DeleteAllIndexes();
  // By name, ignoring case; -1 when there is none.
  int InternalGetIndexNo(const std::string& name);
  const std::vector<IndexHeaderType>& IndexHeaders();
  // The physical record numbers in the order of the index, built first when
  // stale; valid until the table next changes.
  const TIndexOrder& IndexOrder(int indexNo);
  void BuildIndex(int indexNo, bool notify);
  void BuildAllIndexes();
  void UpdateAllIndexes();
  // Where a record stands in an order, or -1.
  int64_t aaFindIndexValue(int indexNo, int64_t recNo);
  // The positions [first, end) in the order of an index of the records
  // whose key equals the image's; compared in memory, without reading them.
  std::pair<int64_t, int64_t> FindKeyRange(int indexNo, const uint8_t* image);
  // Writes the index file now; FlushIndexesToDisk flushes the table and then
  // writes the index file when it lacks the current orders.
  void SaveIndexesToDisk();
  void FlushIndexesToDisk();

private:
  // Holds the table's lock for a scope.
  class TGuard {
  public:
    explicit TGuard(TEasyDataManager& manager) : FManager(manager) { FManager.LockSection(); }
    ~TGuard() { FManager.UnlockSection(); }
    TGuard(const TGuard&) = delete;
    TGuard& operator=(const TGuard&) = delete;

  private:
    TEasyDataManager& FManager;
  };

  std::string FileNameOf(const char* ext) const { return FTableName + ext; }
  // Opens the table's files, or creates them anew.
  void OpenFiles(bool create);
  void CloseFiles();
  // Loads an open table's header, checks its password and sets up the log
  // and the cache.
  TOpenTableResult LoadTable(bool fastOpen);
  // Lays the record cache out for the table as it is: the whole table in
  // large pages when it fits into a third of the memory, fast opening was not
  // asked for and the large pages cover every record, else a few single
  // records.
  void PlanRecordCache(bool fastOpen);
  // Plain images of count records from firstRecNo.
  void LoadPage(int64_t firstRecNo, int64_t count, uint8_t* dest);
  // Stored images as the file holds them; records past its end are zeros.
  void ReadStored(int64_t firstRecNo, int64_t count, uint8_t* dest);
  // The stored image of the record right after the one loaded last, from a
  // run of records read ahead; null for any other record.
  const uint8_t* ReadAhead(int64_t recNo);
  const uint8_t* CachedRecord(int64_t recNo);
  void CheckWritable(const char* operation) const;
  void CheckRecNo(int64_t recNo, const char* operation) const;
  // Puts a record's plain image into the cache and its stored image into the
  // log.
  void PutRecord(int64_t recNo, const uint8_t* image);
  void NoteRecordID(const uint8_t* recordBuffer);
  void WriteChanges();
  // A batch over the record and BLOB files.
  TFileWriteBatch NewBatch() const;
  // Applies a batch, through the journal file when it asks for one.
  void Commit(const TFileWriteBatch& batch);
  // Adds the BLOB index's writes (complete: one image alone), then what
  // addAfterBlobHeaders adds, and commits. A batch that fails leaves the
  // BLOB store counting nothing of it as written.
  void CommitWithBlobHeaders(TFileWriteBatch& batch, bool complete,
                             const std::function<void()>& addAfterBlobHeaders = nullptr);
  // Carries out the flush a writer that died left sealed in the journal
  // file, and deletes the journal; a table opened read-only instead reads
  // its files through the journal (OverlayJournal).
  void ReplayJournal();
  void OverlayJournal(const TFileWriteBatch& batch);
  // Reads the BLOB index of an open table with BLOB columns and brings its
  // record count in step with the table's.
  TOpenTableResult LoadBlobStore();
  // Reads the index file of an open table, rebuilding what it lacks.
  void LoadIndexesFromDisk();
  void NotifyBuildProgress(bool start, bool finish, int percent);
  TTableIndexes& Indexes(const char* operation);

  TEasyDatabaseManager& FDatabase;
  std::string FTableName;
  std::string FPassword;
  std::unique_ptr<TRijndaelCipher> FCipher;
  bool FEncrypted = false;
  TCompressionLevel FBlobCompression = clNone;
  int32_t FBlobBlockSize = TaaBlobIndex::kBlockSize;
  bool FReadOnly = false;
  TaaFileStoreMode FFileStoreMode = fsmDefault;
  int FFlushesDisabled = 0;
  int32_t FPageRecordCount = kDefaultPageRecordCount;
  bool FFieldsChanged = false;  // the column definitions in the file are out of date
  bool FWritten = false;        // the files changed since the table opened: synced when it closes
  bool FRecordsMoved = false;   // records deleted since the last flush

  TableHeaderType FTableHeader;
  std::vector<TFieldHeader> FFieldHeaderList;
  TRecordLayout FLayout;
  std::unique_ptr<TaaRecordsArray> FAllRecBuffer;
  bool FRecordCacheLarge = false;  // large pages, planned anew when the table outgrows them
  // Stored images read ahead of a walk in record order, until the next
  // write to the files.
  std::vector<uint8_t> FReadAhead;
  int64_t FReadAheadFirst = 0;
  int64_t FReadAheadCount = 0;
  int64_t FLastLoaded = -1;  // the last record loaded, -1 none
  std::unique_ptr<TaaBufferLogArray> FBufferLog;

  TAbstractFile* FDataFile = nullptr;   // ".dat"
  TAbstractFile* FIndexFile = nullptr;  // ".idx"
  TAbstractFile* FBlobIndexFile = nullptr;  // ".bif"
  TAbstractFile* FBlobDataFile = nullptr;   // ".bdf"
  // Files seen through a journal this reader cannot replay: the member that
  // points at the view, the file underneath, and the view.
  struct TOverlaid {
    TAbstractFile** Member;
    TAbstractFile* File;
    std::unique_ptr<TAbstractFile> View;
  };
  std::vector<TOverlaid> FOverlaid;
  std::unique_ptr<TaaBlobStore> FBlobStore;  // with the BLOB files
  bool FRepairing = false;
  std::unique_ptr<TTableIndexes> FIndexes;  // while open

  std::vector<TConnectedDataset> FDatasets;
  std::recursive_mutex FSection;
};
