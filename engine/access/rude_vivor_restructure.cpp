// TRudeVivor's restructure: the table is built anew from the definitions
// under a name of its own, its records are copied across column by column,
// and only when every record came across does the new table take the
// original's place.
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

// base, followed by a number when a table of the database has that name.
std::string FreeTableName(TEasyDatabaseManager& files, const std::string& base) {
  auto taken = [&](const std::string& name) {
    return std::any_of(std::begin(TRudeVivor::kTableFileExts), std::end(TRudeVivor::kTableFileExts),
                       [&](const char* ext) { return files.aaFileExists(name + ext, fsmDefault); });
  };
  std::string name = base;
  for (int n = 1; taken(name); ++n) name = base + std::to_string(n);
  return name;
}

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

void TRudeVivor::RestructureTable() { RestructureTable(Encrypted, Password, BLOBBlockSize, BLOBCompression); }

void TRudeVivor::RestructureTable(bool newEncrypted, const std::string& newPassword, int32_t newBLOBBlockSize,
                                  TCompressionLevel newBLOBCompression) {
  CheckClosed("RestructureTable");
  // Without definitions the table would lose every column.
  if (FieldDefs().Count() == 0) throw Exception(kRestructureError + "no field definitions.");
  TSessionLock lock(LockingSession());
  TTableOperation operation(*this, dbfTableOperation);
  CheckExists("RestructureTable");
  CheckTableNotBusy("RestructureTable");
  TEasyDatabaseManager& files = DBMHandle->Files();
  std::shared_ptr<TEasyDataManager> original = TableManager();
  if (original->OpenTable() != otOk)
    throw Exception(kRestructureError + "can not open table \"" + TableName() + "\".");

  TEasyDataManager table(FreeTableName(files, TableName() + "_restructure"), files);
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
  original->RenameTable(FreeTableName(files, name + "_old"));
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
