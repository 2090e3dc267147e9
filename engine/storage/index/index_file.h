// The index file of a table (table name + ".idx"): a 16-byte header (the
// table's change counter when the orders were written, the number of
// definitions, the version), the definitions, then one order per definition
// when the table has records. Temporary indexes are never written.
//
// The header's counter is written last: a file whose writing was cut short
// carries a counter no table state matches, so its orders count as stale
// and are rebuilt on open.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_order.h"
#include "engine/storage/record/table_format.h"

class TAbstractFile;

inline constexpr int64_t kIndexFileHeaderSize = 16;

struct TIndexFileContents {
  // False when the file is too short, holds no definitions or a damaged one.
  bool DefinitionsValid = false;
  // Definitions named "@..." read before any damage.
  int AutoIndexCount = 0;
  std::vector<IndexHeaderType> Headers;
  // True when the file's counter matches the table's and every order is
  // whole; the orders are then those of Headers, in the same sequence.
  bool OrdersValid = false;
  std::vector<TIndexOrder> Orders;
};

// Reads the file as far as it can be trusted; never raises for damage.
// withOrders false reads the definitions alone.
TIndexFileContents ReadIndexFile(TAbstractFile& file, const TableHeaderType& table,
                                 const std::vector<TFieldHeader>& fields, bool withOrders);
// Writes the definitions that are not temporary and, when the table has
// records, their orders (orders[i] belongs to headers[i]); cuts the file
// after the last byte.
void WriteIndexFile(TAbstractFile& file, const TableHeaderType& table, const std::vector<IndexHeaderType>& headers,
                    const std::vector<TIndexOrder>& orders);
// Makes the file's orders count as stale before the table's records change
// on disk: a process that dies before the next complete write leaves orders
// that are rebuilt, never trusted.
void MarkIndexFileStale(TAbstractFile& file, int32_t state);
