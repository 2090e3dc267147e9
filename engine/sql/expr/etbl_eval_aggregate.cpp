// The accumulating part of the aggregates COUNT, COUNT(*), SUM, AVG, MIN and
// MAX: Init starts a group, Accumulate takes one row, GetDataValue gives the
// aggregate so far. The grouping operator that drives them sits above.
#include <string>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/expr/etbl_expr_node.h"
#include "engine/sql/expr/etbl_value_arithmetic.h"
#include "engine/sql/expr/etbl_value_compare.h"
#include "engine/sql/expr/etbl_value_convert.h"

namespace {

// A value's identity for DISTINCT: its type byte and its bytes.
std::string DistinctKey(const TETblDataValue& value) {
  std::string key(1, static_cast<char>(value.DataType));
  key.append(reinterpret_cast<const char*>(value.pData()), static_cast<size_t>(value.DataSize()));
  return key;
}

}  // namespace

void TETblExprNodeAggregated::Init() {
  TETblExprNode::Init();
  count = 0;
  AvgSum.Clear();
  Data.Clear();
  FSeenValues.clear();
}

void TETblExprNodeAggregated::Accumulate() {
  if (Operator == doCOUNTALL) {
    ++count;
    return;
  }
  const TETblDataValue& value = Children.at(0)->GetDataValue(nullptr);
  if (value.IsNull) return;
  if (distinct && !FSeenValues.insert(DistinctKey(value)).second) return;
  switch (Operator) {
    case doCOUNT:
      ++count;
      break;
    case doSUM:
    case doAVG: {
      if (!IsNumericType(value.DataType))
        throw ETblException(2109, "", {std::string(Operator == doSUM ? "sum" : "avg")});
      // Integers are summed in 64 bits, so that a sum beyond the argument's
      // range does not wrap.
      TETblDataValue& sum = Operator == doSUM ? Data : AvgSum;
      if (sum.IsNull) sum = IsIntegerType(value.DataType) ? ConvertValue(value, ftLargeint) : value;
      else AddValue(sum, value, "+");
      ++count;
      break;
    }
    case doMIN:
    case doMAX: {
      const TETblCompareResult order = Data.IsNull ? ecrRightNull : CompareValues(value, Data, false, false);
      if (order == ecrRightNull || order == (Operator == doMIN ? ecrLower : ecrGreater)) Data = value;
      break;
    }
    default:
      throw Exception("Unknown Operator");
  }
}

const TETblDataValue& TETblExprNodeAggregated::GetDataValue(TETblEvalDataSet* dataSet) {
  switch (Operator) {
    case doCOUNT:
    case doCOUNTALL:
      Data.SetAsInteger(static_cast<int32_t>(count));
      break;
    case doSUM:
    case doMIN:
    case doMAX:
      if (Data.IsNull) Data.SetNull(GetDataType());
      break;
    case doAVG:
      if (count == 0) {
        Data.SetNull(GetDataType());
      } else if (AvgSum.DataType == ftLargeint) {
        // The average of integers is an integer, truncated toward zero.
        TETblDataValue average;
        average.SetAsLargeint(AvgSum.AsLargeint() / count);
        Data = ConvertValue(average, GetDataType());
      } else {
        TETblDataValue divisor;
        divisor.SetAsLargeint(count);
        Data = ConvertValue(DivideValues(AvgSum, divisor), AvgSum.DataType);
      }
      break;
    default:
      break;
  }
  return Data;
}
