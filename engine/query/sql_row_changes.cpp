// INSERT, UPDATE and DELETE. UPDATE and DELETE find their rows through their
// generated SELECT, shown live on a writable dataset of the table, and
// change exactly the rows it selected before the first change. INSERT ...
// SELECT first copies the selected rows into a temporary table, so that a
// SELECT that reads the target itself does not see the rows being added.
#include <random>

#include "engine/access/easy_database.h"
#include "engine/access/easy_database_handle.h"
#include "engine/access/easy_session.h"
#include "engine/access/rude_vivor.h"
#include "engine/errors/etbl_exception.h"
#include "engine/query/ao_tree_builder.h"
#include "engine/query/easy_ao_table.h"
#include "engine/query/easy_query.h"
#include "engine/query/sql_change_commands.h"
#include "engine/query/sub_query.h"
#include "engine/sql/command/easy_ddl_index.h"
#include "engine/sql/command/easy_ddl_table.h"
#include "engine/sql/command/easy_sql_delete.h"
#include "engine/sql/command/easy_sql_insert.h"
#include "engine/sql/command/easy_sql_update.h"
#include "engine/sql/expr/etbl_value_convert.h"
#include "engine/storage/table/easy_database_manager.h"
#include "platform/db/database_error.h"
#include "platform/sys/exception.h"

namespace {

// What a BLOB parameter's value becomes in the SQL text: this, followed by
// the parameter's name.
constexpr std::string_view kBlobMarker = "$Blob$Marker$";

// Evaluation of INSERT's values: no columns, and the query's database for
// sub-queries and LASTAUTOINC.
class TQueryEvalContext : public TETblEvalDataSet {
public:
  explicit TQueryEvalContext(TEasyQuery& query) : FQuery(query) {}

