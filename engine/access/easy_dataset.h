// TEasyDataset: the engine's dataset on the framework's TDataSet, the common
// base of the table and query components. It opens a table of a database
// through the table's shared data manager and shows the table's records
// through a visible-record list: the physical record numbers in the order
// of the current index. Navigation is arithmetic on a position in that list;
// the list is rebuilt whenever the table's change counter has moved since it
// was built, so every dataset on a table sees the others' changes at its
// next step. Bookmarks are record IDs. Editing stores rows through the data
// manager and keeps the list in step; BLOB fields are read and written
// whole through a per-field stream cache (easy_blob_stream.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/index/index_order.h"
#include "platform/db/dataset.h"

class TEasyDatabase;
class TEasyDatabaseHandle;
class TEasyDataManager;
class TEasySession;
class TMemoryStream;

class TEasyDataset : public TDataSet {
public:
  explicit TEasyDataset(const void* owner = nullptr);
  ~TEasyDataset() override;

  const void* Owner() const { return FOwner; }
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& value);
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& value);
  const std::string& DatabaseFileName() const { return FDatabaseFileName; }
  void SetDatabaseFileName(const std::string& value);
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // The current index by name; empty for the table's first index.
  const std::string& IndexName() const { return FIndexName; }
  void SetIndexName(const std::string& value);
  std::string Password;
  // Allows writing the record-ID pseudo-field.
  bool AutoIncChangeEnabled = false;

  // The framework's slots that are public.
  int RecordCount() override;
  int RecNo() override;
  void SetRecNo(int value) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  void Post() override;

  // The table: opened for the length of a call when the dataset is closed.
  void OpenTable();
  void CloseTable();
  bool IsTableOpened() const { return isTableOpened; }
  TEasyDataManager* DataManager() const { return DMHandle.get(); }
  std::vector<std::string> GetIndexNames();

  // While frozen, the visible list is not rebuilt; unfreezing the last
  // level (or with force) rebuilds it.
  void FreezeVisibleRecords() { ++FFreezeVisibleRecordCount; }
  void UnfreezeVisibleRecords(bool force = false);
  bool VisibleRecordsFreezed() const { return FFreezeVisibleRecordCount > 0; }
  void CreateVisibleRecordsList();
  // The visible position of a record ID, or the physical record number;
  // -1 when it is not there.
  int64_t GetTablePositionByID(uint32_t id, bool returnPhysRecNo = false);

  // Shows only the named columns of the table, under the aliases when given
  // (one per column, empty for the column's own name); the record-ID
  // pseudo-field is named by the table's sequence name. Set while closed.
  void SetProjection(const std::vector<std::string>& fields, const std::vector<std::string>& aliases = {});
  void ClearProjection();

  // A temporary table for results: created from FieldDefs under TableName in
  // the database's temporary store and opened. Its files last while a
  // dataset has it open; DeleteTemporaryTable closes this one.
  void CreateTemporaryTable();
  void DeleteTemporaryTable();
  bool TemporaryTable() const { return FTemporaryTable; }

  // Inserts and posts a row without the framework's buffers, for engine
  // commands: field reads and writes go to a buffer of its own.
  void DirectInsert();
  void DirectPost();

  // Detaches from a database that is closing: an active dataset closes.
  void DetachFromDatabase();
  TEasyDatabase* Database() const { return FDatabase; }

protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return isTableOpened; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalInsert() override { insertMode = true; }
  void InternalCancel() override;
  void InternalRefresh() override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const uint8_t* bookmark) override;
  void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  bool GetCanModify() override { return !FReadOnly; }
  void OpenCursor() override;
  void CloseCursor() override;
  void CloseBlob(TField& field) override;

  // Joining the database: reason bits of FDBFlags; the dataset holds its
  // database while any is set.
  static constexpr uint16_t dbfCursor = 1 << 0;
  static constexpr uint16_t dbfTableOperation = 1 << 3;
  static constexpr uint16_t dbfDeleting = 1 << 12;
  void SetDBFlag(uint16_t flag, bool value);
  TEasyDatabaseHandle* DBMHandle = nullptr;
  // Raises unless no other dataset uses the table.
  void CheckTableNotBusy(const std::string& operation);
  // The session whose lock the dataset's operations hold.
  TEasySession& LockingSession() const;
  // A data manager for the table of this dataset's database, open or not.
  std::shared_ptr<TEasyDataManager> TableManager();

