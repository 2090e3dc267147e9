// ETblException: builds the message from the error tables.
#include "engine/errors/etbl_exception.h"

#include <algorithm>

#include "engine/errors/error_tables.h"

namespace {

// An errorCode outside the table gives an empty text; the negative check comes first because the
// cast would turn a negative code into a huge index.
std::string MessageOf(int32_t errorCode) {
  auto messages = ErrorMessages();
  if (errorCode < 0 || static_cast<size_t>(errorCode) >= messages.size()) return std::string();
  return messages[static_cast<size_t>(errorCode)];
}

// The text arguments echo what the user wrote (SQL, names, values): their
// control characters are shown as "\x1b" so that a message printed to a
// terminal cannot drive it.
std::string EscapeControlCharacters(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the test below and index
    // kHex wrongly.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    } else {
      out += c;
    }
  }
  return out;
}

// Serves both constructors. With args null the table text is not passed through Format, so its
// placeholders stay as written.
std::string BuildMessage(int32_t nativeError, std::string_view componentName, const TFormatArgs* args) {
  std::string text = MessageOf(ETblException::ErrorCodeOf(nativeError));
  if (args) {
    // Escaping works on a copy, since the caller's arguments are const.
    TFormatArgs shown = *args;
    for (TFormatArg& arg : shown)
      if (auto* argText = std::get_if<std::string>(&arg)) *argText = EscapeControlCharacters(*argText);
    text = Format(text, shown);
  }
  if (!componentName.empty()) text = std::string(componentName) + ": " + text;
  // Pads the code to five digits: 27 becomes "   27" and then "00027".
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

// A code without a row gives 0, so its message is the text at index 0.
int32_t ETblException::ErrorCodeOf(int32_t nativeError) {
  for (const TNativeErrorMapping& row : NativeErrorMappings())
    if (row.NativeError == nativeError) return row.ErrorCode;
  return 0;
}
