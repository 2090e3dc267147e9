// The framework's untyped values (TVariant: Locate keys, FindKey and range
// values, Lookup results, master field values) as engine values and back.
#pragma once

#include "engine/sql/expr/etbl_data_value.h"
#include "platform/db/variant.h"

// NULL stays NULL; integers become Largeint, floats Float, date-times
// DateTime, texts String or WideString.
TETblDataValue ValueOfVariant(const TVariant& value);
// Text types give text, integer types integers, Float and Currency floats,
// Boolean a Boolean, the date types date-times; BLOB bytes as text.
TVariant VariantOfValue(const TETblDataValue& value);
// The text a filter comparison is written with: integers in decimal,
// floats and date-times in the locale's form, Booleans as "true" or
// "false", texts as they are.
std::string VariantText(const TVariant& value);
// A text as a quoted value of the filter language (quotes doubled).
std::string FilterLiteral(const std::string& text);
