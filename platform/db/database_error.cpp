// Building and raising the framework's error texts.
#include "platform/db/database_error.h"

// Builds an error message by filling "%s" marks from left to right, and raises it as
// EDatabaseError.
std::string DatabaseErrorText(std::string_view format, std::initializer_list<std::string_view> args,
                              std::string_view componentName) {
  std::string text;
  if (!componentName.empty()) text.append(componentName).append(": ");
  auto arg = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // With no argument left, a "%s" is copied as it stands. Inserted text is not scanned again, so
    // a "%s" inside an argument survives.
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && arg != args.end()) {
      text.append(*arg++);
      ++i;
    } else {
      text.push_back(format[i]);
    }
  }
  return text;
}

void DatabaseError(std::string_view format, std::initializer_list<std::string_view> args,
                   std::string_view componentName) {
  throw EDatabaseError(DatabaseErrorText(format, args, componentName));
}
