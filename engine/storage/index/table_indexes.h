// TTableIndexes: the indexes of one open table: their definitions, their
// orders with up-to-date flags, keeping the orders in step as records are
// added, changed and deleted, and loading and saving the index file. Owned
// by the table's TEasyDataManager, which holds the lock around every call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/environment.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_key.h"
#include "engine/storage/index/index_order.h"
#include "engine/storage/record/table_format.h"

class TAbstractFile;
class TFileWriteBatch;

// When a change keeps every order sorted at once, and when orders may go
// stale to be rebuilt on next use: small tables changed in a rapid burst
// skip the work.
class TIndexMaintenancePolicy {
public:
  static constexpr uint64_t ThresholdDelay = 1000;        // ms between calls that make a burst
  static constexpr int ThresholdDelayMaxCount = 100;      // calls of a burst that still maintain
  static constexpr int64_t ThresholdRecordCount = 10;     // above this the orders are always maintained

  // nowMs: the time of the call.
  bool IsUpdateIndexesNowRecommended(int64_t recordCount, uint64_t nowMs);

private:
  uint64_t LastIOOpTime = 0;
  int ThresholdDelayNo = 0;
  bool FCalled = false;
};

class TTableIndexes {
public:
  // Told when an order is built: start (percent 0), finish (percent 100).
  using TBuildNotifier = std::function<void(bool start, bool finish, int percent)>;
  // The environment's clock times the maintenance policy.
  TTableIndexes(const TableHeaderType& table, const std::vector<TFieldHeader>& fields, const TRecordLayout& layout,
                TRecordSource source, TRecordScan scan, TBuildNotifier notify, const TEnvironment& env);
  ~TTableIndexes();

  // Takes the definitions and orders from the index file (null when there
  // is none). A damaged file gives the automatic indexes anew; stale or
  // damaged orders are rebuilt. Returns true when the file should be
  // rewritten because its definitions were replaced.
  bool Load(TAbstractFile* file);
  // Adds the writing of the file to the batch; stale orders are built
  // first. Saved() once the batch is committed.
  void Save(TFileWriteBatch& batch, TAbstractFile& file);
  void Saved() { FFileState = FTable.state; }
  // Whether the file on disk lacks the current orders.
  bool NeedsSaving() const { return !FFileState || *FFileState != FTable.state; }
  // Called before the table's records change on disk.
  void BeforeRecordsWritten(TAbstractFile& file);

  // The record operations, with the physical numbers before the change; the
  // result is the record's position in the current index (its physical
  // number for -1). RecordAdded comes after the record is in place;
  // RecordUpdated and RecordDeleted come before the change.
  int64_t RecordAdded(int64_t recNo, const uint8_t* image, int currentIndex);
  int64_t RecordUpdated(int64_t recNo, const uint8_t* image, int currentIndex);
  int64_t RecordDeleted(int64_t recNo, int currentIndex);
  // Every record is gone.
  void Cleared();

  // Declares an index and builds its order.
  void Add(const TIndexDef& def, bool checkNameLength = true);
  // Declares an in-memory index on the columns and returns its generated
  // name, "$_IDX_" and a number not yet in use.
  std::string AddTemporary(const std::string& fields, const std::string& descFields,
                           const std::string& caseInsFields);
  void Delete(int indexNo);
  void DeleteAll();
  // The automatic indexes that are not there yet.
  void CreateAutoIndexes(bool withColumnIndexes);

  // By name, ignoring case; -1 when there is none.
  int Find(const std::string& name) const;
  int Count() const { return static_cast<int>(FHeaders.size()); }
  const std::vector<IndexHeaderType>& Headers() const { return FHeaders; }
  // The order, built first when stale.
  const TIndexOrder& Order(int indexNo);

  void BuildIndex(int indexNo, bool notify);
  // Every order, showing progress.
  void BuildAllIndexes();
  // Every stale order.
  void UpdateAllIndexes();
  // Where a record stands in an order, or -1.
  int64_t aaFindIndexValue(int indexNo, int64_t recNo);
  // The positions [first, end) in the order of the records whose key equals
  // the image's.
  std::pair<int64_t, int64_t> EqualRange(int indexNo, const uint8_t* image);

private:
  void Append(IndexHeaderType header);
  bool Maintained(int indexNo, int currentIndex, bool now) const;
  void RebuildStaleWhenLarge(int64_t recordCount);

  const TableHeaderType& FTable;
  const std::vector<TFieldHeader>& FFields;
  const TRecordLayout& FLayout;
  TRecordSource FSource;
  TRecordScan FScan;
  TBuildNotifier FNotify;
  const TEnvironment& FEnv;
  TIndexMaintenancePolicy FPolicy;

  std::vector<IndexHeaderType> FHeaders;
  std::vector<std::unique_ptr<TIndexKeyComparer>> FKeys;
  // Beside each comparer, the keys it made, kept exact on every record
  // change whether or not the order itself is maintained.
  std::vector<std::unique_ptr<TIndexKeyCache>> FKeyCaches;
  std::vector<TIndexOrder> FOrders;
  std::vector<bool> FUpdated;
  // The table state whose orders the file on disk holds, if any.
  std::optional<int32_t> FFileState;
};
