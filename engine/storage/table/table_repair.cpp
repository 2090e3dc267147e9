// Repairing a table by copying it into a fresh one.
//
// The original is read through a read-only view of the database, so that the
// backup stays byte for byte what the table was: opening it writes nothing,
// and a damaged BLOB index is replaced by empty headers in memory only. The
// new table gets its declared indexes after the copy, each order built once.
#include "engine/storage/table/table_repair.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/index/index_definition.h"
#include "platform/sys/exception.h"

namespace {

const char* const kTableFileExts[] = {".dat", ".idx", ".bif", ".bdf"};
const std::string kRepairError = "Error in TEasyDataset.RepairTable - ";
const std::string kInvalidStructure = kRepairError + "invalid table structure.";

// The same database, read-only; it shares the store the database has open
// in its registry.
TEasyDatabaseManager ReadOnlyView(TEasyDatabaseManager& database) {
  return TEasyDatabaseManager(database.DatabaseName(), {}, dfmNormal, database.InMemory(), true,
                              database.Registry());
}

bool AnyTableFileExists(TEasyDatabaseManager& database, const std::string& table) {
  return std::any_of(std::begin(kTableFileExts), std::end(kTableFileExts),
                     [&](const char* ext) { return database.aaFileExists(table + ext, fsmDefault); });
}

// The table's name followed by "_backup", and by a number when that is taken.
std::string BackupTableName(TEasyDatabaseManager& database, const std::string& table) {
  const std::string base = table + "_backup";
  std::string name = base;
  for (int n = 1; AnyTableFileExists(database, name); ++n) name = base + std::to_string(n);
  return name;
}

// Every data manager of the process opens a table's files through the one
// shared store, which refuses to open a file twice.
bool TableInUse(TEasyDatabaseManager& database, const std::string& table) {
  try {
    database.CloseFile(database.OpenFile(table + ".dat", fsmDefault, true, false, false));
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

// Renames the table's files; when one fails, those already renamed go back.
bool MoveTable(TEasyDatabaseManager& database, const std::string& from, const std::string& to) {
  std::vector<std::string> moved;
  for (const char* ext : kTableFileExts) {
    if (!database.aaFileExists(from + ext, fsmDefault)) continue;
    if (!database.aaRenameFile(from + ext, to + ext, fsmDefault)) {
      for (const std::string& done : moved) database.aaRenameFile(to + done, from + done, fsmDefault);
      return false;
    }
    moved.push_back(ext);
  }
  return true;
}

TOpenTableResult OpenOrFail(TEasyDataManager& table) {
  try {
    // Single-record cache pages: a record that cannot be deciphered spoils
    // no neighbour.
    return table.OpenTable(true);
  } catch (const std::exception&) {
    return otCannotOpenFiles;
  }
}

// The columns as a definition declares them; a visible auto-increment column
// comes first, as it is stored apart from the others anyway.
std::vector<TFieldDef> ColumnDefs(const TEasyDataManager& table) {
  std::vector<TFieldDef> defs;
  const TableHeaderType& header = table.TableHeader();
  if (header.ShowAutoInc == kShowAutoInc) defs.push_back({header.sequenceName, ftAutoInc, 0, false});
  for (const TFieldHeader& field : table.Fields()) {
    const int32_t declared = field.Type == ftString       ? field.Size - 1
                             : field.Type == ftWideString ? field.Size - 2
                                                          : field.Size;
    defs.push_back({field.Name, field.Type, declared, field.Required});
  }
  return defs;
}

// The original's indexes that the new table lacks, as declarations; key
// column -1, the record ID, takes the new table's sequence name.
std::vector<TIndexDef> MissingIndexDefs(TEasyDataManager& original, TEasyDataManager& table) {
  std::vector<TIndexDef> defs;
  for (const IndexHeaderType& index : original.IndexHeaders())
    if (!index.Temporary() && !table.IsIndexExists(index.indexName))
      defs.push_back(IndexDefOf(index, original.Fields(), table.TableHeader().sequenceName));
  return defs;
}

// Appends one record with its BLOB values to the new table; false when it
// cannot be read or stored, and then nothing of it stays.
bool CopyRecord(TEasyDataManager& from, TEasyDataManager& to, int64_t recNo) {
  const TRecordLayout& source = from.Layout();
  const TRecordLayout& target = to.Layout();
  const std::vector<TFieldHeader>& fields = from.Fields();
  std::vector<uint8_t> stored(source.recInfoBufferSize);
  std::vector<std::string> values(fields.size());
  try {
    from.ReadRecord(recNo, stored.data());
    for (size_t f = 0; f < fields.size(); ++f)
      if (IsBlobType(fields[f].Type)) values[f] = from.aaReadBLOBValue(static_cast<int>(f), recNo);
  } catch (const std::exception&) {
    return false;
  }
  // Field by field: an older table lays out its null bitmap differently. A
  // BLOB column is null exactly when its value is empty.
  std::vector<uint8_t> image(target.recInfoBufferSize, 0);
  std::memcpy(image.data(), stored.data(), static_cast<size_t>(source.recordSize));
  target.SetRecordID(image.data(), source.RecordID(stored.data()));
  for (size_t f = 0; f < fields.size(); ++f) {
    const int fieldNo = static_cast<int>(f);
    target.SetNull(image.data(), fieldNo,
                   IsBlobType(fields[f].Type) ? values[f].empty() : source.IsNull(stored.data(), fieldNo));
  }
  const int64_t recordsBefore = to.RecordCount();
  try {
    const int64_t recNoThere = to.aaAddRecord(image.data(), -1);
    for (size_t f = 0; f < fields.size(); ++f)
      if (!values[f].empty()) to.aaWriteBLOBValue(values[f], static_cast<int>(f), recNoThere);
    return true;
  } catch (const std::exception&) {
    if (to.RecordCount() > recordsBefore) to.aaDeleteRecord(-1, recordsBefore);
    return false;
  }
}

// Copies every record in physical order, logging those that cannot be;
// false when any could not. The next record ID of the new table is then the
// original's.
bool CopyRecords(TEasyDataManager& original, TEasyDataManager& table, std::string& log,
                 const TTableRepairProgress& progress) {
  bool complete = true;
  const int64_t count = original.RecordCount();
  for (int64_t recNo = 0; recNo < count; ++recNo) {
    if (!CopyRecord(original, table, recNo)) {
      log += "Error in TRudeVivor.RepairTable - error while saving data. Invalid record #" + std::to_string(recNo) +
             "\r\n";
      complete = false;
    }
    if (progress) progress(static_cast<int>((recNo + 1) * 100 / count));
  }
  const int32_t counter = original.TableHeader().sequenceValue;
  if (counter > table.TableHeader().sequenceValue && counter < std::numeric_limits<int32_t>::max())
    table.SetAutoIncValue(counter + 1);
  return complete;
}

}  // namespace

bool RepairTable(TEasyDatabaseManager& database, const std::string& tableName, const std::string& password,
                 std::string& log, const TTableRepairProgress& progress) {
  if (!database.aaFileExists(tableName + ".dat", fsmDefault))
    throw Exception("Error in TEasyDataset.InternalRepairTable - table \"" + tableName + "\" does not exist.");
  if (TableInUse(database, tableName))
    throw Exception("TEasyDataSet.InternalRepairTable - Table is busy, table " + tableName);
  const std::string backupName = BackupTableName(database, tableName);
  if (!MoveTable(database, tableName, backupName)) throw Exception(kRepairError + "can not rename table.");

  TEasyDatabaseManager view = ReadOnlyView(database);
  TEasyDataManager original(backupName, view);
  original.SetPassword(password);
  TOpenTableResult opened = OpenOrFail(original);
  const bool blobIndexLost = opened == otBlobIndexCorrupt;
  if (blobIndexLost) {
    original.SetRepairing(true);
    opened = OpenOrFail(original);
  }
  if (opened != otOk) {
    MoveTable(database, backupName, tableName);
    log += kRepairError + "can not open table:" + backupName;
    return false;
  }

  TEasyDataManager table(tableName, database);
  // Puts the original back under its name, without the new table.
  auto restore = [&] {
    original.CloseTable();
    try {
      table.DeleteTable();
    } catch (const std::exception&) {
    }
    MoveTable(database, backupName, tableName);
  };
  std::vector<TIndexDef> indexDefs;
  try {
    table.SetPassword(password);
    table.SetEncrypted(original.IsTableEncrypted());
    table.SetBlobCompression(static_cast<TCompressionLevel>(original.TableHeader().blobCompressed));
    table.SetBlobBlockSize(original.BlobBlockSize());
    table.CreateTable(ColumnDefs(original));
    if (table.OpenTable() != otOk) throw Exception(kInvalidStructure, ekDamagedFile);
    indexDefs = MissingIndexDefs(original, table);
    DeclareTableIndexes(table.TableHeader(), table.Fields(), indexDefs, false);  // raises for what cannot be
  } catch (const std::exception&) {
    restore();
    throw Exception(kInvalidStructure, ekDamagedFile);
  }

  // The values a damaged BLOB index held are lost to the copy, though not to
  // the backup.
  if (blobIndexLost) log += kRepairError + "BLOB index is damaged, BLOB values are lost.\r\n";
  bool complete = !blobIndexLost;
  try {
    complete = CopyRecords(original, table, log, progress) && complete;
    for (const TIndexDef& def : indexDefs)
      table.AddIndex(def.Name, def.Fields, true, def.CaseInsFields, def.DescFields, def.Options);
    table.SaveIndexesToDisk();
    table.CloseTable();
  } catch (const std::exception&) {
    restore();
    throw;
  }
  original.CloseTable();
  if (complete) {
    TEasyDataManager(backupName, database).DeleteTable();
    return true;
  }
  log += "Errors occured while repairing table. Original table is copied as \"" + backupName + "\"";
  return false;
}

bool TablePasswordFits(TEasyDatabaseManager& database, const std::string& tableName, const std::string& password) {
  if (!database.aaFileExists(tableName + ".dat", fsmDefault)) return true;
  TEasyDatabaseManager view = ReadOnlyView(database);
  TEasyDataManager table(tableName, view);
  table.SetPassword(password);
  const TOpenTableResult opened = OpenOrFail(table);
  return opened != otNoPassword && opened != otWrongPassword;
}
