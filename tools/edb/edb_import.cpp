// edb import: appends the rows of a CSV file (UTF-8, a header line naming
// the columns in any order; columns it leaves out stay null) to a table,
// each value read in the format export writes it. Every row is read and
// converted before the first one is written, so a bad value changes
// nothing; it is reported with its line, column and text. A row the table
// still refuses while writing (a key another row has) takes back the rows
// this import appended. On a terminal, standard error shows the progress
// of a large file.
#include "tools/edb/edb_import.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/access/easy_database.h"
#include "engine/access/rude_vivor.h"
#include "engine/sql/expr/etbl_data_value.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "tools/edb/edb_csv.h"
#include "tools/edb/edb_options.h"
#include "tools/edb/edb_values.h"

namespace {

const char kDatabaseName[] = "edbimport";
// Files with fewer rows than this import without a progress line.
const size_t kProgressRows = 10000;

// A column of the CSV as the table has it.
struct TImportColumn {
  std::string Name;  // as the header gives it
  int32_t FieldNo;   // -1 the record ID
  TFieldType Type;
  int32_t Length;  // declared length of strings and bytes
  bool Required;
};

std::string ReadWholeFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EInOutError("cannot read " + fileName);
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) throw EInOutError("cannot read " + fileName);
  return text;
}

std::vector<TImportColumn> ColumnsOf(const TCsvRecord& header, TRudeVivor& table, const std::string& tableUtf8) {
  std::vector<TImportColumn> columns;
  std::set<int32_t> seen;
  for (const std::string& name : header.Fields) {
    const int32_t fieldNo = table.TableFieldNo(Utf8ToAnsi(name));
    if (fieldNo == -2) throw Exception("the header names a column " + name + " that the table " + tableUtf8 + " does not have");
    if (!seen.insert(fieldNo).second) throw Exception("the header names the column " + name + " twice");
    const TFieldType type = fieldNo == -1 ? ftAutoInc : table.TableFieldType(fieldNo);
    const int32_t size = fieldNo == -1 ? 4 : table.TableFieldSize(fieldNo);
    const int32_t length = type == ftString ? size - 1 : type == ftWideString ? size / 2 - 1 : size;
    const bool required = fieldNo >= 0 && table.DataManager()->Fields()[static_cast<size_t>(fieldNo)].Required;
    columns.push_back({name, fieldNo, type, length, required});
  }
  return columns;
}

// Every row converted, or the first bad value reported.
std::vector<std::vector<TETblDataValue>> ConvertRows(const std::vector<TCsvRecord>& records,
                                                     const std::vector<TImportColumn>& columns, TRudeVivor& table) {
  std::set<uint32_t> ids;  // the record IDs taken, by the table and by earlier rows
  const bool withId = std::any_of(columns.begin(), columns.end(), [](const TImportColumn& c) { return c.FieldNo == -1; });
  if (withId)
    table.DataManager()->ScanRecords(
        [&](int64_t, const uint8_t* record) { ids.insert(table.DataManager()->Layout().RecordID(record)); });
  std::vector<std::vector<TETblDataValue>> rows;
  for (size_t r = 1; r < records.size(); ++r) {
    const TCsvRecord& record = records[r];
    if (record.Fields.size() != columns.size())
      throw Exception("line " + std::to_string(record.Line) + " has " + std::to_string(record.Fields.size()) +
                      " fields where the header has " + std::to_string(columns.size()));
    std::vector<TETblDataValue> row(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
      const TImportColumn& column = columns[c];
      const std::string& text = record.Fields[c];
      try {
        ValueFromText(column.Type, column.Length, text, row[c]);
        if (row[c].IsNull && column.Required) throw Exception("empty, and the column must have a value");
        if (column.FieldNo == -1 && !row[c].IsNull) {
          const int32_t id = row[c].AsInteger();
          if (id <= 0) throw Exception("not a record ID (a whole number from 1)");
          if (!ids.insert(static_cast<uint32_t>(id)).second) throw Exception("a record ID another row has");
        }
      } catch (const Exception& e) {
        throw Exception("line " + std::to_string(record.Line) + ", column " + column.Name + ": '" + text + "' is " +
                        e.what());
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

int EdbImport(const TCommandLine& line) {
  const std::string& fileName = line.Positional[0];
  const std::string& tableUtf8 = line.Positional[1];
  const std::vector<TCsvRecord> records = ParseCsv(ReadWholeFile(line.Positional[2]));
  if (records.empty()) throw Exception(line.Positional[2] + " has no header line");

  const std::string password = PasswordOfDatabase(line);
  TEasyDatabase database;
  database.SetDatabaseName(kDatabaseName);
  database.SetDatabaseFileName(fileName);
  database.Password = password;
  database.Open();
  if (!database.TableExists(Utf8ToAnsi(tableUtf8))) throw Exception("no table " + tableUtf8 + " in " + fileName);
  TRudeVivor table;
  table.SetDatabaseName(kDatabaseName);
  table.SetTableName(Utf8ToAnsi(tableUtf8));
  table.AutoIncChangeEnabled = true;  // a record ID column keeps the IDs it gives
  table.Open();
  if (table.DataManager()->ReadOnly()) ThrowOpenedReadOnly(fileName);

  const std::vector<TImportColumn> columns = ColumnsOf(records[0], table, tableUtf8);
  const std::vector<std::vector<TETblDataValue>> rows = ConvertRows(records, columns, table);
  const bool progress = rows.size() >= kProgressRows && ::isatty(STDERR_FILENO);
  std::vector<TBookmark> appended;
  size_t r = 0;
  try {
    for (; r < rows.size(); ++r) {
      table.Append();
      for (size_t c = 0; c < columns.size(); ++c)
        if (!rows[r][c].IsNull) table.SetFieldValue(columns[c].FieldNo, rows[r][c]);
      table.Post();
      appended.push_back(table.GetBookmark());
      if (progress && (r + 1) % 1000 == 0) std::fprintf(stderr, "\r%zu of %zu rows", r + 1, rows.size());
    }
  } catch (const std::exception& e) {
    if (progress) std::fputc('\n', stderr);
    const std::string failure = "line " + std::to_string(records[r + 1].Line) + ": " + e.what();
    if (table.State() == dsInsert) table.Cancel();
    for (auto it = appended.rbegin(); it != appended.rend(); ++it) {
      table.GotoBookmark(*it);
      table.Delete();
    }
    throw Exception(failure + "; no row of this import was kept");
  }
  if (progress) std::fputc('\n', stderr);
  table.Close();
  std::printf("%zu rows imported into %s\n", rows.size(), tableUtf8.c_str());
  return 0;
}