  int32_t FieldCount() const override { return 0; }
  std::string FieldName(int32_t) const override { return {}; }
  std::string FieldTableName(int32_t) const override { return {}; }
  TFieldType FieldType(int32_t) const override { return ftUnknown; }
  int32_t FieldSize(int32_t) const override { return 0; }
  void GetFieldValue(int32_t, TETblDataValue& value) override { value.Clear(); }
  std::unique_ptr<TETblSubQueryResult> OpenSubQuery(const std::string& sqlText) override {
    return OpenQuerySubQuery(FQuery, nullptr, sqlText);
  }
  int32_t LastAutoInc(const std::string& tableName, const std::string& password, bool) override {
    return QueryLastAutoInc(FQuery, tableName, password);
  }

private:
  TEasyQuery& FQuery;
};

// The value an expression gives for a column: a BLOB parameter's bytes for
// its marker (NULL when empty), otherwise the value converted to the
// column's type (BLOB columns take any value as it is).
TETblDataValue ColumnValue(TETblExpression& expression, TETblEvalDataSet& context, TEasyQuery& query,
                           TFieldType columnType) {
  TETblDataValue value = expression.GetDataValue(&context);
  if (!value.IsNull && IsTextType(value.DataType) && expression.isConstant()) {
    const std::string text = value.AsString();
    if (text.rfind(kBlobMarker, 0) == 0)
      if (const TParam* param = query.Params().FindParam(text.substr(kBlobMarker.size()))) {
        const std::string bytes = param->IsNull() ? std::string() : param->AsString();
        if (bytes.empty()) value.SetNull(ftBlob);
        else value.SetAsString(bytes, ftBlob);
        return value;
      }
  }
  if (!IsBlobType(columnType)) ConvertInPlace(value, columnType);
  return value;
}

// The column of the open table named name (-1: the record ID).
int32_t ColumnNo(TEasyDataset& table, const std::string& name) {
  const int32_t fieldNo = table.TableFieldNo(name);
  if (fieldNo < -1) DatabaseError(SFieldNotFound, {name}, table.Name);
  return fieldNo;
}

// The column a value at position goes to: the named one when names has one
// for it, otherwise the table's column at that position.
int32_t TargetColumnNo(TEasyDataset& table, const std::vector<std::string>& names, size_t position) {
  if (position < names.size() && !names[position].empty()) return ColumnNo(table, names[position]);
  const std::vector<TFieldDef>& defs = table.FieldDefs().Items();
  if (position >= defs.size())
    throw Exception("INSERT - more values than the columns of table \"" + table.TableName() + "\".");
  return ColumnNo(table, defs[position].Name);
}

// Writes an auto-increment value unless a row has it already: then the
// edit is cancelled and the command fails with nativeError.
void WriteRecordID(TEasyDataset& table, const TETblDataValue& value, int32_t nativeError, int64_t ownRecNo = -1) {
  if (value.IsNull) return;
  const int64_t id = IntegerOf(value);
  const int64_t holder = table.GetTablePositionByID(static_cast<uint32_t>(id), true);
  if (holder >= 0 && holder != ownRecNo) {
    table.Cancel();
    throw ETblException(nativeError, "", {id});
  }
  table.SetFieldValue(-1, value);
}

// The physical record number of the current row.
int64_t CurrentRecNo(TEasyDataset& table) {
  TETblDataValue id;
  table.GetFieldValue(-1, id);
  return id.IsNull ? -1 : table.GetTablePositionByID(static_cast<uint32_t>(IntegerOf(id)), true);
}

// The rows of an UPDATE's or DELETE's SELECT, live: the table opened for
// writing with the SELECT's condition, read through the operator tree so
// that expressions bound to the root see its current row.
class TLiveRows {
public:
  TLiveRows(const TEasySQLSelect& select, TEasyQuery& query) : FRoot(BuildAOTree(select, query)) {
    if (!FRoot->IsAOTable()) throw Exception("UPDATE and DELETE change the rows of one table only.");
    FRoot->Execute(true);
    auto& table = static_cast<TEasyAOTable&>(*FRoot);
    FRows.SetSessionName(query.SessionName());
    FRows.SetDatabaseName(table.ResultDataset()->DatabaseName());
    FRows.SetDatabaseFileName(table.ResultDataset()->DatabaseFileName());
    FRows.SetTableName(table.TableName());
    FRows.Password = table.ResultDataset()->Password;
    FRows.SetSQLFilter(table.FilterExpr(), &table);
    table.SetReadDataset(&FRows);
    FRows.Open();
  }
  ~TLiveRows() {
    try {
      FRows.Close();
    } catch (const std::exception&) {
    }
  }
  TLiveRows(const TLiveRows&) = delete;
  TLiveRows& operator=(const TLiveRows&) = delete;

