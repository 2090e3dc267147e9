// The type and size of each node's result, as result columns report them.
#include <algorithm>

#include "engine/sql/expr/etbl_expr_node.h"
#include "engine/sql/expr/etbl_value_convert.h"

namespace {

// The room a child's value takes as text.
int32_t TextSizeOf(const TETblExprNode& child) {
  // Longest text of each type in characters, sign and point included: -32768 takes 6, -2147483648
  // takes 11, -9223372036854775808 takes 20 and -922337203685477.5808 takes 21. A text child
  // brings its own size, and an unlisted type adds nothing.
  switch (child.GetDataType()) {
    case ftString: case ftBytes: case ftWideString: return child.GetDataSize();
    case ftSmallint: return 6;
    case ftInteger: case ftAutoInc: return 11;
    case ftWord: case ftBoolean: return 5;
    case ftFloat: case ftDate: case ftTime: case ftDateTime: return 26;
    case ftCurrency: return 21;
    case ftLargeint: return 20;
    default: return 0;
  }
}

bool IsTextResult(TFieldType type) { return type == ftString || type == ftBytes || type == ftWideString; }

}  // namespace

// Folds the children's types from left to right through CommonType, starting from ftUnknown, which
// is also the answer for a node without children.
TFieldType TETblExprNode::GetDataType() const {
  TFieldType type = ftUnknown;
  for (const TETblExprNodePtr& child : Children) type = CommonType(type, child->GetDataType());
  return type;
}

// Adds up the room of all children, enough for their texts joined: a string of size 20 and an
// Integer give 31, or 62 when the result is wide, at two bytes per character. Other results report
// 0.
int32_t TETblExprNode::ChildrenTextSize(TFieldType resultType) const {
  if (!IsTextResult(resultType)) return 0;
  int32_t size = 0;
  for (const TETblExprNodePtr& child : Children) size += TextSizeOf(*child);
  return resultType == ftWideString ? 2 * size : size;
}

int32_t TETblExprNode::GetDataSize() const {
  switch (Operator) {
    case doADD: case doCONCAT: case doMIN: case doMAX: case doCAST:
      return ChildrenTextSize(GetDataType());
    default:
      return 0;
  }
}

// While FAO is null there is no column to ask, so the node reports ftUnknown, and size 0 below,
// instead of failing.
TFieldType TETblExprNodeField::GetDataType() const { return FAO ? FAO->FieldType(FieldNumber) : ftUnknown; }

int32_t TETblExprNodeField::GetDataSize() const { return FAO ? FAO->FieldSize(FieldNumber) : 0; }

TFieldType TETblExprNodeArithmetic::GetDataType() const {
  const bool oneArgument = Children.size() == 1;
  switch (Operator) {
    case doDIV: return ftFloat;
    case doMOD: return ftLargeint;
    case doHEX: return ftString;
    case doROUND: case doTRUNCATE: return oneArgument ? ftInteger : ftFloat;
    case doRANDOM: return Children.empty() ? ftFloat : ftLargeint;
    // Only the first argument decides: when it is an integer the result is Largeint, even if the
    // second is Float.
    case doPOWER: return IsIntegerType(Children.at(0)->GetDataType()) ? ftLargeint : ftFloat;
    case doCEILING: case doFLOOR: case doSIGN: return ftInteger;
    default: return TETblExprNode::GetDataType();
  }
}

TFieldType TETblExprNodeIsNullFunction::GetDataType() const {
  return Children.size() == 1 ? ftBoolean : TETblExprNode::GetDataType();
}

int32_t TETblExprNodeIsNullFunction::GetDataSize() const {
  if (Children.size() == 1) return 0;
  // Takes the larger size, not the sum as CONCAT does, and needs two children, since operator[]
  // does not check.
  return std::max(Children[0]->GetDataSize(), Children[1]->GetDataSize());
}

TFieldType TETblExprNodeAggregated::GetDataType() const {
  // Counts are settled before the argument is looked at, because at(0) throws for a node without
  // children.
  if (Operator == doCOUNT || Operator == doCOUNTALL) return ftInteger;
  const TFieldType argument = Children.at(0)->GetDataType();
  // Float and Currency sums keep their type; all others are reported as Largeint, so the sum of a
  // Smallint column is wider than the column.
  if (Operator == doSUM) return argument == ftFloat || argument == ftCurrency ? argument : ftLargeint;
  return argument;
}

TFieldType TETblExprNodeStringFunction::GetDataType() const {
  switch (Operator) {
    case doLENGTH: case doPOS: return ftInteger;
    case doCONCAT: return TETblExprNode::GetDataType();
    default: return Children.at(0)->GetDataType();
  }
}

int32_t TETblExprNodeStringFunction::GetDataSize() const {
  switch (Operator) {
    case doLENGTH: case doPOS: return 0;
    case doCONCAT: return TETblExprNode::GetDataSize();
    default: return Children.at(0)->GetDataSize();
  }
}

TFieldType TETblExprNodeDateFunction::GetDataType() const {
  switch (Operator) {
    case doSYSDATE: case doTODATE: return ftDateTime;
    case doCURRENT_DATE: return ftDate;
    case doCURRENT_TIME: return ftTime;
    case doTOSTRING: case doDAYNAME: case doMONTHNAME: return ftString;
    default: return ftWord;
  }
}

int32_t TETblExprNodeDateFunction::GetDataSize() const {
  switch (Operator) {
    case doTOSTRING: return TDateFormater(FFormat).GetStringMaxSize();
    // Nine characters hold the longest English names, Wednesday and September.
    case doDAYNAME: case doMONTHNAME: return 9;
    default: return 0;
  }
}
