// TRudeVivor: the table component, a TEasyDataset on one stored table, with
// the operations on the table as a whole: create, delete, empty, rename and
// copy it, ask whether it exists, keep it in memory and save it back,
// repair and restructure it, declare and delete its indexes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/access/easy_dataset.h"
#include "engine/storage/codec/compression_level.h"
#include "engine/storage/files/file_store_mode.h"

// How AddRecords stores the rows of another dataset: all appended; only
// those matching a record by the current index's key, updating it; those
// updating, the others appended; the table emptied first, then all
// appended.
enum TAddRecordsMode { arAppend, arUpdate, arAppendUpdate, arReplace };

class TEasyDatabaseManager;

// Carries a restructure of the table that a dead process left half done
// through to its end; nothing when there is none.
void FinishRestructure(TEasyDatabaseManager& files, const std::string& tableName);

class TRudeVivor : public TEasyDataset {
public:
  using TEasyDataset::TEasyDataset;

  // BLOB settings and encryption of a table to create.
  int32_t BLOBBlockSize = 512;
  TCompressionLevel BLOBCompression = clNone;
  bool Encrypted = false;
  // On an active table: whether the engine made its per-column indexes
  // (more than one index name begins with "@"); otherwise the setting for
  // a table to create or restructure.
  bool AutoIndexes();
  void SetAutoIndexes(bool value) { FAutoIndexes = value; }

  // Creates the table from FieldDefs and IndexDefs (persistent fields not
  // among the definitions are added to them), replacing a table of that
  // name that nobody uses.
  void CreateTable();
  void CreateTable(const std::string& newTableName);
  void DeleteTable();
  void EmptyTable();
  bool Exists();
  static std::string GetTableFileExtension() { return ".dat"; }
  // The files a table may have.
  static constexpr const char* kTableFileExts[] = {".dat", ".idx", ".bif", ".bdf"};

  // Rename and copy a closed table nobody else uses; newDatabaseName names
  // a database of the session (or a database file), empty for the same one.
  void RenameTable(const std::string& newTableName);
  void CopyTable(const std::string& newTableName, const std::string& newDatabaseName = {});

  // Setting it on an open table reopens it: leaving memory first writes the
  // table back to the database's store and drops the memory copy.
  void SetInMemory(bool value);
  // Writes an open in-memory table back to the database's store.
  void SaveTable();
  // Writes the open table's pending changes to its files.
  void FlushBuffers();

  // Copies what can be read of the closed table into a fresh one; false,
  // with what was lost in log, when something was.
  bool RepairTable(std::string& log);
  // Rebuilds the closed table from FieldDefs and IndexDefs (indexes named
  // "@" are the engine's own, made anew), keeping the records and the values
  // of the columns that keep their names, converted to their new types;
  // the table stays as it was when any value cannot be carried over. The
  // second form also sets the encryption, password and BLOB settings.
  void RestructureTable();
  void RestructureTable(bool newEncrypted, const std::string& newPassword, int32_t newBLOBBlockSize,
                        TCompressionLevel newBLOBCompression);

  // Stores the rows of dataset (its columns of the same names) in the open
  // table; false when a row could not be stored, with the reason for each
  // such row in log.
  bool AddRecords(TDataSet& dataset, TAddRecordsMode mode, std::string& log);

  // Indexes of the open table; options are the ix* bits, the column lists
  // names separated by ";" or ",".
  void AddIndex(const std::string& name, const std::string& fields, uint8_t options = 0,
                const std::string& descFields = {}, const std::string& caseInsFields = {});
  void DeleteIndex(const std::string& name);
  void DeleteAllIndexes();

  // The tables of the dataset's database.
  std::vector<std::string> GetTableNameList();
  static std::vector<TFieldType> GetSupportedFieldTypes();
  static bool IsFieldTypeSupported(TFieldType type);

private:
  // Holds the database for the length of a table operation on a closed
  // dataset.
  class TTableOperation {
  public:
    TTableOperation(TRudeVivor& table, uint16_t flag) : FTable(table), FFlag(flag) { FTable.SetDBFlag(FFlag, true); }
    ~TTableOperation() {
      try {
        FTable.SetDBFlag(FFlag, false);
      } catch (const std::exception&) {
      }
    }
    TTableOperation(const TTableOperation&) = delete;
    TTableOperation& operator=(const TTableOperation&) = delete;

  private:
    TRudeVivor& FTable;
    uint16_t FFlag;
  };
  // Raise the texts of an operation (the name after "Internal") on an open
  // dataset and on a table that does not exist.
  void CheckClosed(const std::string& operation) const;
  void CheckExists(const std::string& operation);
  // The names of the current index's key columns; none without one.
  std::vector<std::string> CurrentKeyFields();
  // The table's files in the database's store mode of this dataset.
  TaaFileStoreMode StoreMode() const { return FInMemory ? fsmInMemory : fsmDefault; }

  bool FAutoIndexes = false;
};
