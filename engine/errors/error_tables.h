// The engine's error tables: which message each native error code selects,
// and the message format strings indexed by error code.
#pragma once

#include <cstdint>
#include <span>

struct TNativeErrorMapping {
  int32_t NativeError;
  int32_t ErrorCode;
};

// Searched from the first row; the first row with the native code wins.
std::span<const TNativeErrorMapping> NativeErrorMappings();

// Indexed by error code 0..192; unused codes hold empty texts.
std::span<const char* const> ErrorMessages();
