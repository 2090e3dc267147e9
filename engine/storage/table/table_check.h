// The integrity check of a database's tables: for each table its header and
// column definitions, its record count against the length of its record
// file, every record's checksum text where the table keeps one (enciphered
// tables), every stored index order a permutation of the records in key
// order, and its BLOB index against the BLOB data file: every value's blocks
// inside the file, no block used twice, the free list apart from the values,
// and every value's checksum text matching its bytes. Files are opened
// read-only and never changed; damage becomes a finding, never a crash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/container/container_check.h"

class TEasyDatabaseManager;

struct TTableCheckResult {
  int32_t TablesChecked = 0;
  int64_t RecordsChecked = 0;
  std::vector<TCheckFinding> Findings;
};

// Checks every table of the database; password deciphers enciphered tables.
TTableCheckResult CheckTables(TEasyDatabaseManager& database, const std::string& password);
