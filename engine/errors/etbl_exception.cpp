// ETblException: builds the message from the error tables.
#include "engine/errors/etbl_exception.h"

#include <algorithm>

#include "engine/errors/error_tables.h"

namespace {

std::string MessageOf(int32_t errorCode) {
  auto messages = ErrorMessages();
  if (errorCode < 0 || static_cast<size_t>(errorCode) >= messages.size()) return std::string();
  return messages[static_cast<size_t>(errorCode)];
}

std::string BuildMessage(int32_t nativeError, std::string_view componentName, const TFormatArgs* args) {
  std::string text = MessageOf(ETblException::ErrorCodeOf(nativeError));
  if (args) text = Format(text, *args);
  if (!componentName.empty()) text = std::string(componentName) + ": " + text;
  std::string code = Format("%5d", {int64_t{nativeError}});
  std::replace(code.begin(), code.end(), ' ', '0');
  return text + " - Native error: " + code;
}

}  // namespace

ETblException::ETblException(int32_t nativeError, std::string_view componentName)
    : Exception(BuildMessage(nativeError, componentName, nullptr)),
      FErrorCode(ErrorCodeOf(nativeError)),
      FNativeError(nativeError) {}

ETblException::ETblException(int32_t nativeError, std::string_view componentName, const TFormatArgs& args)
    : Exception(BuildMessage(nativeError, componentName, &args)),
      FErrorCode(ErrorCodeOf(nativeError)),
      FNativeError(nativeError) {}

int32_t ETblException::ErrorCodeOf(int32_t nativeError) {
  for (const TNativeErrorMapping& row : NativeErrorMappings())
    if (row.NativeError == nativeError) return row.ErrorCode;
  return 0;
}
