// ETblException: the engine's failure with a native error code (the exact place
// and situation) and an error code (which message text it shows).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sys/exception.h"
#include "platform/text/format.h"

class ETblException : public Exception {
public:
  // componentName: the name of the component on whose behalf the error is
  // raised; empty for none. The message comes without arguments.
  ETblException(int32_t nativeError, std::string_view componentName);
  // The same, with the message formatted with args; control characters in
  // the text arguments are shown escaped ("\x1b").
  ETblException(int32_t nativeError, std::string_view componentName, const TFormatArgs& args);

  int32_t NativeError() const noexcept { return FNativeError; }
  int32_t ErrorCode() const noexcept { return FErrorCode; }

  // The error code a native code maps to; 0 when it is not in the table.
  static int32_t ErrorCodeOf(int32_t nativeError);

private:
  int32_t FErrorCode;
  int32_t FNativeError;
};