  TEasyAO& Root() { return *FRoot; }
  // The selected rows, found before anything changes: a change then can
  // neither bring a row into the selection nor take one out of it, and the
  // condition is not tested again after each change. The rows stay
  // reachable by their bookmarks once the condition is dropped.
  std::vector<TBookmark> TakeSelection() {
    std::vector<TBookmark> selected;
    for (FRows.First(); !FRows.Eof(); FRows.Next()) selected.push_back(FRows.GetBookmark());
    FRows.SetSQLFilter(nullptr, nullptr);
    return selected;
  }
  TRudeVivor& Rows() { return FRows; }
  // The lock of the session the rows belong to.
  TEasySession& Session() {
    return FRows.Database() && FRows.Database()->Session() ? *FRows.Database()->Session()
                                                           : TEasySessionList::Instance().GetSession(FRows.SessionName());
  }

private:
  std::unique_ptr<TEasyAO> FRoot;
  TRudeVivor FRows;
};

// The random part of the temporary copy's name.
int RandomNumber() {
  static std::minstd_rand generator(std::random_device{}());
  return static_cast<int>(generator() % 1000000);
}

void InsertValues(TEasySQLInsert& command, TEasyQuery& query, TRudeVivor& target) {
  TQueryEvalContext context(query);
  const std::vector<std::string> noNames;
  const std::vector<std::string>& names =
      command.FieldNames.size() == command.FieldValues.size() ? command.FieldNames : noNames;
  target.DirectInsert();
  for (size_t i = 0; i < command.FieldValues.size(); ++i) {
    const int32_t fieldNo = TargetColumnNo(target, names, i);
    TETblExpression& expression = *command.FieldValues[i];
    expression.AssignAO(&context);
    const TETblDataValue value = ColumnValue(expression, context, query, target.TableFieldType(fieldNo));
    if (fieldNo == -1) WriteRecordID(target, value, 2158);
    else target.SetFieldValue(fieldNo, value);
  }
  target.DirectPost();
}

// Copies the SELECT's rows into copy, a temporary table with a column of
// the target column's type for each of the SELECT's columns: the values are
// converted on the way in.
void CopySelected(TEasySQLInsert& command, TEasyQuery& query, TRudeVivor& target, TEasyDataset& copy,
                  std::vector<int32_t>& targetColumns) {
  std::unique_ptr<TEasyAO> root = BuildAOTree(*command.InternalSelecter, query);
  root->Execute(false);
  TFieldDefs& defs = copy.FieldDefs();
  defs.Clear();
  for (int n = 0; n < root->ResultFieldCount(); ++n) {
    const int32_t fieldNo = TargetColumnNo(target, command.FieldNames, static_cast<size_t>(n));
    targetColumns.push_back(fieldNo);
    const TFieldDef* def = target.FieldDefs().Find(target.TableFieldName(fieldNo));
    const TFieldType type = target.TableFieldType(fieldNo);
    defs.Add("C" + std::to_string(n), type == ftAutoInc ? ftInteger : type, def ? def->Size : 0);
  }
  TEasyDatabaseManager& files = target.Database()->Handle()->Files();
  std::string name;
  do name = "InsertCopy" + std::to_string(RandomNumber());
  while (files.aaFileExists(name + TRudeVivor::GetTableFileExtension(), fsmTemporary) ||
         files.aaFileExists(name + TRudeVivor::GetTableFileExtension(), fsmDefault));
  copy.SetTableName(name);
  copy.CreateTemporaryTable();
  copy.FreezeVisibleRecords();
  TETblDataValue value;
  for (root->First(); !root->Eof(); root->Next()) {
    copy.DirectInsert();
    for (int n = 0; n < root->ResultFieldCount(); ++n) {
      root->GetResultValue(n, value);
      const TFieldType type = copy.TableFieldType(n);
      if (!value.IsNull && !IsBlobType(type) && value.DataType != type) ConvertInPlace(value, type);
      copy.SetFieldValue(n, value);
    }
    copy.DirectPost();
  }
  copy.UnfreezeVisibleRecords();
}

void InsertSelected(TEasySQLInsert& command, TEasyQuery& query, TRudeVivor& target, int& rowsAffected) {
  TEasyDataset copy(query.Owner());
  copy.SetSessionName(query.SessionName());
  copy.SetDatabaseName(target.DatabaseName());
  copy.SetDatabaseFileName(target.DatabaseFileName());
  try {
    std::vector<int32_t> targetColumns;
    CopySelected(command, query, target, copy, targetColumns);
    TETblDataValue value;
    for (copy.First(); !copy.Eof(); copy.Next()) {
      target.DirectInsert();
      for (size_t n = 0; n < targetColumns.size(); ++n) {
        copy.GetFieldValue(static_cast<int32_t>(n), value);
        if (targetColumns[n] == -1) WriteRecordID(target, value, 2159);
        else target.SetFieldValue(targetColumns[n], value);
      }
      target.DirectPost();
      ++rowsAffected;
    }
  } catch (...) {
    if (copy.TemporaryTable()) copy.DeleteTemporaryTable();
    throw;
  }
  copy.DeleteTemporaryTable();
}

}  // namespace

