// Comparing two values: NULL sides first, then both converted to their common
// type and compared as that type, optionally without case and as a prefix
// match (only as much of the left text as the right one has).
#pragma once

#include <cstdint>

#include "engine/sql/expr/etbl_data_value.h"

enum TETblCompareResult : uint8_t { ecrEqual, ecrGreater, ecrLower, ecrLeftNull, ecrRightNull, ecrBothNull };

// Native error 25 when the types have no common type, 28 when their common
// type cannot be compared; text that does not convert raises EConvertError.
TETblCompareResult CompareValues(const TETblDataValue& left, const TETblDataValue& right, bool partialCompare,
                                 bool caseInsensitive);
