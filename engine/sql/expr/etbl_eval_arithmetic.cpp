// Evaluation of arithmetic: the operators + - * / and MOD, the numeric
// functions (ABS, SIGN, CEILING, FLOOR, POWER, ROUND, TRUNC, RANDOM), the
// bitwise operators and HEX.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/expr/etbl_expr_node.h"
#include "engine/sql/expr/etbl_value_arithmetic.h"
#include "engine/sql/expr/etbl_value_convert.h"
#include "platform/text/ansi.h"

namespace {

// Marked noreturn, so the switches below may end in it without a result.
[[noreturn]] void UnknownOperator() { throw Exception("Unknown Operator"); }

bool IsNumber(const TETblDataValue& value) { return !value.IsNull && IsNumericType(value.DataType); }

// A double as a 64-bit integer, clamped to its range (NaN gives 0).
int64_t ToInt64(double x) {
  // NaN must go first: it fails both range comparisons and would reach the cast, which is
  // undefined for it.
  if (std::isnan(x)) return 0;
  // The literal rounds to 2^63 as a double, one above the largest int64_t, so >= stops every value
  // that the cast could not hold.
  if (x >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

// The width in bits of an integer type.
int BitsOf(TFieldType type) {
  // Types other than the 16-bit and 64-bit ones count as 32 bits, even those that are not
  // integers, so callers check IsIntegerType first.
  return type == ftSmallint || type == ftWord ? 16 : type == ftLargeint ? 64 : 32;
}

// The value's bits as the unsigned number of its width.
uint64_t UnsignedOf(const TETblDataValue& value) {
  const int bits = BitsOf(value.DataType);
  const uint64_t n = static_cast<uint64_t>(IntegerOf(value));
  // The mask removes the sign extension: a Smallint -1 becomes 65535. The 64-bit case stands apart
  // because a shift by 64 is undefined.
  return bits == 64 ? n : n & ((uint64_t{1} << bits) - 1);
}

double PowerOfTen(const TETblDataValue& digits) { return std::pow(10.0, FloatOf(digits)); }

std::mt19937_64& RandomEngine() {
  // Each thread seeds its own engine at first use, so drawing numbers needs no lock.
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

// Writes the bytes in memory order, two digits each with the high half first.
std::string HexOfBytes(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

// Evaluates the children, stores the result in Data and returns a reference to it, so the next
// evaluation of this node overwrites what the caller sees. Operators with their own NULL or type
// rules finish in the first switch; the rest share one argument check and a second switch.
const TETblDataValue& TETblExprNodeArithmetic::GetDataValue(TETblEvalDataSet* dataSet) {
  // Operands, read as values (copies: a child may be evaluated again below).
  auto arg = [&](size_t i) { return Children.at(i)->GetDataValue(dataSet); };
  switch (Operator) {
    case doADD: {
      TETblDataValue sum = arg(0);
      if (!sum.IsNull)  // a NULL first operand makes the sum NULL; later NULLs are skipped
        for (size_t i = 1; i < Children.size(); ++i) AddValue(sum, Children[i]->GetDataValue(dataSet), "+");
      Data = std::move(sum);
      return Data;
    }
    case doSUB: {
      // Only the first child is read: this is the unary minus.
      const TETblDataValue value = arg(0);
      if (value.IsNull) {
        Data = value;
      } else if (value.DataType == ftFloat) {
        Data.SetAsFloat(-value.AsFloat());
      } else if (IsIntegerType(value.DataType)) {
        // Negating in unsigned arithmetic avoids signed overflow, as the smallest 64-bit integer
        // has no positive counterpart.
        SetInteger(Data, value.DataType, static_cast<int64_t>(0 - static_cast<uint64_t>(IntegerOf(value))));
      } else {
        throw ETblException(2089, "", {std::string("-")});
      }
      return Data;
    }
    case doRANDOM:
      if (Children.empty()) {
        Data.SetAsFloat(std::uniform_real_distribution<double>(0.0, 1.0)(RandomEngine()));
      } else {
        const TETblDataValue n = ConvertValue(arg(0), ftLargeint);
        // With an argument n the result lies in 0 to n - 1, so RANDOM(6) gives 0 to 5. An n of 0
        // or less is handled first, because the distribution needs an upper bound not below its
        // lower one.
        if (n.IsNull) Data.SetNull(ftLargeint);
        else if (n.AsLargeint() <= 0) Data.SetAsLargeint(0);
        else Data.SetAsLargeint(std::uniform_int_distribution<int64_t>(0, n.AsLargeint() - 1)(RandomEngine()));
      }
      return Data;
    case doHEX: {
      const TETblDataValue value = arg(0);
      const TETblDataValue styleValue = Children.size() > 1 ? arg(1) : TETblDataValue();
      // A missing, NULL or non-numeric style counts as 0, the plain form without a prefix.
      const int64_t style = IsNumber(styleValue) ? IntegerOf(ConvertValue(styleValue, ftLargeint)) : 0;
      std::string hex;
      if (value.IsNull) {
        // stays empty: NULL
      } else if (IsIntegerType(value.DataType)) {
        char text[24];
        // Pads to the full width of the type, four bits a digit: a Smallint 255 gives "00FF" and
        // -1 gives "FFFF".
        std::snprintf(text, sizeof text, "%0*llX", BitsOf(value.DataType) / 4,
                      static_cast<unsigned long long>(UnsignedOf(value)));
        hex = text;
      } else if (value.DataType == ftString || value.DataType == ftWideString) {
        // The stored terminator is not part of the text and is left out: 'AB' gives "4142".
        const size_t terminator = value.DataType == ftString ? 1 : 2;
        hex = HexOfBytes(value.pData(), static_cast<size_t>(value.DataSize()) - terminator);
      }
      // An empty result stands for a NULL argument or a type that HEX does not take.
      if (hex.empty()) Data.SetNull(ftString);
      else if (style == 1) Data.SetAsString("$" + hex);
      else if (style == 2) Data.SetAsString(AnsiLowerCase("0x" + hex));
      else Data.SetAsString(hex);
      return Data;
    }
    // These operators go on to the shared part below; an unknown one stops here, before any
    // operand is evaluated.
    case doMUL: case doDIV: case doMOD: case doPOWER: case doABS: case doSIGN: case doCEILING: case doFLOOR:
    case doROUND: case doTRUNCATE: case doBitwiseNOT: case doBitwiseAND: case doBitwiseOR: case doXOR:
    case doSHL: case doSHR:
      break;
    default:
      UnknownOperator();
  }

  // The numeric operators and functions: a NULL or non-numeric argument gives NULL.
  const TETblDataValue a = arg(0);
  const TETblDataValue b = Children.size() > 1 ? arg(1) : TETblDataValue();
  const bool twoArguments = Children.size() > 1;
  const bool bitwise = Operator == doBitwiseNOT || Operator == doBitwiseAND || Operator == doBitwiseOR ||
                       Operator == doXOR || Operator == doSHL || Operator == doSHR;
  // The bitwise operators also need integers on both sides. A single argument must not be tested
  // against b, which is then an untyped NULL.
  const bool usable = IsNumber(a) && (!twoArguments || IsNumber(b)) &&
                      (!bitwise || (IsIntegerType(a.DataType) && (!twoArguments || IsIntegerType(b.DataType))));
  const bool integerFirst = IsIntegerType(a.DataType);
  if (!usable || ((Operator == doROUND || Operator == doTRUNCATE) && integerFirst)) {
    Data.SetNull(GetDataType());
    return Data;
  }
  // The binary operators that use it convert both operands to this type, so the result does not
  // depend on which side has the wider one.
  const TFieldType common = twoArguments ? CommonType(a.DataType, b.DataType) : a.DataType;
  switch (Operator) {
    case doMUL:
      // Multiplied as unsigned numbers, so that a product beyond 64 bits wraps instead of being
      // undefined.
      if (IsIntegerType(common))
        SetInteger(Data, common, static_cast<int64_t>(static_cast<uint64_t>(IntegerOf(ConvertValue(a, common))) *
                                                      static_cast<uint64_t>(IntegerOf(ConvertValue(b, common)))));
      else if (common == ftFloat || common == ftCurrency)
        Data.SetAsFloat(FloatOf(a) * FloatOf(b), common);
      else
        throw ETblException(2091, "", {std::string("*")});
      break;
    case doDIV:
      Data = DivideValues(a, b);
      break;
    case doMOD: {
      const int64_t x = IntegerOf(ConvertValue(a, ftLargeint));
      const int64_t y = IntegerOf(ConvertValue(b, ftLargeint));
      if (y == 0) throw EDivByZero();
      // The smallest 64-bit integer % -1 overflows in C++, and the remainder by -1 is 0 anyway.
      // Otherwise the sign follows the dividend: -7 MOD 3 is -1.
      Data.SetAsLargeint(y == -1 ? 0 : x % y);
      break;
    }
    case doPOWER:
      // The first argument alone decides the result type: POWER(2, 0.5) is 1.414... rounded to 1.
      // The power is computed as a double, and ToInt64 clamps one such as 10 to the 30th to the
      // largest Largeint.
      if (integerFirst)
        Data.SetAsLargeint(ToInt64(std::round(std::pow(FloatOf(a), FloatOf(b)))));
      else
        Data.SetAsFloat(std::pow(FloatOf(a), FloatOf(b)));
      break;
    case doABS:
      if (IsIntegerType(a.DataType)) {
        const int64_t n = IntegerOf(a);
        // Uses the unsigned negation of the unary minus, for the same reason.
        SetInteger(Data, a.DataType, n < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(n)) : n);
      } else {
        Data.SetAsFloat(std::fabs(FloatOf(a)), a.DataType);
      }
      break;
    case doSIGN: {
      const double x = FloatOf(a);
      Data.SetAsInteger(x > 0 ? 1 : x < 0 ? -1 : 0);
      break;
    }
    case doCEILING:
    case doFLOOR:
      // An integer is its own ceiling and floor and keeps its type.
      if (integerFirst) Data = a;
      else Data.SetAsInteger(static_cast<int32_t>(ToInt64(Operator == doCEILING ? std::ceil(FloatOf(a)) : std::floor(FloatOf(a)))));
      break;
    case doROUND:
      if (!twoArguments) {
        Data.SetAsLargeint(ToInt64(std::trunc(FloatOf(a) + 0.5)));
      } else {
        const double scale = std::max(1.0, PowerOfTen(b));  // n <= 0 counts as 0
        Data.SetAsFloat(std::trunc((FloatOf(a) + 0.5 / scale) * scale) / scale);
      }
      break;
    case doTRUNCATE:
      if (!twoArguments) {
        Data.SetAsLargeint(ToInt64(std::trunc(FloatOf(a))));
      } else {
        // Negative digits work here and cut before the decimal point: with -2 the scale is 0.01,
        // so 1234.5 becomes 12.345, then 12, then 1200.
        const double scale = PowerOfTen(b);
        Data.SetAsFloat(std::trunc(FloatOf(a) * scale) / scale);
      }
      break;
    case doBitwiseNOT:
      SetInteger(Data, a.DataType, static_cast<int64_t>(~UnsignedOf(a)));
      break;
    case doBitwiseAND:
    case doBitwiseOR:
    case doXOR: {
      // Converting before masking brings both operands to the same width, so a negative Smallint
      // is sign-extended when it meets an Integer.
      const uint64_t x = UnsignedOf(ConvertValue(a, common));
      const uint64_t y = UnsignedOf(ConvertValue(b, common));
      const uint64_t r = Operator == doBitwiseAND ? x & y : Operator == doBitwiseOR ? x | y : x ^ y;
      SetInteger(Data, common, static_cast<int64_t>(r));
      break;
    }
    case doSHL:
    case doSHR: {
      const int bits = BitsOf(common);
      const uint64_t x = UnsignedOf(ConvertValue(a, common));
      // The count wraps at 32, or at 64 for 64-bit values, so 33 shifts an Integer by 1. The
      // unsigned cast keeps a negative count in range: -1 becomes 31, or 63 for 64 bits.
      const int count = static_cast<int>(static_cast<uint64_t>(IntegerOf(b)) % (bits == 64 ? 64 : 32));
      // A 16-bit value can still get a count of 16 to 31, which shifts out all its bits and gives
      // 0. The right shift works on unsigned bits and brings in zeros, so an Integer -1 shifted
      // right by 28 is 15.
      uint64_t r = count >= bits ? 0 : Operator == doSHL ? x << count : x >> count;
      SetInteger(Data, common, static_cast<int64_t>(r));
      break;
    }
    default:
      UnknownOperator();
  }
  return Data;
}
