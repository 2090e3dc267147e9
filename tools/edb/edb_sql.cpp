// edb sql: the SQL (the argument, or standard input) runs through the query
// component on the database file, and its rows are shown as an aligned table
// with a header and a row count, or with --csv as CSV in export's formats.
// Only queries run: a statement that changes data is refused before anything
// is opened.
#include "tools/edb/edb_sql.h"

#include <algorithm>
#include <iostream>
#include <iterator>

#include "engine/access/easy_database.h"
#include "engine/query/easy_query.h"
#include "engine/sql/command/sql_script_processor.h"
#include "platform/db/field.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "tools/edb/edb_options.h"
#include "tools/edb/edb_values.h"

namespace {

const char kDatabaseName[] = "edb";

void RefuseChanges(const std::string& script) {
  TSQLScriptProcessor processor(script, nullptr);
  for (int i = 0; i < processor.QueryCount(); ++i)
    if (!dynamic_cast<TEasySQLCursorCommand*>(&processor.Query(i)))
      throw Exception("edb sql runs queries only; statements that change data (INSERT, UPDATE, DELETE, CREATE, "
                      "ALTER, DROP) are refused");
}

// The characters a UTF-8 text shows as.
size_t Width(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool IsNumber(TFieldType type) {
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftFloat: case ftCurrency:
      return true;
    default:
      return false;
  }
}

void PrintTable(const std::vector<std::string>& header, const std::vector<bool>& numeric,
                const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const std::string& name : header) widths.push_back(Width(name));
  for (const auto& row : rows)
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
  auto print = [&](const std::vector<std::string>& cells, bool alignNumbers) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      const std::string pad(widths[i] - Width(cells[i]), ' ');
      if (i) line += " | ";
      const bool right = alignNumbers && numeric[i];
      line += right ? pad + cells[i] : cells[i] + (i + 1 < cells.size() ? pad : "");
    }
    std::cout << line << "\n";
  };
  print(header, false);
  std::string rule;
  for (size_t i = 0; i < widths.size(); ++i) rule += (i ? "-+-" : "") + std::string(widths[i], '-');
  std::cout << rule << "\n";
  for (const auto& row : rows) print(row, true);
  std::cout << "(" << rows.size() << " rows)\n";
}

}  // namespace

int EdbSql(const TCommandLine& line) {
  std::string sql;
  if (line.Positional.size() > 1) sql = line.Positional[1];
  else sql.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  const std::string script = Utf8ToAnsi(sql);
  RefuseChanges(script);

  std::string password;
  OpenDatabase(line, &password);  // the file's checks and the password, as the other commands take them
  TEasyDatabase database;
  database.SetDatabaseName(kDatabaseName);
  database.SetDatabaseFileName(line.Positional[0]);
  database.Password = password;
  database.SetReadOnly(true);
  database.Open();
  TEasyQuery query;
  query.SetDatabaseName(kDatabaseName);
  query.SetParamCheck(false);
  query.SQL().SetText(script);
  query.Open();

  std::vector<std::string> header;
  std::vector<bool> numeric;
  for (int i = 0; i < query.FieldCount(); ++i) {
    header.push_back(AnsiToUtf8(query.Fields(i).FieldName));
    numeric.push_back(IsNumber(query.Fields(i).DataType()));
  }
  const bool csv = line.Has("--csv");
  std::string text;
  if (csv) {
    for (size_t i = 0; i < header.size(); ++i) AppendCsvField(text, i == 0, header[i]);
    text += "\r\n";
  }
  std::vector<std::vector<std::string>> rows;
  TETblDataValue value;
  for (query.First(); !query.Eof(); query.Next()) {
    std::vector<std::string> cells;
    for (int i = 0; i < query.FieldCount(); ++i) {
      query.GetResultFieldValue(i, value);
      cells.push_back(value.IsNull ? std::string() : ValueText(value.DataType, value.pData(), static_cast<size_t>(value.DataSize())));
    }
    if (!csv) {
      rows.push_back(std::move(cells));
      continue;
    }
    for (size_t i = 0; i < cells.size(); ++i) AppendCsvField(text, i == 0, cells[i]);
    text += "\r\n";
    if (text.size() >= 1 << 16) {
      std::cout << text;
      text.clear();
    }
  }
  if (csv) std::cout << text;
  else PrintTable(header, numeric, rows);
  std::cout.flush();
  if (!std::cout) throw Exception("cannot write the rows to standard output");
  return 0;
}