private:
  friend class TEasyBlobStream;
  struct TBlobCache {
    std::unique_ptr<TMemoryStream> Stream;
    TBlobStreamMode Mode = bmRead;
  };

  static constexpr int32_t kBookmarkAreaSize = 8;  // record ID, flag, padding
  static constexpr int kCalculatedField = -2;
  void OpenDatabase();
  void CloseDatabase();
  // Rebuilds the visible list when the table changed since it was built.
  void CheckFreshness();
  // The record buffer a field reads and writes in the current state.
  TRecordBuffer SourceBuffer();
  // The table column of a dataset field: -1 the record ID, -2 calculated.
  int TableFieldNo(const TField& field) const;
  uint32_t RecordIDOf(const uint8_t* buffer) const;
  uint32_t BookmarkIDOf(const uint8_t* buffer) const;
  void ResyncPosition();
  void SetPositionToID(uint32_t id, bool notFoundBefore);
  // The index on the record ID alone, or -1.
  int RecordIDIndex() const;
  int64_t PhysRecNoAt(int64_t position) const { return (*FVisible)[static_cast<size_t>(position)]; }
  int64_t VisibleCount() const { return FVisible ? static_cast<int64_t>(FVisible->size()) : 0; }
  void CheckRequiredTableFields(const uint8_t* buffer);
  // Raises the key-violation text when another record has the buffer's key
  // in a unique or primary index.
  void CheckKeys(uint8_t* buffer, const char* operation, bool uniqueOnly);
  void StoreRecord(uint8_t* buffer, bool inserting);
  // The null flags of the cached BLOB fields by their values' sizes.
  void ApplyBlobNullFlags(uint8_t* buffer);
  void WriteBlobCaches(int64_t recNo);
  void DropBlobCaches();
  TMemoryStream& InternalCreateBlobStream(TField& field, TBlobStreamMode mode);

  const void* FOwner;
  std::string FSessionName;
  std::string FDatabaseName;
  std::string FDatabaseFileName;
  std::string FTableName;
  std::string FIndexName;
  bool FReadOnly = false;
  uint16_t FDBFlags = 0;
  TEasyDatabase* FDatabase = nullptr;
  std::shared_ptr<TEasyDataManager> DMHandle;
  bool isTableOpened = false;
  int currentIndex = 0;
  int32_t TableState = 0;
  int FFreezeVisibleRecordCount = 0;
  // The current index's order of the data manager: every record, in order.
  const TIndexOrder* FVisible = nullptr;
  std::vector<int32_t> FPhysicalOrder;  // the visible list of a table without indexes
  int64_t tablePosition = -1;
  uint32_t FPositionID = 0;  // the record ID at tablePosition while the list is unchanged; 0 unknown
  int32_t FCurrentRecordID = -1;
  bool insertMode = false;
  int32_t FRecordSize = 0;
  int32_t FRecInfoSize = 0;
  bool FProjection = false;
  std::vector<int> FProjectionMap;
  std::vector<std::string> FProjectionFields;
  std::vector<std::string> FProjectionAliases;
  std::vector<TBlobCache> blobFields;  // by table column
  int64_t FBlobPosition = -2;  // the position the caches belong to
  bool FDirectInsert = false;
  std::vector<uint8_t> FTemporaryRecordBuffer;
  bool FTemporaryTable = false;
  // The data manager of a temporary table just created, already connected,
  // for OpenTable to take over.
  std::shared_ptr<TEasyDataManager> FCreatedTemporary;
};
