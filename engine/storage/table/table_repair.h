// Repairing a table: the table is moved aside under a backup name, and what
// can still be read of its records and BLOB values is copied, in physical
// order, into a fresh table of the same columns, indexes, BLOB compression
// and password. The backup goes when everything came across; otherwise it
// stays, and the log says what was lost and where the original is.
#pragma once

#include <functional>
#include <string>

class TEasyDatabaseManager;

// Percent of the records copied, after each record.
using TTableRepairProgress = std::function<void(int percent)>;

// Repairs the table of that name; password opens an enciphered table and
// enciphers its new copy. True when every record and BLOB value was copied.
// False, with the reasons appended to log, when the table could not be
// opened (it keeps its own name) or when something was lost (the original is
// kept under the backup name). Raises, leaving the table as it was, when it
// does not exist, is open elsewhere, cannot be moved aside, or its
// definitions cannot be recreated.
bool RepairTable(TEasyDatabaseManager& database, const std::string& tableName, const std::string& password,
                 std::string& log, const TTableRepairProgress& progress = nullptr);

// Whether the password opens the table: always for a table that is not
// enciphered or cannot be read at all. Changes nothing.
bool TablePasswordFits(TEasyDatabaseManager& database, const std::string& tableName, const std::string& password);
