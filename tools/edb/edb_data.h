// edb's data commands: filling a database with sample customers and writing
// a table out as CSV.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/edb/commands.h"

class TEasyDatabaseManager;
class TEasyDataManager;

// edb sample FILE [--customers N] [--seed S]
int EdbSample(const TCommandLine& line);
// edb export FILE TABLE [OUT.csv]
int EdbExport(const TCommandLine& line);

// Opens a table of the database (the file fileName) for reading, with the
// password of an enciphered table; raises for a table that is missing or
// cannot be opened.
std::unique_ptr<TEasyDataManager> OpenTableToRead(TEasyDatabaseManager& db, const std::string& tableUtf8,
                                                  const std::string& fileName, const std::string& password);
// The stored bytes of one column of a record, a BLOB's value for a BLOB
// column; nothing for null.
std::optional<std::string> CellBytes(TEasyDataManager& table, const uint8_t* record, int fieldNo, int64_t recNo);
