// EDatabaseError: the data-access framework's own failure (a dataset in the
// wrong state, a field that is not found, a bad field value), and the
// framework's texts.
#pragma once

#include <string>
#include <string_view>

#include "platform/sys/exception.h"

class EDatabaseError : public Exception {
public:
  using Exception::Exception;
};

inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* SInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* SInvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SNoParameterValue = "No value for parameter '%s'";
inline constexpr const char* SParameterNotFound = "Parameter '%s' not found";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";

// The text with each "%s" replaced by the next argument, prefixed with
// "Name: " when the component raising it has a name.
std::string DatabaseErrorText(std::string_view format, std::initializer_list<std::string_view> args = {},
                              std::string_view componentName = {});
[[noreturn]] void DatabaseError(std::string_view format, std::initializer_list<std::string_view> args = {},
                                std::string_view componentName = {});
