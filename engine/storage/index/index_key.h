// TIndexKeyComparer: compares two record images by an index's key, column by
// column: the record ID as an unsigned number, nulls first, strings by the
// locale's collation (with or without case), numbers, dates and times by
// value, descending columns inverted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/index/index_definition.h"
#include "engine/storage/record/table_format.h"

class TIndexKeyComparer {
public:
  TIndexKeyComparer(const IndexHeaderType& index, const std::vector<TFieldHeader>& fields,
                    const TRecordLayout& layout);

  // Negative when a sorts before b, zero when their keys are equal. partial
  // compares strings only over the shorter value (a search by a prefix).
  // Dates are whole days and date-times are rounded to whole milliseconds,
  // so two values that differ at all differ by more than the 1e-8 day
  // within which dates count as equal.
  int Compare(const uint8_t* a, const uint8_t* b, bool partial = false) const;
  // Appends the record's key as bytes that sort (std::string_view::compare)
  // as Compare sorts the records, so that building an order collates each
  // string once instead of at every comparison.
  void AppendSortKey(const uint8_t* record, std::string& key) const;

private:
  struct TKeyColumn {
    int32_t FieldNo;  // -1 the record ID
    TFieldType Type;
    int32_t Offset;
    int32_t Size;
    bool CaseInsensitive;
    bool Inverted;
  };

  int CompareValues(const TKeyColumn& column, const uint8_t* a, const uint8_t* b, bool partial) const;
  void AppendValueKey(const TKeyColumn& column, const uint8_t* slot, std::string& key) const;

  std::vector<TKeyColumn> FColumns;
  const TRecordLayout& FLayout;
};
