// TRudeVivor's restructure: the table is built anew from the definitions
// under a name of its own, its records are copied across column by column,
// and only when every record came across does the new table take the
// original's place. The swap renames the files one by one, so a process
// that dies on the way is finished by the next one to open the table: the
// names of the rebuilt table and of the original set aside are fixed, and
// which of their files exist tells how far it came.
#include <algorithm>
#include <iterator>
#include <limits>

#include "engine/access/easy_database_handle.h"
#include "engine/access/easy_session.h"
#include "engine/access/record_value.h"
#include "engine/access/rude_vivor.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/sys/exception.h"

namespace {

const std::string kRestructureError = "Error in TEasyDataset.InternalRestructureTable - ";

// The names of the rebuilt table until it takes the table's place, and of
// the original while it is set aside; "$" keeps them apart from the names
// of tables made through SQL.
std::string BuiltName(const std::string& table) { return table + "$restructure"; }
std::string SetAsideName(const std::string& table) { return table + "$old"; }

// The declared indexes; those named "@" the engine makes itself.
std::vector<TIndexDef> DeclaredIndexDefs(const TIndexDefs& defs) {
  std::vector<TIndexDef> declared;
  std::copy_if(defs.Items().begin(), defs.Items().end(), std::back_inserter(declared),
               [](const TIndexDef& def) { return def.Name.empty() || def.Name[0] != '@'; });
  return declared;
}

// Appends every record of from to to: each column takes the value of the
// column of its name (case ignored; the name of the sequence gives the
// record ID), converted to its type, and is null when there is none. The
// next record ID is the original's. Raises when a value does not convert.
void CopyRecords(TEasyDataManager& from, TEasyDataManager& to) {
  const std::vector<TFieldHeader>& columns = to.Fields();
  std::vector<int> sources;
  for (const TFieldHeader& column : columns) sources.push_back(from.InternalGetFieldNo(column.Name, false));
  std::vector<uint8_t> stored(static_cast<size_t>(from.Layout().recInfoBufferSize));
  std::vector<uint8_t> image(static_cast<size_t>(to.Layout().recInfoBufferSize));
  std::vector<std::string> blobs(columns.size());
  TETblDataValue value;
  for (int64_t recNo = 0; recNo < from.RecordCount(); ++recNo) {
    from.ReadRecord(recNo, stored.data());
    std::fill(image.begin(), image.end(), 0);
    to.Layout().SetRecordID(image.data(), from.Layout().RecordID(stored.data()));
    for (size_t f = 0; f < columns.size(); ++f) {
      const int fieldNo = static_cast<int>(f);
      const int source = sources[f];
      blobs[f].clear();
      if (source < -1) {
        to.Layout().SetNull(image.data(), fieldNo, true);
        continue;
      }
      const bool blobSource = source >= 0 && IsBlobType(from.Fields()[static_cast<size_t>(source)].Type);
      std::string bytes = blobSource ? from.aaReadBLOBValue(source, recNo) : std::string();
      if (IsBlobType(columns[f].Type)) {
        if (!blobSource) {
          ReadRecordValue(from.Layout(), from.Fields(), stored.data(), source, value);
          bytes = BlobBytesOf(value);
        }
        blobs[f] = std::move(bytes);
        to.Layout().SetNull(image.data(), fieldNo, blobs[f].empty());
        continue;
      }
      if (!blobSource) ReadRecordValue(from.Layout(), from.Fields(), stored.data(), source, value);
      else if (bytes.empty()) value.SetNull(ftString);
      else value.SetAsString(bytes);
      WriteRecordValue(to.Layout(), columns, image.data(), fieldNo, value);
    }
    const int64_t at = to.aaAddRecord(image.data(), -1);
    for (size_t f = 0; f < columns.size(); ++f)
      if (!blobs[f].empty()) to.aaWriteBLOBValue(blobs[f], static_cast<int>(f), at);
  }
  const int32_t counter = from.TableHeader().sequenceValue;
  if (counter > to.TableHeader().sequenceValue && counter < std::numeric_limits<int32_t>::max())
    to.SetAutoIncValue(counter + 1);
}

}  // namespace

// Each table file is renamed .dat first and deleted .dat last, so the .dat
// files tell the stage: no set-aside .dat, the swap had not begun (a rebuilt
// table goes); a rebuilt .dat still there, the original was being set
// aside; otherwise the rebuilt table was taking its place. Either way the
// swap is carried through, and the original goes.
void FinishRestructure(TEasyDatabaseManager& files, const std::string& tableName) {
  const std::string built = BuiltName(tableName), setAside = SetAsideName(tableName);
  auto exists = [&](const std::string& table, const char* ext) { return files.aaFileExists(table + ext, fsmDefault); };
  auto move = [&](const std::string& from, const std::string& to) {
    for (const char* ext : TRudeVivor::kTableFileExts)
      if (exists(from, ext) && !files.aaRenameFile(from + ext, to + ext, fsmDefault))
        throw Exception(kRestructureError + from + ext + " file cannot be renamed.");
  };
  if (!exists(setAside, ".dat")) {
    if (exists(built, ".dat")) TEasyDataManager(built, files).DeleteTable();
    return;
  }
  if (exists(built, ".dat")) move(tableName, setAside);
  move(built, tableName);
  TEasyDataManager(setAside, files).DeleteTable();
}

void TRudeVivor::RestructureTable() { RestructureTable(Encrypted, Password, BLOBBlockSize, BLOBCompression); }

void TRudeVivor::RestructureTable(bool newEncrypted, const std::string& newPassword, int32_t newBLOBBlockSize,
                                  TCompressionLevel newBLOBCompression) {
  CheckClosed("RestructureTable");
  // Without definitions the table would lose every column.
  if (FieldDefs().Count() == 0) throw Exception(kRestructureError + "no field definitions.");
  TSessionLock lock(LockingSession());
  TTableOperation operation(*this, dbfTableOperation);
  TEasyDatabaseManager& files = DBMHandle->Files();
  FinishRestructure(files, TableName());
  CheckExists("RestructureTable");
  CheckTableNotBusy("RestructureTable");
  std::shared_ptr<TEasyDataManager> original = TableManager();
  if (original->OpenTable() != otOk)
    throw Exception(kRestructureError + "can not open table \"" + TableName() + "\".");

  TEasyDataManager table(BuiltName(TableName()), files);
  try {
    table.SetPassword(newPassword);
    table.SetEncrypted(newEncrypted);
    table.SetBlobCompression(newBLOBCompression);
    table.SetBlobBlockSize(newBLOBBlockSize);
    table.CreateTable(FieldDefs().Items(), DeclaredIndexDefs(IndexDefs()), FAutoIndexes);
    if (table.OpenTable() != otOk) throw Exception("can not open table \"" + table.TableName() + "\".");
    CopyRecords(*original, table);
    table.CloseTable();
  } catch (const std::exception& e) {
    original->CloseTable();
    try {
      table.DeleteTable();
    } catch (const std::exception&) {
    }
    throw Exception(kRestructureError + e.what());
  }

  // The original goes aside until the new table has its name.
  const std::string name = TableName();
  original->RenameTable(SetAsideName(name));
  try {
    table.RenameTable(name);
  } catch (...) {
    original->RenameTable(name);
    table.DeleteTable();
    throw;
  }
  original->DeleteTable();
  Encrypted = newEncrypted;
  Password = newPassword;
  BLOBBlockSize = newBLOBBlockSize;
  BLOBCompression = newBLOBCompression;
}
