// A database file opened for SQL: running statements and writing their rows.
#include "tools/edb/edb_session.h"

#include <algorithm>

#include "engine/access/easy_database_handle.h"
#include "engine/access/rude_vivor.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/sql/command/easy_sql_command.h"
#include "engine/sql/command/easy_sql_delete.h"
#include "engine/sql/command/easy_sql_insert.h"
#include "engine/sql/command/easy_sql_update.h"
#include "engine/sql/command/sql_script_processor.h"
#include "platform/db/field.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "tools/edb/edb_options.h"
#include "tools/edb/edb_values.h"

namespace {

const char kDatabaseName[] = "edb";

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
                const std::vector<std::vector<std::string>>& rows, std::ostream& out) {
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
    out << line << "\n";
  };
  print(header, false);
  std::string rule;
  for (size_t i = 0; i < widths.size(); ++i) rule += (i ? "-+-" : "") + std::string(widths[i], '-');
  out << rule << "\n";
  for (const auto& row : rows) print(row, true);
  out << "(" << rows.size() << " rows)\n";
}

// What a statement is, from its parse: one that gives rows, one that changes
// rows (which reports how many), or one that changes the structure; and the
// stored table an INSERT writes to.
enum TStatementKind { skQuery, skChange, skDefinition };

struct TStatementInfo {
  TStatementKind Kind;
  std::string InsertTable;
  std::string InsertPassword;
};

TStatementInfo InfoOf(const std::string& statement) {
  TSQLScriptProcessor processor(statement, nullptr);
  const TEasySQLCommand& command = processor.Query(processor.QueryCount() - 1);
  if (dynamic_cast<const TEasySQLCursorCommand*>(&command)) return {skQuery, {}, {}};
  if (const auto* insert = dynamic_cast<const TEasySQLInsert*>(&command))
    return {skChange, insert->IntoMemory ? std::string() : insert->TableName, insert->Password};
  if (dynamic_cast<const TEasySQLUpdate*>(&command) || dynamic_cast<const TEasySQLDelete*>(&command))
    return {skChange, {}, {}};
  return {skDefinition, {}, {}};
}

}  // namespace

TEdbSession::TEdbSession(const std::string& fileName, const std::string& password)
    : FFileName(fileName), FSession(nullptr, "EdbSession", std::make_unique<TPFSManager>()) {
  FSession.SetAutoSessionName(true);
  FDatabase.SetSessionName(FSession.SessionName());
  FDatabase.SetDatabaseName(kDatabaseName);
  FDatabase.SetDatabaseFileName(fileName);
  FDatabase.Password = password;
  FDatabase.Open();
  FQuery.SetSessionName(FSession.SessionName());
  FQuery.SetDatabaseName(kDatabaseName);
  FQuery.SetParamCheck(false);
}

TEdbSession::~TEdbSession() {
  FHeldTables.clear();
  FQuery.Close();
  FDatabase.Close();
}

void TEdbSession::Hold(const std::string& tableName, const std::string& password) {
  if (FHeldTables.count(tableName)) return;
  auto table = std::make_unique<TRudeVivor>();
  table->SetSessionName(FSession.SessionName());
  table->SetDatabaseName(kDatabaseName);
  table->SetTableName(tableName);
  table->Password = password;
  try {
    table->Open();
  } catch (const std::exception&) {
    return;  // the INSERT itself says what is wrong with the table
  }
  FHeldTables[tableName] = std::move(table);
}

TEasyDatabaseManager& TEdbSession::Files() { return FDatabase.Handle()->Files(); }

void TEdbSession::Run(const std::string& statement, std::ostream& out, TEdbRowsMode mode, bool reportChanges) {
  const std::string text = Utf8ToAnsi(statement);
  const TStatementInfo info = InfoOf(text);
  const TStatementKind kind = info.Kind;
  FQuery.Close();
  // One item, as it is: SetText would cut the text into lines and join them
  // with bare line feeds, losing a carriage return inside a quoted text.
  FQuery.SQL().Clear();
  FQuery.SQL().Add(text);
  if (kind != skQuery) {
    // A file another process writes, or one marked read-only, opened for
    // reading only: say so rather than how the engine fails.
    if (Files().ReadOnly()) ThrowOpenedReadOnly(FFileName);
    if (kind == skDefinition) FHeldTables.clear();  // the statement may need the table to itself
    if (!info.InsertTable.empty()) Hold(info.InsertTable, info.InsertPassword);
    FQuery.ExecSQL();
    if (kind == skChange && reportChanges && FQuery.RowsAffected() >= 0)
      out << FQuery.RowsAffected() << " rows affected\n";
    return;
  }
  FQuery.Open();
  std::vector<std::string> header;
  std::vector<bool> numeric;
  for (int i = 0; i < FQuery.FieldCount(); ++i) {
    header.push_back(AnsiToUtf8(FQuery.Fields(i).FieldName));
    numeric.push_back(IsNumber(FQuery.Fields(i).DataType()));
  }
  const bool csv = mode == TEdbRowsMode::Csv;
  std::string lines;
  if (csv) {
    for (size_t i = 0; i < header.size(); ++i) AppendCsvField(lines, i == 0, header[i]);
    lines += "\r\n";
  }
  std::vector<std::vector<std::string>> rows;
  TETblDataValue value;
  for (FQuery.First(); !FQuery.Eof(); FQuery.Next()) {
    std::vector<std::string> cells;
    for (int i = 0; i < FQuery.FieldCount(); ++i) {
      FQuery.GetResultFieldValue(i, value);
      cells.push_back(value.IsNull ? std::string()
                                   : ValueText(value.DataType, value.pData(), static_cast<size_t>(value.DataSize())));
    }
    if (!csv) {
      rows.push_back(std::move(cells));
      continue;
    }
    for (size_t i = 0; i < cells.size(); ++i) AppendCsvField(lines, i == 0, cells[i]);
    lines += "\r\n";
    if (lines.size() >= 1 << 16) {
      out << lines;
      lines.clear();
    }
  }
  FQuery.Close();
  if (csv) out << lines;
  else PrintTable(header, numeric, rows, out);
}
