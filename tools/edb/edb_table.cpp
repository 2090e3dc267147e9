// edb's table commands. They open the database read-only; a database file's
// password comes from EDB_PASSWORD or --password-file, or is asked for on a
// terminal. Names are Windows-1252 inside the file and UTF-8 on the terminal.
#include "tools/edb/edb_table.h"

#include "tools/edb/edb_options.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <iostream>
#include <ostream>

#include "engine/sql/lexer/type_names.h"
#include "engine/storage/files/abstract_file.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/record/table_format.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace {

// printf's formatting into a stream.
[[gnu::format(printf, 2, 3)]] void Print(std::ostream& out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < static_cast<int>(sizeof text)) {
    out << text;
    return;
  }
  std::string longer(static_cast<size_t>(length) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(longer.data(), longer.size(), format, args);
  va_end(args);
  longer.pop_back();
  out << longer;
}

// The size a column is declared with: the length of strings and bytes, else
// the bytes it takes.
int32_t DeclaredSize(const TFieldHeader& field) {
  return field.Type == ftString ? field.Size - 1 : field.Type == ftWideString ? field.Size - 2 : field.Size;
}

// The index definitions as the index file holds them: each key column with
// its direction and case rule, then the declared options.
void PrintIndexes(TEasyDatabaseManager& db, const std::string& table, const TableHeaderType& header,
                  const std::vector<TFieldHeader>& fields, std::ostream& out) {
  TIndexFileContents contents;
  if (TAbstractFile* file = db.OpenFile(table + ".idx", fsmDefault, true, false, false)) {
    try {
      contents = ReadIndexFile(*file, header, fields, false);
    } catch (const std::exception&) {
    }
    db.CloseFile(file);
  }
  if (!contents.DefinitionsValid) {
    Print(out, "Indexes: the index file is missing or damaged; they are rebuilt when the table opens\n");
    return;
  }
  static const char* const kOptionNames[] = {"primary", "unique", "descending", "case-insensitive", "expression",
                                             "non-maintained"};
  Print(out, "Indexes (name, columns, options):\n");
  for (const IndexHeaderType& index : contents.Headers) {
    std::string columns;
    for (int k = 0; k < index.indexCount(); ++k) {
      const int32_t fieldNo = index.indexFields[k];
      columns += (k ? ", " : "") + (fieldNo == -1 ? header.sequenceName : fields[fieldNo].Name);
      if (index.ColumnDescending(k)) columns += " desc";
      if (index.ColumnCaseInsensitive(k)) columns += " nocase";
    }
    std::string options;
    for (int bit = 0; bit < 6; ++bit)
      if (index.indexOptions & (1 << bit)) options += std::string(options.empty() ? "" : " ") + kOptionNames[bit];
    const std::string name = AnsiToUtf8(index.indexName), keys = AnsiToUtf8(columns);
    if (options.empty()) {
      Print(out, "  %-30s %s\n", name.c_str(), keys.c_str());
    } else {
      Print(out, "  %-30s %-30s %s\n", name.c_str(), keys.c_str(), options.c_str());
    }
  }
}

}  // namespace

void PrintTableList(TEasyDatabaseManager& db, std::ostream& out) {
  std::vector<std::string> tables = db.GetNonTempTablesList();
  std::sort(tables.begin(), tables.end(), [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
  for (const std::string& table : tables) out << AnsiToUtf8(table) << "\n";
}

void PrintSchema(TEasyDatabaseManager& db, const std::string& tableUtf8, const std::string& fileName, std::ostream& out) {
  const std::string table = Utf8ToAnsi(tableUtf8);
  if (!db.aaFileExists(table + ".dat", fsmDefault)) throw Exception("no table " + tableUtf8 + " in " + fileName);
  // The header and the column definitions are never enciphered: no table
  // password is needed to show them.
  TAbstractFile* file = db.OpenFile(table + ".dat", fsmDefault, true, false, false);
  if (!file) throw Exception("cannot open table " + tableUtf8);
  TableHeaderType header;
  std::vector<TFieldHeader> fields;
  try {
    ReadTableHeaders(*file, table, header, fields);
  } catch (...) {
    db.CloseFile(file);
    throw;
  }
  db.CloseFile(file);
  Print(out, "Table: %s\n", AnsiToUtf8(table).c_str());
  Print(out, "Records: %d\n", header.recordCount);
  Print(out, "Version: %.2f\n", header.version);
  Print(out, "Enciphered: %s\n", header.cipherUsed == 1 ? "yes" : "no");
  Print(out, "Columns (name, type, size):\n");
  if (header.ShowAutoInc == kShowAutoInc)
    Print(out, "  %-30s %-16s %6d\n", AnsiToUtf8(header.sequenceName).c_str(), FieldTypeDisplayName(ftAutoInc), 4);
  for (const TFieldHeader& field : fields)
    Print(out, "  %-30s %-16s %6d%s\n", AnsiToUtf8(field.Name).c_str(), FieldTypeDisplayName(field.Type),
          DeclaredSize(field), field.Required ? "  required" : "");
  PrintIndexes(db, table, header, fields, out);
}

int EdbTables(const TCommandLine& line) {
  PrintTableList(*OpenDatabase(line), std::cout);
  return 0;
}

int EdbSchema(const TCommandLine& line) {
  PrintSchema(*OpenDatabase(line), line.Positional[1], line.Positional[0], std::cout);
  return 0;
}
