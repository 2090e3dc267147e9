// TEasyDataManager's index operations: loading and writing the index file of
// an open table, declaring and deleting indexes, and telling connected
// datasets while orders are built. The orders themselves live in
// TTableIndexes.
//
// The index file is written when an index is declared or deleted, when its
// definitions had to be recreated, and when the table closes (or is copied
// or saved). A flush does not rewrite the orders, which would cost 4 bytes
// per record and index on every post: before the records first change on
// disk, the file's counter is marked stale instead (one 4-byte write), and a
// table whose writer died before closing rebuilds its orders on open.
#include <string>

#include "engine/storage/easy_data_manager.h"
#include "engine/storage/table_indexes.h"
#include "platform/sys/clock.h"
#include "platform/sys/exception.h"

TTableIndexes& TEasyDataManager::Indexes(const char* operation) {
  if (!FIndexes) throw Exception(std::string("Error in TEasyDataManager.") + operation + " - table is not opened.");
  return *FIndexes;
}

void TEasyDataManager::LoadIndexesFromDisk() {
  FIndexes = std::make_unique<TTableIndexes>(
      FTableHeader, FFieldHeaderList, FLayout, [this](int64_t recNo) { return CachedRecord(recNo); },
      [this](const TRecordVisitor& visit) { ScanRecords(visit); },
      [this](bool start, bool finish, int percent) { NotifyBuildProgress(start, finish, percent); }, GetTickCount);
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
  indexes.Save(*FIndexFile);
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
  if (!inMemory) SaveIndexesToDisk();
}

std::string TEasyDataManager::CreateTemporaryIndex(const std::string& fields, const std::string& descFields,
                                                   const std::string& caseInsFields) {
  TGuard guard(*this);
  return Indexes("CreateTemporaryIndex").AddTemporary(fields, descFields, caseInsFields);
}

bool TEasyDataManager::IsIndexExists(const std::string& name) { return InternalGetIndexNo(name) >= 0; }

void TEasyDataManager::DeleteIndex(const std::string& name, bool inMemory) {
  TGuard guard(*this);
  TTableIndexes& indexes = Indexes("DeleteIndex");
  if (name.empty()) throw Exception("Error in TEasyDataManager.DeleteIndex - name is empty.");
  const int indexNo = indexes.Find(name);
  if (indexNo < 0) throw Exception("Error in TEasyDataManager.DeleteIndex - index \"" + name + "\" doesn't exist!");
  indexes.Delete(indexNo);
  if (!inMemory) SaveIndexesToDisk();
}

void TEasyDataManager::DeleteAllIndexes() {
  TGuard guard(*this);
  Indexes("DeleteAllIndexes").DeleteAll();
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
