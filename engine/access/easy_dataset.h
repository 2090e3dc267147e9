// TEasyDataset: the engine's dataset on the framework's TDataSet, the common
// base of the table and query components. It opens a table of a database
// through the table's shared data manager and shows the table's records
// through a visible-record list: the physical record numbers in the order
// of the current index, narrowed by an SQL condition, DISTINCT and TOP when
// a query sets them. Navigation is arithmetic on a position in that list;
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

#include "engine/sql/expr/etbl_data_value.h"
#include "engine/storage/index/index_order.h"
#include "platform/db/dataset.h"

class TEasyDatabase;
class TEasyDatabaseHandle;
class TEasyDataManager;
class TEasySession;
class TETblEvalDataSet;
class TETblExpression;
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
  // The current index by its leading columns (separated by ";" or ","),
  // case ignored; empty for the table's first index. No index starting
  // with them raises "Index for fields ... does not exist.".
  const std::string& IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(const std::string& value);
  // The current index for an ordering: an index whose key starts with the
  // columns, each descending when named in descFields and compared without
  // case when named in caseInsFields (text columns); a temporary index of
  // the table on exactly that ordering when there is none.
  void SetIndexFieldNames(const std::string& fields, const std::string& descFields,
                          const std::string& caseInsFields);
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
  // An in-memory index of the open table on the columns; returns its
  // generated name. It lasts while the table is open.
  std::string CreateTemporaryIndex(const std::string& fields, const std::string& descFields = "",
                                   const std::string& caseInsFields = "");

  // The table's columns (its field headers) by number from 0; -1 is the
  // record-ID pseudo-field (named by the sequence, an auto-increment of 4
  // bytes). The table must be open.
  int32_t TableFieldCount() const;
  std::string TableFieldName(int32_t fieldNo) const;
  TFieldType TableFieldType(int32_t fieldNo) const;
  int32_t TableFieldSize(int32_t fieldNo) const;  // bytes in the record; 0 for BLOBs
  // By name, case ignored: the column number, -1 the record ID, -2 unknown.
  int32_t TableFieldNo(const std::string& fieldName) const;

  // A column of the record under evaluation as an engine value: while the
  // visible list is being built, the record being tested; otherwise the
  // current record (the new one during an insert or a direct insert).
  // BLOB columns are read whole. No current record reads NULL.
  void GetFieldValue(int32_t fieldNo, TETblDataValue& value);
  // Writes a column of the record being edited or inserted (native error
  // 1085 in any other state); the record ID only with AutoIncChangeEnabled
  // or during a direct insert. BLOB values are kept until the post.
  void SetFieldValue(int32_t fieldNo, const TETblDataValue& value);

  // The SQL condition of the visible list: a record stays when the
  // expression (bound by the caller to a row source that reads this
  // dataset's GetFieldValue) is true; null for none. Not owned. A
  // non-Boolean result raises native error 48.
  void SetSQLFilter(TETblExpression* expr, TETblEvalDataSet* context);
  // Rows from firstRowNo (1-based) and at most topRowCount of them, in the
  // order of the current index; -1 for no limit.
  void SetSQLTopRowCount(int32_t firstRowNo, int32_t topRowCount);
  // Only the first record of every combination of the columns (";"
  // separated; empty for none), found through an index on exactly those
  // columns, made as a temporary index when the table has none; native
  // error 32 when none can be had.
  void SetDistinct(const std::string& fields);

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
  int ColumnOf(const TField& field) const;
  uint32_t RecordIDOf(const uint8_t* buffer) const;
  uint32_t BookmarkIDOf(const uint8_t* buffer) const;
  void ResyncPosition();
  void SetPositionToID(uint32_t id, bool notFoundBefore);
  // The index on the record ID alone, or -1.
  int RecordIDIndex() const;
  // The current index becomes indexNo (-1 for the physical order); the
  // list is rebuilt and an open dataset goes to its first record.
  void SelectIndex(int indexNo);
  // The first index whose key starts with the columns; with ordering, also
  // in the directions and case rules of descFields and caseInsFields. -1
  // when none (or a column is unknown).
  int FindIndexByFields(const std::string& fields, bool ordering, const std::string& descFields = "",
                        const std::string& caseInsFields = "");
  // The current index when opening: by IndexName, else by IndexFieldNames.
  void OpenCurrentIndex();
  // Whether anything narrows the table: then the visible list is a list of
  // its own, else the current index's order itself.
  bool ViewNarrowed() const;
  // Switches off the records that fail the SQL condition, and those that
  // repeat the previous kept record's distinct key.
  void ApplySQLFilter(std::vector<uint8_t>& on);
  void ApplyDistinct(std::vector<uint8_t>& on);
  // The record the SQL condition is evaluated on, for GetFieldValue.
  bool EvaluateSQLFilter();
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
  TMemoryStream& InternalCreateBlobStream(int fieldNo, TBlobStreamMode mode);
  int64_t CurrentPhysRecNo();

  const void* FOwner;
  std::string FSessionName;
  std::string FDatabaseName;
  std::string FDatabaseFileName;
  std::string FTableName;
  std::string FIndexName;
  std::string FIndexFieldNames;
  // With an ordering: its descending and case-insensitive columns.
  bool FIndexOrdering = false;
  std::string FIndexDescFields;
  std::string FIndexCaseInsFields;
  bool FReadOnly = false;
  uint16_t FDBFlags = 0;
  TEasyDatabase* FDatabase = nullptr;
  std::shared_ptr<TEasyDataManager> DMHandle;
  bool isTableOpened = false;
  int currentIndex = 0;
  std::string FCurrentIndexName;  // its name: index numbers move when another index goes
  int32_t TableState = 0;
  int FFreezeVisibleRecordCount = 0;
  // The current index's order of the data manager: every record, in order.
  const TIndexOrder* FVisible = nullptr;
  std::vector<int32_t> FPhysicalOrder;  // the visible list of a table without indexes
  // A narrowed view: its physical record numbers, and where each stands in
  // the current index's order (ascending).
  std::vector<int32_t> FVisibleRecords;
  std::vector<int32_t> FVisibleIndexPositions;
  TETblExpression* FSQLFilterExpr = nullptr;
  TETblEvalDataSet* FSQLFilterContext = nullptr;
  int32_t FSQLFirstRowNo = -1;
  int32_t FSQLTopRowCount = -1;
  std::string FDistinctFields;
  int FDistinctIndexNo = -1;
  // The record being tested while the list is built, and its number.
  const uint8_t* FEvalImage = nullptr;
  int64_t FEvalRecNo = -1;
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
