// TRudeVivor's operations on the table as a whole.
#include "engine/access/rude_vivor.h"

#include "engine/access/easy_database_handle.h"
#include "engine/access/easy_session.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/record/table_format.h"
#include "platform/sys/exception.h"

class TRudeVivor::TTableOperation {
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

void TRudeVivor::CreateTable() {
  if (Active()) throw Exception("TEasyDataSet.InternalCreateTable - Cannot perform this operation on an open DataSet.");
  if (BLOBBlockSize < 1) throw Exception("TEasyDataSet.InternalCreateTable - BlobBlockSize must be > 0");
  TSessionLock lock(LockingSession());
  TTableOperation operation(*this, dbfTableOperation);
  CheckTableNotBusy("CreateTable");
  for (int i = 0; i < FieldCount(); ++i) {
    TField& field = Fields(i);
    if (field.FieldKind == fkData && FieldDefs().IndexOf(field.FieldName) < 0)
      FieldDefs().Add(field.FieldName, field.DataType(), field.Size(), field.Required);
  }
  std::shared_ptr<TEasyDataManager> manager = TableManager();
  manager->SetPassword(Password);
  manager->SetEncrypted(Encrypted);
  manager->SetBlobCompression(BLOBCompression);
  manager->SetBlobBlockSize(BLOBBlockSize);
  manager->CreateTable(FieldDefs().Items(), IndexDefs().Items(), AutoIndexes);
}

void TRudeVivor::CreateTable(const std::string& newTableName) {
  SetTableName(newTableName);
  CreateTable();
}

void TRudeVivor::DeleteTable() {
  if (Active()) throw Exception("Error in TEasyDataset.InternalDeleteTable - table is opened.");
  TSessionLock lock(LockingSession());
  TTableOperation operation(*this, dbfDeleting);
  CheckTableNotBusy("DeleteTable");
  TableManager()->DeleteTable();
}

void TRudeVivor::EmptyTable() {
  TSessionLock lock(LockingSession());
  if (Active()) {
    CheckTableNotBusy("EmptyTable");
    DataManager()->EmptyTable();
    Refresh();
    return;
  }
  TTableOperation operation(*this, dbfTableOperation);
  CheckTableNotBusy("EmptyTable");
  std::shared_ptr<TEasyDataManager> manager = TableManager();
  if (manager->OpenTable() != otOk) throw Exception("TEasyDataset.OpenTable - table \"" + TableName() + "\" does not exist.");
  manager->EmptyTable();
  manager->CloseTable();
}

bool TRudeVivor::Exists() {
  if (Active()) return true;
  TSessionLock lock(LockingSession());
  TTableOperation operation(*this, dbfTableOperation);
  return DBMHandle->Files().aaFileExists(TableName() + GetTableFileExtension(), fsmDefault);
}
