// Converting between the framework's variants and engine values.
#include "engine/access/variant_value.h"

#include <string>

#include "engine/sql/expr/etbl_value_convert.h"
#include "platform/text/ansi.h"
#include "platform/text/format_settings.h"

// std::visit picks the overload for the type the variant holds. Column types do not survive a
// round trip: a date read by VariantOfValue comes back here as ftDateTime, and an integer of
// whatever size goes in through SetAsLargeint.
TETblDataValue ValueOfVariant(const TVariant& value) {
  struct TMake {
    TETblDataValue operator()(std::monostate) const { return {}; }
    TETblDataValue operator()(bool v) const {
      TETblDataValue out;
      out.SetAsBoolean(v);
      return out;
    }
    TETblDataValue operator()(int64_t v) const {
      TETblDataValue out;
      out.SetAsLargeint(v);
      return out;
    }
    TETblDataValue operator()(double v) const {
      TETblDataValue out;
      out.SetAsFloat(v);
      return out;
    }
    TETblDataValue operator()(const TParamDateTime& v) const {
      TETblDataValue out;
      SetDateTime(out, ftDateTime, v.Value);
      return out;
    }
    TETblDataValue operator()(const std::string& v) const {
      TETblDataValue out;
      out.SetAsString(v);
      return out;
    }
    TETblDataValue operator()(const std::u16string& v) const {
      TETblDataValue out;
      out.SetAsWideString(v);
      return out;
    }
  };
  return std::visit(TMake{}, value);
}

// NULL is tested before the type, so a NULL of whichever type becomes the empty variant and no
// accessor is called on it.
TVariant VariantOfValue(const TETblDataValue& value) {
  if (value.IsNull) return {};
  switch (value.DataType) {
    case ftWideString: return value.AsWideString();
    case ftBoolean: return value.AsBoolean();
    case ftFloat: case ftCurrency: return value.AsFloat();
    case ftDate: case ftTime: case ftDateTime: return TParamDateTime{DateTimeOf(value)};
    case ftString: case ftMemo: case ftFmtMemo: return value.AsString();
    case ftBlob: case ftGraphic: case ftBytes:
      // The explicit length keeps zero bytes inside binary data. It is one less than DataSize, so
      // a size of 5 yields four bytes.
      return std::string(reinterpret_cast<const char*>(value.pData()), static_cast<size_t>(value.DataSize() - 1));
    // Types without a case above are read as integers, so a new non-integer type needs its own
    // case.
    default: return IntegerOf(value);
  }
}

// An empty variant and an empty string both give empty text, so the result cannot tell them apart.
std::string VariantText(const TVariant& value) {
  struct TText {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return FloatToStr(v); }
    std::string operator()(const TParamDateTime& v) const { return DateTimeToStr(v.Value); }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(const std::u16string& v) const { return WideToAnsi(v); }
  };
  return std::visit(TText{}, value);
}

// Doubling each single quote keeps it from ending the literal: O'Brien becomes 'O''Brien', and
// empty text becomes ''. Other characters pass unchanged.
std::string FilterLiteral(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}
