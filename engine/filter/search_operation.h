// The entries of a parsed filter: TSearchOperation, one elementary
// comparison of a field with a value or one Boolean operator or parenthesis,
// the filter options, and the rule by which one comparison matches one
// record.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/expr/etbl_data_value.h"
#include "engine/sql/expr/etbl_row_source.h"
#include "platform/db/filter_options.h"

enum TSearchOperator : uint8_t { soEQ, soNEQ, soLTE, soGTE, soLT, soGT, soLike, soNotLike, soIsNull, soIsNotNull };

enum TBoolOperator : uint8_t { boNone, boNot, boAnd, boOr, boOpenParenthesis, boCloseParenthesis };


struct TSearchOperation {
  TBoolOperator BoolOp = boNone;
  int32_t FieldNo = -1;  // -1 for the record-ID pseudo-field
  std::string FieldName;
  TSearchOperator SearchOp = soEQ;
  bool bPartialCompare = false;
  // The value in the field's type; NULL for "is null" and "is not null".
  TETblDataValue ValueBuffer;
};

// Whether the record's field satisfies the comparison: the field and the
// value compared in the field's type (without case under foCaseInsensitive,
// as a prefix when the entry is partial), a NULL field ordered before every
// value; a NULL value matches only NULL fields with soEQ and only the others
// with soNEQ; soLike and soNotLike match the field's text (NULL as the empty
// text) against the value as a LIKE pattern.
bool IsOperationMatching(const TSearchOperation& operation, TFilterOptions options, TETblRowSource& record);
