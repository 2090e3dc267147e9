// The SQL type names of column definitions and CAST, and the display names
// of the column types.
#pragma once

#include <string_view>

#include "platform/db/field_type.h"

struct TSQLTypeName {
  const char* Name;         // as written in SQL, upper case
  TFieldType FieldType;
  const char* DisplayName;  // "Small Integer"
  bool TakesLength;         // written with "( length )"
};

// The type a name stands for, without case; BOOLEAN is LOGICAL and CHAR,
// VARCHAR and VARCHAR2 are STRING. Null for an unknown name.
const TSQLTypeName* FindSQLTypeName(std::string_view name);

// The display name of a column type; "unknown" for a type without a name.
const char* FieldTypeDisplayName(TFieldType fieldType);
