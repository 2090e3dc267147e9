// The engine's side of the benchmarks: a database file with the customer
// table SOLVARIS open, appending generated customers as posting a record
// does, reading and changing observations, deleting customers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sample/customer_generator.h"

class TEasyDatabaseManager;
class TEasyDataManager;

class TEngineCustomerFile {
public:
  // Opens the database file and its customer table; create makes the file
  // and an empty table first.
  TEngineCustomerFile(const std::string& fileName, bool create);
  // Closes the table and the file.
  ~TEngineCustomerFile();
  TEngineCustomerFile(const TEngineCustomerFile&) = delete;
  TEngineCustomerFile& operator=(const TEngineCustomerFile&) = delete;

  TEasyDataManager& Table() { return *FTable; }
  // Appends a customer with its record ID and writes its observation; the
  // caller flushes.
  void Append(const TCustomer& customer, uint32_t id);
  // Writes the table and closes it and the file; the destructor then has
  // nothing left to do.
  void Close();

private:
  std::unique_ptr<TEasyDatabaseManager> FDatabase;
  std::unique_ptr<TEasyDataManager> FTable;
};
