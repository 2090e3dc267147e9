// edb's data commands. `sample` creates the customer table in a database file
// (creating the file when it is missing) and fills it from the customer
// generator; `export` writes every row of a table as CSV (RFC 4180) in UTF-8.
// The password of a database file comes from EDB_PASSWORD or --password-file
// (export asks for it on a terminal); an enciphered table is opened with the
// same password.
#include "tools/edb/edb_data.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "sample/customer_generator.h"
#include "sample/customer_record.h"
#include "tools/edb/edb_options.h"
#include "tools/edb/edb_output.h"
#include "tools/edb/edb_values.h"

namespace {

// A whole decimal number from 0 to maximum, the value of an option.
uint64_t ParseCount(const std::string& text, uint64_t maximum, const std::string& option) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > maximum)
    throw EUsageError(option + " needs a whole number from 0 to " + std::to_string(maximum) + ", not '" + text + "'");
  return value;
}

// The text of one column of a record, in UTF-8; empty for null.
std::string CellText(TEasyDataManager& table, const uint8_t* record, int fieldNo, int64_t recNo) {
  const std::optional<std::string> bytes = CellBytes(table, record, fieldNo, recNo);
  if (!bytes) return {};
  return ValueText(table.Fields()[fieldNo].Type, reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
}

}  // namespace

std::optional<std::string> CellBytes(TEasyDataManager& table, const uint8_t* record, int fieldNo, int64_t recNo) {
  const TRecordLayout& layout = table.Layout();
  if (layout.IsNull(record, fieldNo)) return std::nullopt;
  const TFieldHeader& field = table.Fields()[fieldNo];
  if (IsBlobType(field.Type)) return table.aaReadBLOBValue(fieldNo, recNo);
  return std::string(reinterpret_cast<const char*>(record + layout.fieldOffsets[fieldNo]), static_cast<size_t>(field.Size));
}

std::unique_ptr<TEasyDataManager> OpenTableToRead(TEasyDatabaseManager& db, const std::string& tableUtf8,
                                                  const std::string& fileName, const std::string& password) {
  const std::string tableName = Utf8ToAnsi(tableUtf8);
  if (!db.aaFileExists(tableName + ".dat", fsmDefault)) throw Exception("no table " + tableUtf8 + " in " + fileName);
  auto table = std::make_unique<TEasyDataManager>(tableName, db);
  table->SetPassword(password);
  switch (table->OpenTable()) {
    case otOk:
      return table;
    case otNoPassword:
    case otWrongPassword:
      throw Exception("the table " + tableUtf8 + " is enciphered: give its password in EDB_PASSWORD or --password-file");
    default:
      throw Exception("cannot open the table " + tableUtf8);
  }
}

int EdbSample(const TCommandLine& line) {
  const auto count = [&](const char* option, uint64_t fallback, uint64_t maximum) {
    const std::optional<std::string> given = line.Value(option);
    return given ? ParseCount(*given, maximum, option) : fallback;
  };
  const uint64_t customers = count("--customers", 1000, std::numeric_limits<int32_t>::max());
  const uint64_t seed = count("--seed", 1, std::numeric_limits<uint64_t>::max());
  const std::string& fileName = line.Positional[0];

  TEasyDatabaseManager db(fileName, GivenPassword(line).value_or(""));
  if (!db.GetExists()) {
    GivenPassword(line, true);  // refuses a password the new file could not keep
    db.CreateDatabase();
  }
  db.OpenESFSFile();
  // An existing customer table is never replaced: it may hold real customers.
  if (db.aaFileExists(std::string(kCustomerTableName) + ".dat", fsmDefault))
    throw Exception(std::string("the table ") + kCustomerTableName + " already exists in " + fileName);
  {
    TEasyDataManager table(kCustomerTableName, db);
    table.CreateTable(CustomerColumns());
    if (table.OpenTable() != otOk) throw Exception(std::string("cannot open the new table ") + kCustomerTableName);
    TCustomerGenerator generator(seed);
    for (uint64_t n = 1; n <= customers; ++n) AppendCustomer(table, generator.Next(), static_cast<uint32_t>(n));
    table.FlushBuffers();
  }
  db.CloseESFSFile();
  std::printf("%llu customers written to %s\n", static_cast<unsigned long long>(customers), kCustomerTableName);
  return 0;
}

int EdbExport(const TCommandLine& line) {
  std::string password;
  std::unique_ptr<TEasyDatabaseManager> db = OpenDatabase(line, &password);
  const std::unique_ptr<TEasyDataManager> opened = OpenTableToRead(*db, line.Positional[1], line.Positional[0], password);
  TEasyDataManager& table = *opened;
  TEdbOutput out(line.Positional.size() == 3 ? line.Positional[2] : std::string(), line.Positional[0]);
  const TableHeaderType& header = table.TableHeader();
  const bool withId = header.ShowAutoInc == kShowAutoInc;
  const int columns = static_cast<int>(table.Fields().size());
  std::string text;
  if (withId) AppendCsvField(text, true, AnsiToUtf8(header.sequenceName));
  for (int i = 0; i < columns; ++i) AppendCsvField(text, i == 0 && !withId, AnsiToUtf8(table.Fields()[i].Name));
  text += "\r\n";
  // The records stream past: the table's cache does not fill with them.
  table.ScanRecords([&](int64_t recNo, const uint8_t* record) {
    if (withId) AppendCsvField(text, true, std::to_string(table.Layout().RecordID(record)));
    for (int i = 0; i < columns; ++i) AppendCsvField(text, i == 0 && !withId, CellText(table, record, i, recNo));
    text += "\r\n";
    if (text.size() >= 1 << 16) {
      out.Write(text.data(), text.size());
      text.clear();
    }
  });
  out.Write(text.data(), text.size());
  out.Commit();
  return 0;
}
