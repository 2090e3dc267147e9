// edb's table commands. They open the database read-only; a database file's
// password comes from EDB_PASSWORD or --password-file, or is asked for on a
// terminal. Names are Windows-1252 inside the file and UTF-8 on the terminal.
#include "tools/edb/edb_table.h"

#include "tools/edb/edb_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/sql/lexer/type_names.h"
#include "engine/storage/files/abstract_file.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/record/table_format.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace {

// The size a column is declared with: the length of strings and bytes, else
// the bytes it takes.
int32_t DeclaredSize(const TFieldHeader& field) {
  return field.Type == ftString ? field.Size - 1 : field.Type == ftWideString ? field.Size - 2 : field.Size;
}

// The index definitions as the index file holds them: each key column with
// its direction and case rule, then the declared options.
void PrintIndexes(TEasyDatabaseManager& db, const std::string& table, const TableHeaderType& header,
                  const std::vector<TFieldHeader>& fields) {
  TIndexFileContents contents;
  if (TAbstractFile* file = db.OpenFile(table + ".idx", fsmDefault, true, false, false)) {
    try {
      contents = ReadIndexFile(*file, header, fields, false);
    } catch (const std::exception&) {
    }
    db.CloseFile(file);
  }
  if (!contents.DefinitionsValid) {
    std::printf("Indexes: the index file is missing or damaged; they are rebuilt when the table opens\n");
    return;
  }
  static const char* const kOptionNames[] = {"primary", "unique", "descending", "case-insensitive", "expression",
                                             "non-maintained"};
  std::printf("Indexes (name, columns, options):\n");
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
      std::printf("  %-30s %s\n", name.c_str(), keys.c_str());
    } else {
      std::printf("  %-30s %-30s %s\n", name.c_str(), keys.c_str(), options.c_str());
    }
  }
}

}  // namespace

int EdbTables(const TCommandLine& line) {
  std::unique_ptr<TEasyDatabaseManager> db = OpenDatabase(line);
  std::vector<std::string> tables = db->GetNonTempTablesList();
  std::sort(tables.begin(), tables.end(), [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
  for (const std::string& table : tables) std::printf("%s\n", AnsiToUtf8(table).c_str());
  return 0;
}

int EdbSchema(const TCommandLine& line) {
  std::unique_ptr<TEasyDatabaseManager> db = OpenDatabase(line);
  const std::string table = Utf8ToAnsi(line.Positional[1]);
  if (!db->aaFileExists(table + ".dat", fsmDefault))
    throw Exception("no table " + line.Positional[1] + " in " + line.Positional[0]);
  // The header and the column definitions are never enciphered: no table
  // password is needed to show them.
  TAbstractFile* file = db->OpenFile(table + ".dat", fsmDefault, true, false, false);
  if (!file) throw Exception("cannot open table " + line.Positional[1]);
  TableHeaderType header;
  std::vector<TFieldHeader> fields;
  try {
    ReadTableHeaders(*file, table, header, fields);
  } catch (...) {
    db->CloseFile(file);
    throw;
  }
  db->CloseFile(file);
  std::printf("Table: %s\n", AnsiToUtf8(table).c_str());
  std::printf("Records: %d\n", header.recordCount);
  std::printf("Version: %.2f\n", header.version);
  std::printf("Enciphered: %s\n", header.cipherUsed == 1 ? "yes" : "no");
  std::printf("Columns (name, type, size):\n");
  if (header.ShowAutoInc == kShowAutoInc)
    std::printf("  %-30s %-16s %6d\n", AnsiToUtf8(header.sequenceName).c_str(), FieldTypeDisplayName(ftAutoInc), 4);
  for (const TFieldHeader& field : fields)
    std::printf("  %-30s %-16s %6d%s\n", AnsiToUtf8(field.Name).c_str(), FieldTypeDisplayName(field.Type),
                DeclaredSize(field), field.Required ? "  required" : "");
  PrintIndexes(*db, table, header, fields);
  return 0;
}
