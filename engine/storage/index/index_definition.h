// An index definition of a table: its name, key columns, per-column
// direction and case rule and its declared options, as held in memory and as
// stored in the table's index file; and how a declared index becomes one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/record/table_format.h"
#include "platform/db/index_defs.h"

struct IndexHeaderType {
  std::string indexName;
  std::vector<int32_t> indexFields;  // key column numbers; -1 the record ID
  std::vector<uint8_t> indexOrders;  // bit per key column: descending
  std::vector<uint8_t> indexCaseIns;  // bit per key column: compared without case
  uint8_t ignoreCase = 0;  // the whole index was declared case-insensitive
  uint8_t descending = 0;  // the whole index was declared descending
  uint8_t indexOptions = 0;

  int indexCount() const { return static_cast<int>(indexFields.size()); }
  bool ColumnDescending(int k) const { return (indexOrders[k / 8] >> (k % 8)) & 1; }
  bool ColumnCaseInsensitive(int k) const { return (indexCaseIns[k / 8] >> (k % 8)) & 1; }
  // Temporary indexes live only in memory.
  bool Temporary() const { return !indexName.empty() && indexName[0] == '$'; }
};

// The longest index name a table of that version stores.
int MaxStoredIndexNameLength(double version);
// Column types an index key may use.
bool IsIndexableType(TFieldType type);
// The names of a column list.
std::vector<std::string> SplitColumnList(const std::string& list);

// Builds the definition of a declared index, raising the engine error for an
// unknown column and the messages for an empty or taken name, an empty column
// list and a column type no key can use. Names already taken are compared
// without case. checkNameLength is false for the automatic indexes, whose
// generated names may use the whole stored length.
IndexHeaderType MakeIndexHeader(const TIndexDef& def, const TableHeaderType& table,
                                const std::vector<TFieldHeader>& fields,
                                const std::vector<IndexHeaderType>& existing, bool checkNameLength = true);
// The declaration of a stored index, its key columns named; key column -1,
// the record ID, takes sequenceName.
TIndexDef IndexDefOf(const IndexHeaderType& index, const std::vector<TFieldHeader>& fields,
                     const std::string& sequenceName);
// The automatic indexes: the unique one on the record ID, and with
// withColumnIndexes one per column that is not a BLOB or bytes, plus a
// case-insensitive one per string column.
std::vector<TIndexDef> AutoIndexDefs(const TableHeaderType& table, const std::vector<TFieldHeader>& fields,
                                     bool withColumnIndexes);

// The definitions of a new table: the automatic indexes, then the declared
// ones, whose names are checked as stored names first.
std::vector<IndexHeaderType> DeclareTableIndexes(const TableHeaderType& table, const std::vector<TFieldHeader>& fields,
                                                 const std::vector<TIndexDef>& indexDefs, bool autoIndexes);

// A definition as the index file stores it, in the layout of the version.
void AppendIndexHeader(std::vector<uint8_t>& out, const IndexHeaderType& header, double version);
// Reads one stored definition from [pos, end), advancing pos. False when it
// is cut short, has an empty name, too many key columns (above
// 10 x (fieldCount + 1)^2), or key columns the table does not have.
bool DecodeIndexHeader(const uint8_t*& pos, const uint8_t* end, double version,
                       const std::vector<TFieldHeader>& fields, IndexHeaderType& header);
