// The customer table on SQLite's side of the benchmarks. Texts are stored as
// the same Windows-1252 bytes the engine stores, dates as day numbers and
// money as doubles, so that both sides hold the same bytes of data.
#include "bench/sqlite_customer_file.h"

#include <sqlite3.h>

#include <stdexcept>

namespace {

// Creates, fills and queries the customer table through SQLite's C API, over one connection per
// object. Append and SetObservation each prepare their statement on first use and keep it, so
// later calls only bind, step and reset. Preparing names the table, so CreateTable must have run
// on the database before either. The results of open, prepare, exec and step go through Check,
// which turns a failure into an exception carrying SQLite's message.
const char* SqlType(TFieldType type) {
  switch (type) {
    case ftDate:
      return "INTEGER";
    case ftCurrency:
      return "REAL";
    default:
      return "TEXT";
  }
}

}  // namespace

TSqliteCustomerFile::TSqliteCustomerFile(const std::string& fileName) {
  Check(sqlite3_open(fileName.c_str(), &FDb), "open");
  Exec("PRAGMA synchronous=OFF");
}

TSqliteCustomerFile::~TSqliteCustomerFile() {
  // Finalizing a null statement does nothing, so this also holds when no row was appended or
  // updated. The connection goes last because sqlite3_close refuses while statements are still
  // open.
  sqlite3_finalize(FInsert);
  sqlite3_finalize(FSetObservation);
  sqlite3_close(FDb);
}

void TSqliteCustomerFile::Check(int result, const char* what) {
  if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
    throw std::runtime_error(std::string("SQLite ") + what + ": " + sqlite3_errmsg(FDb));
}

sqlite3_stmt* TSqliteCustomerFile::Prepare(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(FDb, sql.c_str(), -1, &statement, nullptr), "prepare");
  return statement;
}

void TSqliteCustomerFile::Exec(const std::string& sql) {
  Check(sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, nullptr), sql.c_str());
}

int64_t TSqliteCustomerFile::QueryInteger(const std::string& sql) {
  sqlite3_stmt* statement = Prepare(sql);
  const int result = sqlite3_step(statement);
  // A query without rows gives 0, and so does a NULL in the first column. The statement is
  // finalized before Check can throw, so a failed step does not leak it.
  const int64_t value = result == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
  sqlite3_finalize(statement);
  Check(result, sql.c_str());
  return value;
}

void TSqliteCustomerFile::CreateTable() {
  std::string sql = std::string("CREATE TABLE ") + kCustomerTableName + " (ID INTEGER NOT NULL";
  for (const TFieldDef& column : CustomerColumns()) sql += ", " + column.Name + " " + SqlType(column.DataType);
  Exec(sql + ")");
  // The engine's automatic index: unique on the record ID.
  Exec(std::string("CREATE UNIQUE INDEX ID_UNIQUE ON ") + kCustomerTableName + " (ID)");
}

void TSqliteCustomerFile::Append(const TCustomer& customer, uint32_t id) {
  if (!FInsert) {
    std::string sql = std::string("INSERT INTO ") + kCustomerTableName + " VALUES (?";
    for (size_t i = 0; i < customer.size(); ++i) sql += ",?";
    FInsert = Prepare(sql + ")");
  }
  sqlite3_bind_int64(FInsert, 1, id);
  for (size_t i = 0; i < customer.size(); ++i) {
    // SQLite numbers parameters from 1 and the ID takes the first, so customer[0] binds at 2 and
    // customer[1] at 3.
    const int at = static_cast<int>(i) + 2;
    const TCustomerValue& value = customer[i];
    if (const std::string* text = std::get_if<std::string>(&value)) {
      // SQLITE_STATIC makes SQLite use the caller's bytes without copying them. They only have to
      // last until the step below, and the next Append binds every parameter again before
      // stepping.
      sqlite3_bind_text(FInsert, at, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    } else if (const TDayNumber* day = std::get_if<TDayNumber>(&value)) {
      sqlite3_bind_int(FInsert, at, day->Value);
    } else if (const double* amount = std::get_if<double>(&value)) {
      sqlite3_bind_double(FInsert, at, *amount);
    } else {
      sqlite3_bind_null(FInsert, at);
    }
  }
  const int result = sqlite3_step(FInsert);
  // Reset comes before Check, so the kept statement can be used again even when the insert failed
  // and Check throws.
  sqlite3_reset(FInsert);
  Check(result, "INSERT");
}

void TSqliteCustomerFile::SetObservation(uint32_t id, const std::string& text) {
  if (!FSetObservation)
    FSetObservation = Prepare(std::string("UPDATE ") + kCustomerTableName + " SET OBS = ? WHERE ID = ?");
  sqlite3_bind_text(FSetObservation, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  sqlite3_bind_int64(FSetObservation, 2, id);
  const int result = sqlite3_step(FSetObservation);
  sqlite3_reset(FSetObservation);
  // An ID that matches no row is not an error: the UPDATE then changes nothing and the step still
  // ends in SQLITE_DONE.
  Check(result, "UPDATE");
}

// Integers add their value, reals their truncated value, texts their length in bytes and NULLs
// nothing: a row of 7, 2.9, a five-byte text and NULL gives 7 + 2 + 5 = 14.
int64_t ReadSqliteRow(sqlite3_stmt* statement) {
  int64_t sum = 0;
  for (int i = 0; i < sqlite3_column_count(statement); ++i) {
    switch (sqlite3_column_type(statement, i)) {
      case SQLITE_INTEGER:
        sum += sqlite3_column_int64(statement, i);
        break;
      case SQLITE_FLOAT:
        sum += static_cast<int64_t>(sqlite3_column_double(statement, i));
        break;
      case SQLITE_TEXT:
        sqlite3_column_text(statement, i);
        sum += sqlite3_column_bytes(statement, i);
        break;
      default:
        break;
    }
  }
  return sum;
}
