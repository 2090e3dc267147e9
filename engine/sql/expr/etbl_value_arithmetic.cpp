// Adding and dividing values.
#include "engine/sql/expr/etbl_value_arithmetic.h"

#include "engine/errors/etbl_exception.h"
#include "engine/sql/expr/etbl_value_convert.h"
#include "platform/text/ansi.h"

void AddValue(TETblDataValue& sum, const TETblDataValue& value, const char* opName) {
  if (value.IsNull) return;
  const TFieldType type = CommonType(sum.DataType, value.DataType);
  // The date may stand on either side, so 3 + date works like date + 3; the sum is formed in days
  // as a floating-point number.
  if (IsDateType(type)) {
    // Two date types meet in their common type; otherwise the date side's type stays.
    const TFieldType resultType = IsDateType(sum.DataType) && IsDateType(value.DataType) ? type
                                  : IsDateType(sum.DataType)                            ? sum.DataType
                                                                                        : value.DataType;
    // A side that already has a date type is read as it stands; only the other side is converted
    // first, so that DateTimeOf can read its number of days.
    const auto asNumber = [type](const TETblDataValue& v) {
      return DateTimeOf(IsDateType(v.DataType) ? v : ConvertValue(v, type));
    };
    TETblDataValue result;
    SetDateTime(result, resultType, asNumber(sum) + asNumber(value));
    sum = std::move(result);
    return;
  }
  switch (type) {
    case ftString:
      sum.SetAsString(ConvertValue(sum, ftString).AsString() + ConvertValue(value, ftString).AsString());
      return;
    case ftWideString:
      sum.SetAsWideString(ConvertValue(sum, ftWideString).AsWideString() +
                          ConvertValue(value, ftWideString).AsWideString());
      return;
    case ftFloat: case ftCurrency:
      sum.SetAsFloat(FloatOf(sum) + FloatOf(value), type);
      return;
    default:
      if (!IsIntegerType(type)) throw ETblException(2091, "", {std::string(opName)});
      // Added as unsigned because signed overflow is undefined: the largest Largeint plus 1 wraps
      // to the lowest. SetInteger then stores the 64-bit sum as the common type.
      SetInteger(sum, type,
                 static_cast<int64_t>(static_cast<uint64_t>(IntegerOf(sum)) + static_cast<uint64_t>(IntegerOf(value))));
  }
}

TETblDataValue DivideValues(const TETblDataValue& left, const TETblDataValue& right) {
  TETblDataValue result;
  // Smallint, Word and Largeint are left out, so they divide as Float: 7 / 2 gives 3 for two
  // Integers but 3.5 for two Smallints.
  const auto isInteger = [](TFieldType t) { return t == ftInteger || t == ftAutoInc; };
  if (isInteger(left.DataType) && isInteger(right.DataType)) {
    const int64_t divisor = IntegerOf(right);
    if (divisor == 0) throw EDivByZero();
    // In 64 bits, so that the lowest Integer divided by -1 wraps instead of trapping.
    result.SetAsInteger(static_cast<int32_t>(static_cast<uint32_t>(IntegerOf(left) / divisor)));
    return result;
  }
  const double divisor = FloatOf(right);
  // Tested explicitly because floating-point division by zero would yield infinity or NaN instead
  // of raising an error.
  if (divisor == 0) throw EDivByZero();
  result.SetAsFloat(FloatOf(left) / divisor);
  return result;
}
