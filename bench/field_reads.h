// Reading a dataset's fields as a grid or a report would, by their kind.
#pragma once

#include <cstdint>

#include "platform/db/field.h"

// The field's value folded into a number, so that the reads are not
// optimised away.
inline int64_t ReadField(TField& field) {
  switch (field.DataType()) {
    case ftString:
    case ftMemo:
      return static_cast<int64_t>(field.AsString().size());
    case ftFloat:
    case ftCurrency:
      return static_cast<int64_t>(field.AsFloat());
    case ftDate:
    case ftTime:
    case ftDateTime:
      return static_cast<int64_t>(field.AsDateTime());
    case ftBoolean:
      return field.AsBoolean();
    default:
      return field.IsNull() ? 0 : field.AsInteger();
  }
}