void SetUpCommandTable(TRudeVivor& table, TEasyQuery& query, const std::string& tableName,
                       const std::string& password, bool inMemory) {
  table.SetSessionName(query.SessionName());
  table.SetDatabaseName(query.DatabaseName());
  if (!query.DatabaseFileName().empty()) table.SetDatabaseFileName(query.DatabaseFileName());
  table.SetTableName(tableName);
  if (inMemory || query.InMemory()) {
    table.SetInMemory(true);
    table.SetDatabaseName("memory");
  }
  table.Password = password;
}

void ExecInsert(TEasySQLInsert& command, TEasyQuery& query, int& rowsAffected) {
  TRudeVivor target(query.Owner());
  SetUpCommandTable(target, query, command.TableName, command.Password, command.IntoMemory);
  target.Open();
  rowsAffected = 0;
  if (command.InternalSelecter) {
    InsertSelected(command, query, target, rowsAffected);
    return;
  }
  InsertValues(command, query, target);
  rowsAffected = 1;
}

void ExecUpdate(TEasySQLUpdate& command, TEasyQuery& query, int& rowsAffected) {
  TLiveRows live(*command.InternalSelecter, query);
  TRudeVivor& rows = live.Rows();
  std::vector<int32_t> columns;
  for (const std::string& name : command.FieldNames) columns.push_back(ColumnNo(rows, name));
  for (const auto& expression : command.FieldValues) expression->AssignAO(&live.Root());
  for (int32_t fieldNo : columns) rows.AutoIncChangeEnabled = rows.AutoIncChangeEnabled || fieldNo == -1;
  TSessionLock lock(live.Session());
  rowsAffected = 0;
  std::vector<TETblDataValue> values(columns.size());
  for (const TBookmark& row : live.TakeSelection()) {
    rows.GotoBookmark(row);
    // Every expression reads the row as it was before the update.
    for (size_t i = 0; i < columns.size(); ++i)
      values[i] = ColumnValue(*command.FieldValues[i], live.Root(), query, rows.TableFieldType(columns[i]));
    const int64_t recNo = CurrentRecNo(rows);
    rows.Edit();
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i] != -1) {
        rows.SetFieldValue(columns[i], values[i]);
        continue;
      }
      try {
        WriteRecordID(rows, values[i], 2157, recNo);
      } catch (const ETblException&) {
        rowsAffected = -1;
        throw;
      }
    }
    rows.Post();
    ++rowsAffected;
  }
}

void ExecDelete(TEasySQLDelete& command, TEasyQuery& query, int& rowsAffected) {
  TLiveRows live(*command.InternalSelecter, query);
  TRudeVivor& rows = live.Rows();
  TSessionLock lock(live.Session());
  rowsAffected = 0;
  for (const TBookmark& row : live.TakeSelection()) {
    rows.GotoBookmark(row);
    rows.Delete();
    ++rowsAffected;
  }
}

bool ExecChangeCommand(TEasySQLCommand& command, TEasyQuery& query, int& rowsAffected) {
  if (auto* insert = dynamic_cast<TEasySQLInsert*>(&command)) ExecInsert(*insert, query, rowsAffected);
  else if (auto* update = dynamic_cast<TEasySQLUpdate*>(&command)) ExecUpdate(*update, query, rowsAffected);
  else if (auto* remove = dynamic_cast<TEasySQLDelete*>(&command)) ExecDelete(*remove, query, rowsAffected);
  else if (auto* create = dynamic_cast<TEasyDDLCreateTable*>(&command)) ExecCreateTable(*create, query);
  else if (auto* alter = dynamic_cast<TEasyDDLAlterTable*>(&command)) ExecAlterTable(*alter, query);
  else if (auto* drop = dynamic_cast<TEasyDDLDropTable*>(&command)) ExecDropTable(*drop, query);
  else if (auto* index = dynamic_cast<TEasyDDLCreateIndex*>(&command)) ExecCreateIndex(*index, query);
  else if (auto* dropIndex = dynamic_cast<TEasyDDLDropIndex*>(&command)) ExecDropIndex(*dropIndex, query);
  else return false;
  return true;
}
