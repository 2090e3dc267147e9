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

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/filter/search_parser.h"
#include "engine/sql/expr/etbl_data_value.h"
#include "engine/storage/index/index_order.h"
#include "engine/storage/record/packed_records.h"
#include "platform/db/dataset.h"
#include "platform/db/provider_support.h"

class TEasyDatabase;
class TDataSource;
class TEasyDatabaseHandle;
class TEasyDataManager;
class TEasyMasterDataLink;
class TEasySession;
class TETblEvalDataSet;
class TETblExpression;
class TMemoryStream;

// The search modes of GetMatchedRecordsArray: every match, only their
// number, only the first.
enum TMatchMode { mmArray, mmCount, mmFirst };

class TEasyDataset : public TDataSet, public TFilterDataSet, public IProviderSupport {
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
  void Cancel() override;

  // The filter text applies while Filtered is set and the text is not blank;
  // changing the text or the options of a filtered dataset shows the new
  // selection from its first record.
  void SetFilter(const std::string& text) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(TFilterOptions value) override;
  // With Filtered off, the find operations navigate plainly instead of
  // searching by the filter text.
  bool BDELikeFilter = false;

  // Key search on the current index: SetKey (cleared) or EditKey enter the
  // set-key state, in which the fields of the current index are written
  // into the key; Post (or a move) ends it. GotoKey moves to the first
  // record whose key equals it (over KeyFieldCount fields, all of the index
  // when 0); GotoNearest to the first at or after it (after it with
  // KeyExclusive). FindKey and FindNearest set the key from values in the
  // index's column order first.
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();
  bool FindKey(const std::vector<TVariant>& values);
  void FindNearest(const std::vector<TVariant>& values);
  int32_t KeyFieldCount() const;
  void SetKeyFieldCount(int32_t value);
  bool KeyExclusive() const;
  void SetKeyExclusive(bool value);

  // Ranges of the current index: the bounds are keys edited like the search
  // key; an exclusive bound leaves out the records equal to it.
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void ApplyRange();
  void CancelRange();
  void SetRange(const std::vector<TVariant>& startValues, const std::vector<TVariant>& endValues);

  // Fields are separated by "," or ";"; a null key value finds nothing.
  // Through an index on a key column when there is one.
  bool Locate(const std::string& keyFields, const std::vector<TVariant>& keyValues,
              TLocateOptions options) override;
  std::vector<TVariant> Lookup(const std::string& keyFields, const std::vector<TVariant>& keyValues,
                               const std::string& resultFields) override;

  // Master-detail: the dataset shows the records whose current index's
  // leading columns equal the master fields (";"-separated names) of the
  // master source's current record; new records take the master's values.
  TDataSource* MasterSource() const;
  void SetMasterSource(TDataSource* source);
  const std::string& MasterFields() const;
  void SetMasterFields(const std::string& value);

  // The search primitives, shared with the filter parser. A comparison on
  // a column that leads an index (ascending, with the case rule of the
  // options) is answered by binary search in it, others by a scan.
  TFilterField FilterFieldByName(const std::string& name) override;
  int32_t PhysicalRecordCount() override;
  void GetMatchedRecords(const TSearchOperation& operation, TFilterOptions options, TBitsArray& bits) override;
  bool IsRecordMatches(const TSearchOperation& operation, TFilterOptions options, TETblRowSource& record) override;
  // The number of matching records; with mmArray and mmFirst their physical
  // numbers (in the answering index's order) go into records. LIKE is
  // refused.
  int64_t GetMatchedRecordsArray(const TSearchOperation& operation, TFilterOptions options, TMatchMode mode,
                                 std::vector<int32_t>* records);

  // The table: opened for the length of a call when the dataset is closed.
  void OpenTable();
  void CloseTable();
  bool IsTableOpened() const { return isTableOpened; }
  TEasyDataManager* DataManager() const { return DMHandle.get(); }
  std::vector<std::string> GetIndexNames();
  // IndexDefs become the definitions of the table's stored indexes (the
  // table opened for the call when the dataset is closed).
  void UpdateIndexDefs();
  // The table's files are kept in memory while it is open (loaded from the
  // database's store when it opens).
  bool InMemory() const { return FInMemory; }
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

