// Comparison of two values in their common type.
#include "engine/sql/expr/etbl_value_compare.h"

#include <string>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/expr/etbl_value_convert.h"
#include "platform/text/ansi.h"

namespace {

template <class T>
TETblCompareResult Order(T left, T right) {
  if (left == right) return ecrEqual;
  return left < right ? ecrLower : ecrGreater;
}

// Only the sign of the collation result counts, not its size.
TETblCompareResult OrderOf(int collation) { return collation == 0 ? ecrEqual : collation < 0 ? ecrLower : ecrGreater; }

}  // namespace

TETblCompareResult CompareValues(const TETblDataValue& left, const TETblDataValue& right, bool partialCompare,
                                 bool caseInsensitive) {
  // Must come before the one-sided tests, or two NULLs would be reported as ecrLeftNull. The
  // conversions further down rely on both values being set.
  if (left.IsNull && right.IsNull) return ecrBothNull;
  if (left.IsNull) return ecrLeftNull;
  if (right.IsNull) return ecrRightNull;
  const TFieldType type = CommonType(left.DataType, right.DataType);
  if (type == ftUnknown) throw ETblException(25, "");
  const TETblDataValue a = ConvertValue(left, type);
  const TETblDataValue b = ConvertValue(right, type);
  switch (type) {
    case ftString: {
      std::string x = a.AsString();
      const std::string y = b.AsString();
      // Cuts only the left text: Smithson against Smith becomes Smith and is equal, while Smi
      // against Smith stays short and is not. An empty right text equals any left one.
      if (partialCompare && x.size() > y.size()) x.resize(y.size());
      return OrderOf(caseInsensitive ? AnsiCompareText(x, y) : AnsiCompareStr(x, y));
    }
    case ftWideString: {
      std::u16string x = a.AsWideString();
      const std::u16string y = b.AsWideString();
      if (partialCompare && x.size() > y.size()) x.resize(y.size());
      return OrderOf(caseInsensitive ? WideCompareText(x, y) : WideCompareStr(x, y));
    }
    // These types all fit in 64 bits, so one integer comparison serves them, Boolean included.
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint: case ftBoolean:
      return Order(IntegerOf(a), IntegerOf(b));
    case ftFloat: case ftCurrency:
      return Order(a.AsFloat(), b.AsFloat());
    case ftDate:
      return Order(a.AsDate(), b.AsDate());
    case ftTime:
      return Order(a.AsTime(), b.AsTime());
    case ftDateTime: {
      int32_t dayA = 0, msecA = 0, dayB = 0, msecB = 0;
      DecodeDateTimeValue(a.AsDateTime(), dayA, msecA);
      DecodeDateTimeValue(b.AsDateTime(), dayB, msecB);
      // Equality goes by whole day and millisecond, since two doubles for the same moment can
      // differ in their last bits; only unequal moments are ordered by the raw value.
      if (dayA == dayB && msecA == msecB) return ecrEqual;
      return a.AsDateTime() < b.AsDateTime() ? ecrLower : ecrGreater;
    }
    default:
      throw ETblException(28, "");
  }
}
