// The table of SQL type names.
#include "engine/sql/lexer/type_names.h"

#include <string>

#include "platform/text/ansi.h"

namespace {

// Maps SQL type names to column types and column types to display names, with one table scanned
// from the top by both lookups. The first matching row wins, so the order matters if two rows ever
// share a name or a type.
const TSQLTypeName kTypeNames[] = {
    {"AUTOINC", ftAutoInc, "AutoInc", false},
    {"INTEGER", ftInteger, "Integer", false},
    {"STRING", ftString, "String", true},
    {"WIDESTRING", ftWideString, "Wide String", true},
    {"DATE", ftDate, "Date", false},
    {"TIME", ftTime, "Time", false},
    {"DATETIME", ftDateTime, "DateTime", false},
    {"CURRENCY", ftCurrency, "Currency", false},
    {"LOGICAL", ftBoolean, "Logical", false},
    {"MEMO", ftMemo, "Memo", false},
    {"FMTMEMO", ftFmtMemo, "Formatted Memo", false},
    {"GRAPHIC", ftGraphic, "Graphic", false},
    {"BLOB", ftBlob, "BLOB", false},
    {"SMALLINT", ftSmallint, "Small Integer", false},
    {"WORD", ftWord, "Word", false},
    {"FLOAT", ftFloat, "Float", false},
    {"BCD", ftBCD, "BCD", false},
    {"BYTES", ftBytes, "Bytes", true},
    {"LARGEINT", ftLargeint, "Large Integer", false},
};

}  // namespace

const TSQLTypeName* FindSQLTypeName(std::string_view name) {
  std::string upper = AnsiUpperCase(name);
  // Aliases are rewritten to the table's own spelling before the scan: "varchar2" becomes
  // VARCHAR2, then STRING, and yields the ftString row.
  if (upper == "BOOLEAN") upper = "LOGICAL";
  if (upper == "CHAR" || upper == "VARCHAR" || upper == "VARCHAR2") upper = "STRING";
  for (const TSQLTypeName& row : kTypeNames)
    if (upper == row.Name) return &row;
  // A found row is returned by address inside the static table, so the caller must not free it.
  return nullptr;
}

const char* FieldTypeDisplayName(TFieldType fieldType) {
  for (const TSQLTypeName& row : kTypeNames)
    if (row.FieldType == fieldType) return row.DisplayName;
  return "unknown";
}