  // The provider interface: statements are SQL quoted with "'", there are
  // no transactions (starting and ending one does nothing), a statement
  // runs through the statement runner, and a record's update is applied
  // when OnUpdateRecord answers uaApplied (it starts at uaFail; without a
  // handler nothing is applied). Posting never calls OnUpdateRecord.
  TUpdateRecordEvent OnUpdateRecord;
  std::string PSGetTableName() override { return FTableName; }
  bool PSIsSQLBased() override { return true; }
  std::string PSGetQuoteChar() override { return "'"; }
  bool PSInTransaction() override { return false; }
  void PSStartTransaction() override {}
  void PSEndTransaction(bool) override {}
  int PSExecuteStatement(const std::string& sql, const TParams& params) override;
  bool PSUpdateRecord(TUpdateKind updateKind, TDataSet& delta) override;
  // Runs a statement with parameters on a query of the dataset's session,
  // database name and database file, and returns the number of rows it
  // changed. The query component, in the layer above, installs it.
  using TStatementRunner = std::function<int(TEasyDataset& dataset, const std::string& sql, const TParams& params)>;
  static void SetStatementRunner(TStatementRunner runner);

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
  void InternalEdit() override;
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
  bool FindRecord(bool restart, bool goForward) override;
  void DoOnNewRecord() override;

  // Joining the database: reason bits of FDBFlags; the dataset holds its
  // database while any is set.
  static constexpr uint16_t dbfCursor = 1 << 0;
  static constexpr uint16_t dbfTableOperation = 1 << 3;
  static constexpr uint16_t dbfProviderStatement = 1 << 10;
  static constexpr uint16_t dbfDeleting = 1 << 12;
  void SetDBFlag(uint16_t flag, bool value);
  TEasyDatabaseHandle* DBMHandle = nullptr;
  // Raises unless no other dataset uses the table.
  void CheckTableNotBusy(const std::string& operation);
  // The open table's indexes were declared or deleted: the definitions are
  // read anew and the list rebuilt; when the current index went, the first
  // index becomes current.
  void IndexesChanged();
  bool FInMemory = false;
  // The current index of the open table, -1 for the physical order.
  int CurrentIndexNo() const { return currentIndex; }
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

  // A key: a record image with the values to search for, whether it was
  // changed, whether its bound is exclusive, and how many index columns it
  // uses (0 all).
  struct TKeyBuffer {
    bool Modified = false;
    bool Exclusive = false;
    int32_t FieldCount = 0;
    std::vector<uint8_t> Record;
  };
  enum { kbSearch, kbRangeStart, kbRangeEnd, kbSaved };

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
  // repeat the previous kept record's distinct key. The SQL condition keeps
  // packed copies of the records it accepts (FKeptRecords) when nothing else
  // narrows the view further.
  void ApplySQLFilter(std::vector<uint8_t>& on);
  void ApplyDistinct(std::vector<uint8_t>& on);
  // The record the SQL condition is evaluated on, for GetFieldValue.
  bool EvaluateSQLFilter();
  // The records of the filter and the master-detail condition, ANDed; false
  // when neither applies.
  bool ConditionRecords(std::vector<uint8_t>& on);
  bool FilterApplies() const;
  // Prepares a parser for a text and options unless it holds them already.
  void PrepareParser(TSearchParser& parser, const std::string& text, TFilterOptions options);
  // The positions [first, last) of the current index's order inside the
  // range.
  void RangePositions(const TIndexOrder& order, int64_t& first, int64_t& last);

