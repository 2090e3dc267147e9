// TVariant: one value as the framework hands it around untyped (parameter
// values, field values, Locate keys): nothing (NULL), a Boolean, an integer,
// a float, a date-time number, 8-bit text or wide text.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/sys/calendar.h"

struct TParamDateTime {
  TDateTime Value;
};
using TVariant = std::variant<std::monostate, bool, int64_t, double, TParamDateTime, std::string, std::u16string>;

inline bool VarIsNull(const TVariant& value) { return std::holds_alternative<std::monostate>(value); }
