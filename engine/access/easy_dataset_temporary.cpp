// TEasyDataset's temporary tables: the tables a query writes its results
// into. One lives in the database's temporary store, whose files are deleted
// when the table closes, so nothing of it outlives the datasets using it.
#include "engine/access/easy_dataset.h"

#include "engine/access/easy_database_handle.h"
#include "engine/access/easy_session.h"
#include "engine/storage/table/easy_data_manager.h"

void TEasyDataset::CreateTemporaryTable() {
  CheckInactive();
  TSessionLock lock(LockingSession());
  SetDBFlag(dbfTableOperation, true);
  try {
    // Connected as temporary before it is created, so that the table's files
    // go to the temporary store; creating leaves a temporary table open.
    std::shared_ptr<TEasyDataManager> manager = DBMHandle->Files().GetDataManager(FTableName);
    manager->ConnectDataset({this, false, true, [this] { Close(); }});
    try {
      manager->CreateTable(FieldDefs().Items());
    } catch (...) {
      manager->DisconnectDataset(this);
      throw;
    }
    FTemporaryTable = true;
    FCreatedTemporary = std::move(manager);
    Open();
  } catch (...) {
    if (FCreatedTemporary) {
      FCreatedTemporary->DisconnectDataset(this);
      FCreatedTemporary.reset();
    }
    FTemporaryTable = false;
    SetDBFlag(dbfTableOperation, false);
    throw;
  }
  SetDBFlag(dbfTableOperation, false);
}

void TEasyDataset::DeleteTemporaryTable() {
  if (!FTemporaryTable) return;
  Close();
  FTemporaryTable = false;
}