  // Searching: the index answering a comparison (-1 none), where its
  // matches stand in that index's order, and the visible position of a
  // physical record (-1 when not visible).
  int MatchingIndex(const TSearchOperation& operation, TFilterOptions options);
  std::vector<std::pair<int64_t, int64_t>> MatchingPositions(int indexNo, const TSearchOperation& operation,
                                                            TFilterOptions options);
  // The run [first, end) of an index's order equal to the comparison's
  // value: by the index's sort keys where IsKeySearch allows, else by
  // comparing the values read.
  bool IsKeySearch(int indexNo, const TSearchOperation& operation);
  std::pair<int64_t, int64_t> CompareSearch(const TIndexOrder& order, const TSearchOperation& operation,
                                            TFilterOptions options);
  int64_t VisiblePositionOf(int64_t recNo);
  int64_t VisiblePositionAt(int64_t indexPosition) const;
  // Where every physical record stands in the current index's order, made
  // once per change of the table: Locate's answer needs no search then.
  const std::vector<int32_t>& IndexPositions();
  // The physical record the conditions select first in the view, -1 none.
  int64_t InternalLocate(const std::vector<TSearchOperation>& conditions, TFilterOptions options);
  // The comparisons "key = value" of Locate and Lookup, one per key field,
  // made as the filter language makes them but without a filter text; false
  // when a value is null or no field is named.
  bool LocateConditions(const std::string& keyFields, const std::vector<TVariant>& keyValues, TFilterOptions options,
                        std::vector<TSearchOperation>& conditions);
  // A record image for the searches, kept from call to call.
  uint8_t* SearchImage();
  TFilterField FilterFieldOf(int32_t fieldNo) const;
  // Makes a visible position current, with the scroll events.
  void MoveToPosition(int64_t position);

  // Key buffers.
  TKeyBuffer& KeyBuffer(int n) { return FKeyBuffers[static_cast<size_t>(n)]; }
  void InitKeyBuffer(TKeyBuffer& key);
  void EditKeyBuffer(int n, bool clear);
  // Leaves the set-key state keeping (commit) or dropping the edits.
  void PostKeyBuffer(bool commit);
  void SetKeyValues(const std::vector<TVariant>& values);
  // The current index's columns a key compares.
  int KeyColumns(const TKeyBuffer& key);
  // The first position of the visible list whose key is not below the key
  // (above it with after), and whether the key there equals it.
  int64_t SearchKey(const TKeyBuffer& key, bool after, bool& equal);

  // Master-detail notices from the link.
  void MasterChanged();
  void MasterDisabled();
  // The master-detail text for the master's current record; empty when the
  // condition does not apply.
  std::string MasterDetailText();
  // Prepares the master-detail condition for the master's current record,
  // or turns it off.
  void UpdateMasterDetailCondition();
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
  // The records the SQL condition accepted, as the table was in state
  // FKeptState, for the walk that follows the open to take without reading
  // the file again.
  std::unique_ptr<TPackedRecords> FKeptRecords;
  int32_t FKeptState = 0;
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
  std::unique_ptr<TSearchParser> FilterParser, MasterDetailParser, FindParser;
  bool FMasterDetailActive = false;
  std::unique_ptr<TEasyMasterDataLink> FMasterLink;
  // Where the records stand in the current index's order, for the table
  // state and index it was made for.
  std::vector<int32_t> FIndexPositions;
  int32_t FIndexPositionsState = 0;
  int FIndexPositionsIndex = -2;
  // Values of one column read by index searches, for the table state they
  // were read in: the first probes of every binary search are the same.
  std::unordered_map<int32_t, TETblDataValue> FProbeValues;
  int32_t FProbeField = -3;
  int32_t FProbeState = 0;
  std::vector<uint8_t> FSearchImage;
  std::vector<uint8_t> FFoundBits;  // the find condition's records
  int32_t FFoundState = 0;          // the table state they were found in
  bool FFoundReady = false;
  std::array<TKeyBuffer, 4> FKeyBuffers;
  int FKeyBuffer = kbSearch;  // the buffer edited in the set-key state
  bool IsRanged = false;
  int64_t tablePosition = -1;
  uint32_t FPositionID = 0;  // the record ID at tablePosition while the list is unchanged; 0 unknown
  int32_t FCurrentRecordID = -1;
  // The record ID of the record being edited, which the edit may change.
  uint32_t FEditedRecordID = 0;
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
