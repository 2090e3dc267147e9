// One filter comparison on one record.
#include "engine/filter/search_operation.h"

#include "engine/sql/expr/etbl_like.h"
#include "engine/sql/expr/etbl_value_compare.h"
#include "engine/sql/expr/etbl_value_convert.h"

// Decides one comparison for one record by reading the field and taking one of three paths. The
// LIKE operators match both sides as text, a NULL value only tests whether the field is NULL, and
// the rest turn the order found by CompareValues into a yes or no.
bool IsOperationMatching(const TSearchOperation& operation, TFilterOptions options, TETblRowSource& record) {
  TETblDataValue field;
  record.GetFieldValue(operation.FieldNo, field);
  const bool caseInsensitive = (options & foCaseInsensitive) != 0;
  const TETblDataValue& value = operation.ValueBuffer;
  switch (operation.SearchOp) {
    case soLike:
    case soNotLike: {
      bool matches;
      // One wide side makes both wide, so the pattern and the text have the same character type.
      if (field.DataType == ftWideString || value.DataType == ftWideString)
        matches = LikeMatch(ConvertValue(field, ftWideString).AsWideString(),
                            ConvertValue(value, ftWideString).AsWideString(), caseInsensitive);
      else
        matches = LikeMatch(ConvertValue(field, ftString).AsString(), ConvertValue(value, ftString).AsString(),
                            caseInsensitive);
      return matches == (operation.SearchOp == soLike);
    }
    default:
      break;
  }
  if (value.IsNull) {
    if (operation.SearchOp == soEQ) return field.IsNull;
    if (operation.SearchOp == soNEQ) return !field.IsNull;
    return false;
  }
  TETblCompareResult order = CompareValues(field, value, operation.bPartialCompare, caseInsensitive);
  // A NULL field counts as lower than a value, so it satisfies <, <= and <> but not =, > or >=.
  if (order == ecrLeftNull) order = ecrLower;
  switch (operation.SearchOp) {
    case soEQ: return order == ecrEqual;
    case soNEQ: return order != ecrEqual;
    case soLTE: return order != ecrGreater;
    case soGTE: return order != ecrLower;
    case soLT: return order == ecrLower;
    case soGT: return order == ecrGreater;
    default: return false;
  }
}
