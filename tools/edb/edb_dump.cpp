// edb dump: writes each table (the ones named, or every table in name
// order) as SQL: a CREATE TABLE with its columns, primary key and options,
// one INSERT per record in the table's physical order (so a rebuilt table
// keeps the order of its rows), CREATE INDEX for its other indexes, and an
// ALTER TABLE that sets the auto-increment counter to the one the table had.
// Names are written in brackets and texts in quotes, with the closing
// character doubled inside, so no name or value can end them early; dates
// and times go through TODATE with a fixed format, numbers with ".", so the
// text reads back the same in any locale. Binary values (BLOB, graphic,
// bytes, BCD) have no SQL literal: a table holding one is refused.
#include "tools/edb/edb_dump.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/sql/lexer/type_names.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "platform/sys/calendar.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "tools/edb/edb_data.h"
#include "tools/edb/edb_options.h"
#include "tools/edb/edb_output.h"
#include "tools/edb/edb_values.h"

namespace {

// Index option bits as the index file keeps them.
const uint8_t kPrimary = 1, kUnique = 2, kExpression = 16, kNonMaintained = 32;

// A name in brackets (UTF-8), a "]" in it doubled.
std::string Name(const std::string& ansi) {
  std::string text = "[";
  for (char c : AnsiToUtf8(ansi)) {
    if (c == ']') text += ']';
    text += c;
  }
  return text + "]";
}

// A text literal (UTF-8) in single quotes, a quote in it doubled.
std::string Quoted(const std::string& utf8) {
  std::string text = "'";
  for (char c : utf8) {
    if (c == '\'') text += '\'';
    text += c;
  }
  return text + "'";
}

// PRIMARY KEY takes plain words only: a name that needs brackets cannot be
// one of its columns.
bool IsPlainWord(const std::string& name) {
  return !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
         std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string TypeText(const TFieldHeader& field) {
  const char* name = nullptr;
  for (const char* candidate : {"AUTOINC", "INTEGER", "STRING", "WIDESTRING", "DATE", "TIME", "DATETIME", "CURRENCY",
                                "LOGICAL", "MEMO", "FMTMEMO", "GRAPHIC", "BLOB", "SMALLINT", "WORD", "FLOAT", "BCD",
                                "BYTES", "LARGEINT"})
    if (FindSQLTypeName(candidate)->FieldType == field.Type) name = candidate;
  if (!name) throw Exception("the column " + AnsiToUtf8(field.Name) + " has a type SQL cannot name");
  std::string text = name;
  if (FindSQLTypeName(name)->TakesLength) {
    const int32_t length = field.Type == ftString ? field.Size - 1 : field.Type == ftWideString ? field.Size / 2 - 1 : field.Size;
    text += "(" + std::to_string(length) + ")";
  }
  return text;
}

template <class T>
T Load(const std::string& bytes) {
  T value;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// A date, time or date-time read back through TODATE with a fixed format.
std::string DateLiteral(TFieldType type, const std::string& bytes) {
  int32_t day = 0, msec = 0;
  if (type == ftDate) day = Load<int32_t>(bytes);
  else if (type == ftTime) msec = Load<int32_t>(bytes);
  else DecodeDateTimeValue(Load<double>(bytes), day, msec);
  int year, month, dayOfMonth, hour, minute, second, milli;
  DecodeDayNumber(day, year, month, dayOfMonth);
  DecodeTimeOfDay(msec, hour, minute, second, milli);
  char text[96];
  if (type == ftDate)
    std::snprintf(text, sizeof text, "TODATE('%04d-%02d-%02d', 'YYYY-MM-DD')", year, month, dayOfMonth);
  else if (type == ftTime)
    std::snprintf(text, sizeof text, "TODATE('%02d:%02d:%02d.%03d', 'HH24:NN:SS.ZZZ')", hour, minute, second, milli);
  else
    std::snprintf(text, sizeof text, "TODATE('%04d-%02d-%02d %02d:%02d:%02d.%03d', 'YYYY-MM-DD HH24:NN:SS.ZZZ')", year,
                  month, dayOfMonth, hour, minute, second, milli);
  return text;
}

// The SQL literal of a stored value; raises for one SQL cannot write.
std::string Literal(const TFieldHeader& field, const std::optional<std::string>& bytes) {
  if (!bytes) return "NULL";
  const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
  switch (field.Type) {
    case ftString: case ftWideString: case ftMemo: case ftFmtMemo:
      return Quoted(ValueText(field.Type, data, bytes->size()));
    case ftBoolean:
      return data[0] ? "TRUE" : "FALSE";
    case ftDate: case ftTime: case ftDateTime:
      return DateLiteral(field.Type, *bytes);
    case ftLargeint:
      // The lowest one has no positive counterpart to negate.
      if (Load<int64_t>(*bytes) == std::numeric_limits<int64_t>::min()) return "(-9223372036854775807 - 1)";
      return ValueText(field.Type, data, bytes->size());
    case ftFloat: case ftCurrency:
      if (!std::isfinite(Load<double>(*bytes)))
        throw Exception("the column " + AnsiToUtf8(field.Name) + " holds a number SQL cannot write");
      return ValueText(field.Type, data, bytes->size());
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc:
      return ValueText(field.Type, data, bytes->size());
    default:
      throw Exception("the column " + AnsiToUtf8(field.Name) + " holds a binary value, which SQL cannot write");
  }
}

const char* CompressionName(uint8_t level) {
  static const char* const kNames[] = {"NONE", "FASTEST", "DEFAULT", "MAX"};
  return level < 4 ? kNames[level] : "NONE";
}

// The key columns of an index: their names, and the modifiers of CREATE
// INDEX when withModifiers.
std::string KeyColumns(const IndexHeaderType& index, const TEasyDataManager& table, bool withModifiers) {
  std::string text;
  for (int k = 0; k < index.indexCount(); ++k) {
    const int32_t fieldNo = index.indexFields[k];
    const std::string& name = fieldNo == -1 ? table.TableHeader().sequenceName : table.Fields()[fieldNo].Name;
    text += (k ? ", " : "") + (withModifiers ? Name(name) : AnsiToUtf8(name));
    if (withModifiers && index.ColumnDescending(k)) text += " DESC";
    if (withModifiers && index.ColumnCaseInsensitive(k)) text += " NOCASE";
  }
  return text;
}

void DumpTable(TEasyDataManager& table, TEdbOutput& out) {
  const TableHeaderType& header = table.TableHeader();
  const std::vector<TFieldHeader>& fields = table.Fields();
  const std::string tableName = Name(table.TableName());
  const bool withId = header.ShowAutoInc == kShowAutoInc;
  std::vector<const IndexHeaderType*> indexes;  // declared ones: the automatic ones come with AUTOINDEXES
  int automatic = 0;
  for (const IndexHeaderType& index : table.IndexHeaders()) {
    if (index.Temporary()) continue;
    if (index.indexName[0] == '@') ++automatic;
    else indexes.push_back(&index);
  }
  std::string text = "CREATE TABLE " + tableName + " (\n";
  if (withId) text += "  " + Name(header.sequenceName) + " AUTOINC,\n";
  for (const TFieldHeader& field : fields)
    text += "  " + Name(field.Name) + " " + TypeText(field) + (field.Required ? " NOT NULL" : "") + ",\n";
  for (auto it = indexes.begin(); it != indexes.end();) {
    const IndexHeaderType& index = **it;
    bool plain = (index.indexOptions & kPrimary) != 0;
    for (int k = 0; plain && k < index.indexCount(); ++k)
      plain = !index.ColumnDescending(k) && !index.ColumnCaseInsensitive(k) &&
              IsPlainWord(index.indexFields[k] == -1 ? header.sequenceName : fields[index.indexFields[k]].Name);
    if (!plain) {
      ++it;
      continue;
    }
    text += "  PRIMARY KEY (" + KeyColumns(index, table, false) + "),\n";
    it = indexes.erase(it);
  }
  text += std::string("  BLOBCOMPRESSIONLEVEL ") + CompressionName(header.blobCompressed) + ",\n";
  text += "  BLOBBLOCKSIZE " + std::to_string(table.BlobBlockSize()) + ",\n";
  const char* autoIndexes = automatic > 1 ? "AUTOINDEXES" : "NOAUTOINDEXES";
  text += std::string("  ") + autoIndexes + "\n);\n";

  std::string insert = "INSERT INTO " + tableName + " (";
  if (withId) insert += Name(header.sequenceName);
  for (size_t i = 0; i < fields.size(); ++i) insert += (i || withId ? ", " : "") + Name(fields[i].Name);
  insert += ") VALUES (";
  table.ScanRecords([&](int64_t recNo, const uint8_t* record) {
    text += insert;
    if (withId) text += std::to_string(table.Layout().RecordID(record));
    for (size_t i = 0; i < fields.size(); ++i) {
      const int fieldNo = static_cast<int>(i);
      text += (i || withId ? ", " : "") + Literal(fields[i], CellBytes(table, record, fieldNo, recNo));
    }
    text += ");\n";
    if (text.size() >= 1 << 16) {
      out.Write(text.data(), text.size());
      text.clear();
    }
  });

  for (const IndexHeaderType* index : indexes) {
    // A key on an expression, or an index the table does not keep up to
    // date, has no CREATE INDEX.
    if (index->indexOptions & (kExpression | kNonMaintained)) {
      text += "-- the index " + AnsiToUtf8(index->indexName) + " cannot be written as SQL and is left out\n";
      continue;
    }
    text += std::string("CREATE ") + (index->indexOptions & (kPrimary | kUnique) ? "UNIQUE " : "") + "INDEX " +
            Name(index->indexName) + " ON " + tableName + " (" + KeyColumns(*index, table, true) + ");\n";
  }
  if (header.sequenceValue != 0)
    text += "ALTER TABLE " + tableName + " ADD (LASTAUTOINC " + std::to_string(header.sequenceValue) + ", " +
            autoIndexes + ");\n";
  out.Write(text.data(), text.size());
}

}  // namespace

int EdbDump(const TCommandLine& line) {
  std::string password;
  std::unique_ptr<TEasyDatabaseManager> db = OpenDatabase(line, &password);
  std::vector<std::string> tables(line.Positional.begin() + 1, line.Positional.end());
  if (tables.empty()) {
    for (const std::string& table : db->GetNonTempTablesList()) tables.push_back(AnsiToUtf8(table));
    std::sort(tables.begin(), tables.end(),
              [](const std::string& a, const std::string& b) { return AnsiCompareText(Utf8ToAnsi(a), Utf8ToAnsi(b)) < 0; });
  }
  TEdbOutput out(line.Value("--output").value_or(""), line.Positional[0]);
  for (const std::string& name : tables) {
    const std::unique_ptr<TEasyDataManager> table = OpenTableToRead(*db, name, line.Positional[0], password);
    DumpTable(*table, out);
  }
  out.Commit();
  return 0;
}
