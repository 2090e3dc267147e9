// The index file of a table (table name + ".idx"): a 16-byte header (the
// table's change counter when the orders were written, the number of
// definitions, the version), the definitions, then one order per definition
// when the table has records. Temporary indexes are never written.
//
// A rewrite that keeps the definitions writes the header's counter last: a
// file whose writing was cut short carries a counter no table state
// matches, so its orders count as stale and are rebuilt on open. A rewrite
// that changes the definitions (an index declared or deleted) would lose
// them all if cut short, so it goes through the table's journal.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_order.h"
#include "engine/storage/record/table_format.h"

class TAbstractFile;
class TFileWriteBatch;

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
// Adds to the batch the writing of the definitions that are not temporary
// and, when the table has records, their orders (orders[i] belongs to
// headers[i]), and the cut after the last byte. The batch is marked to go
// through the journal when the definitions differ from the file's.
void WriteIndexFile(TFileWriteBatch& batch, TAbstractFile& file, const TableHeaderType& table,
                    const std::vector<IndexHeaderType>& headers, const std::vector<TIndexOrder>& orders);
// Makes the file's orders count as stale before the table's records change
// on disk: a process that dies before the next complete write leaves orders
// that are rebuilt, never trusted.
void MarkIndexFileStale(TAbstractFile& file, int32_t state);
