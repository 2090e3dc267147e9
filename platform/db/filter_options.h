// The options of a dataset's filter text: compare text without case, and
// compare text whole instead of as a prefix. Shared by the framework's
// dataset and the engine's filter language.
#pragma once

#include <cstdint>

using TFilterOptions = uint8_t;
inline constexpr TFilterOptions foCaseInsensitive = 1;
inline constexpr TFilterOptions foNoPartialCompare = 2;
