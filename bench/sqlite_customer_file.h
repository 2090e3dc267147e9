// SQLite's side of the benchmarks: a database with the customer table
// SOLVARIS as the engine keeps it, the same 63 columns in the same order and
// the same index (the engine's automatic unique index on the record ID), and
// the same generated customers appended one INSERT at a time.
#pragma once

#include <cstdint>
#include <string>

#include "sample/customer_generator.h"

struct sqlite3;
struct sqlite3_stmt;

// Reads every column of the statement's current row by its type, as a grid
// would, folded into a number so that the reads are not optimised away.
int64_t ReadSqliteRow(sqlite3_stmt* statement);

class TSqliteCustomerFile {
public:
  // Opens (or creates) the database with PRAGMA synchronous=OFF.
  explicit TSqliteCustomerFile(const std::string& fileName);
  ~TSqliteCustomerFile();
  TSqliteCustomerFile(const TSqliteCustomerFile&) = delete;
  TSqliteCustomerFile& operator=(const TSqliteCustomerFile&) = delete;

  // Creates the customer table and its index.
  void CreateTable();
  // One INSERT of a customer with its record ID (in autocommit unless a
  // transaction is open).
  void Append(const TCustomer& customer, uint32_t id);
  void Exec(const std::string& sql);
  // The first column of the first row of a query.
  int64_t QueryInteger(const std::string& sql);
  // Sets the observation of the customer with that ID.
  void SetObservation(uint32_t id, const std::string& text);

private:
  sqlite3_stmt* Prepare(const std::string& sql);
  void Check(int result, const char* what);

  sqlite3* FDb = nullptr;
  sqlite3_stmt* FInsert = nullptr;
  sqlite3_stmt* FSetObservation = nullptr;
};
