// The reserved-word table of the SQL lexer and its lookup.
#include "engine/sql/lexer/reserved_words.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

namespace {

// Turns words of a script into reserved-word codes, and codes back into text. A word's position in
// kWords is taken as its TReservedWord value, so the table and the enumeration must keep the same
// order. FindReservedWord upper-cases its candidate and looks it up in a hash index, which
// WordIndex builds from the table on first use; ReservedWordText reads the table directly. A word
// outside the table gives rwNone, whose text is "None".
const std::array<std::string_view, kReservedWordCount> kWords = {
    "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "AS", "ASC",
    "ASSERTION", "AT", "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH", "BOTH",
    "BY", "CASCADE", "CASCADED", "CASE", "CAST", "CATALOG", "CHAR", "CHARACTER", "CHAR_LENGTH",
    "CHARACTER_LENGTH", "CHECK", "CLOSE", "COALESCE", "COLLATE", "COLLATION", "COLUMN", "COMMIT",
    "CONNECT", "CONNECTION", "CONSTRAINT", "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING",
    "COUNT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
    "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT",
    "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS",
    "DISCONNECT", "DISTINCT", "DOMAIN", "DOUBLE", "DROP", "ELSE", "END", "END-EXEC", "ESCAPE",
    "EXCEPT", "EXCEPTION", "EXEC", "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH",
    "FIRST", "FLOAT", "FOR", "FOREIGN", "FOUND", "FROM", "FULL", "GET", "GLOBAL", "GO", "GOTO",
    "GRANT", "GROUP", "HAVING", "HOUR", "IDENTITY", "IMMEDIATE", "IN", "INDICATOR", "INITIALLY",
    "INNER", "INPUT", "INSENSITIVE", "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO",
    "IS", "ISNULL", "ISOLATION", "JOIN", "KEY", "LANGUAGE", "LAST", "LEADING", "LEFT", "LEVEL",
    "LIKE", "LOCAL", "LOWER", "MATCH", "MAX", "MEMORY", "MIN", "MINUS", "MINUTE", "MODULE",
    "MONTH", "NAMES", "NATIONAL", "NATURAL", "NCHAR", "NEXT", "NO", "NOT", "NULL", "NULLIF",
    "NUMERIC", "OCTET_LENGTH", "OF", "ON", "ONLY", "OPEN", "OPTION", "OR", "ORDER", "OUTER",
    "OUTPUT", "OVERLAPS", "PAD", "PARTIAL", "POSITION", "PRECISION", "PREPARE", "PRESERVE",
    "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC", "READ", "REAL", "REFERENCES",
    "RELATIVE", "RESTRICT", "REVOKE", "RIGHT", "ROLLBACK", "ROWS", "SCHEMA", "SCROLL", "SECOND",
    "SECTION", "SELECT", "SESSION", "SESSION_USER", "SET", "SIZE", "SMALLINT", "SOME", "SPACE",
    "SQL", "SQLCODE", "SQLERROR", "SQLSTATE", "SUBSTRING", "SUM", "SYSTEM_USER", "TABLE",
    "TEMPORARY", "THEN", "TIME", "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TOP",
    "TRAILING", "TRANSACTION", "TRANSLATE", "TRANSLATION", "TRIM", "TRUE", "UNION", "UNIQUE",
    "UNKNOWN", "UPDATE", "UPPER", "USAGE", "USER", "USING", "VALUE", "VALUES", "VARCHAR",
    "VARYING", "VIEW", "WHEN", "WHENEVER", "WHERE", "WITH", "WORK", "WRITE", "YEAR", "ZONE",
    "PASSWORD", "BLOBCOMPRESSIONLEVEL", "BLOBBLOCKSIZE", "LASTAUTOINC", "MODIFY", "NEW", "INDEX",
    "NOCASE", "LTRIM", "RTRIM", "POS", "LENGTH", "SYSDATE", "NOW", "TODATE", "TOSTRING",
    "AUTOINDEXES", "NOAUTOINDEXES", "QUARTER", "WEEKDAY", "DAYOFWEEK", "DAYNAME", "MONTHNAME",
    "MSECOND", "ABS", "CEILING", "CEIL", "FLOOR", "MOD", "POWER", "POW", "RANDOM", "RAND", "ROUND",
    "SIGN", "TRUNCATE", "TRUNC", "SHL", "SHR", "XOR", "HEX",
};

// Reserved words are ASCII, so an ASCII upper-casing of the candidate is
// enough to compare without case.
std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  // Characters outside a to z pass unchanged whatever the locale is, so digits, underscores and
  // the hyphen of END-EXEC compare as they stand.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  return upper;
}

const std::unordered_map<std::string_view, TReservedWord>& WordIndex() {
  // Built once, on the first call, under the language's guard for local statics. The map is
  // deliberately not destroyed at exit, so a lookup made from another static object's destructor
  // still finds it.
  static const auto* index = [] {
    auto* map = new std::unordered_map<std::string_view, TReservedWord>();
    // ABSOLUTE gets 0, ACTION 1, ADD 2 and so on. The keys are views of the string literals in
    // kWords, so the map owns no text.
    for (int i = 0; i < kReservedWordCount; ++i) map->emplace(kWords[static_cast<size_t>(i)], static_cast<TReservedWord>(i));
    return map;
  }();
  return *index;
}

}  // namespace

std::string_view ReservedWordText(TReservedWord word) {
  // A code from rwNone on has no row in the table, so the test also keeps the index in range. The
  // view refers to a literal and stays valid for the whole run.
  return word < rwNone ? kWords[word] : std::string_view("None");
}

TReservedWord FindReservedWord(std::string_view text) {
  const auto& index = WordIndex();
  // The upper-cased copy lives only until the end of this statement. The iterator may outlive it,
  // since it refers to the map's own entry.
  auto it = index.find(AsciiUpper(text));
  return it == index.end() ? rwNone : it->second;
}
