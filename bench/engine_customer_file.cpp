// The customer table on the engine's side of the benchmarks.
#include "bench/engine_customer_file.h"

#include <stdexcept>

#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "sample/customer_record.h"

// Opens the database before building the table on it; Close releases them in reverse order. A null
// FDatabase marks the closed state, so a second Close does nothing, but Append and Table need
// FTable and must come before Close.
TEngineCustomerFile::TEngineCustomerFile(const std::string& fileName, bool create)
    : FDatabase(std::make_unique<TEasyDatabaseManager>(fileName)) {
  if (create) FDatabase->CreateDatabase();
  FDatabase->OpenESFSFile();
  FTable = std::make_unique<TEasyDataManager>(kCustomerTableName, *FDatabase);
  if (create) FTable->CreateTable(CustomerColumns());
  if (FTable->OpenTable() != otOk) throw std::runtime_error(std::string("cannot open the table ") + kCustomerTableName);
}

TEngineCustomerFile::~TEngineCustomerFile() {
  // An exception leaving the destructor would terminate the program; a caller that must learn of a
  // failed close calls Close itself.
  try {
    Close();
  } catch (const std::exception&) {
  }
}

void TEngineCustomerFile::Close() {
  if (!FDatabase) return;
  FTable.reset();
  FDatabase->CloseESFSFile();
  FDatabase.reset();
}

void TEngineCustomerFile::Append(const TCustomer& customer, uint32_t id) { AppendCustomer(*FTable, customer, id); }
