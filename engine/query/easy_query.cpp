// TEasyQuery: the SQL text and its parameters, opening the result of the
// script's last SELECT, closing, scripts run without a result, and the
// statements datasets run for a provider.
#include "engine/query/easy_query.h"

#include <algorithm>

#include "engine/errors/etbl_exception.h"
#include "engine/query/ao_tree_builder.h"
#include "engine/query/easy_ao_table.h"
#include "engine/query/sql_change_commands.h"
#include "engine/sql/command/sql_script_processor.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/db/database_error.h"
#include "platform/text/ansi.h"
#include "platform/text/lines.h"

// ---------------------------------------------------------------- the text

void TEasyQuery::TSQLStrings::Clear() { SetText(""); }

void TEasyQuery::TSQLStrings::Add(const std::string& line) {
  // Only a missing break is added: "SELECT *" followed by "FROM t" becomes "SELECT *\nFROM t", and
  // a text already ending in a line feed gets no second one.
  if (FLines.empty()) SetText(line);
  else SetText(FText + (FText.back() == '\n' ? "" : "\n") + line);
}

void TEasyQuery::TSQLStrings::SetText(const std::string& text) {
  // Setting an equal text leaves an open query open. Otherwise the query closes while the old text
  // still stands, and SQLChanged comes last because it reads the new one.
  if (text == FText) return;
  FQuery.Close();
  FText = text;
  FLines = SplitLines(text);
  FQuery.SQLChanged();
}

TEasyQuery::TEasyQuery(const void* owner) : TEasyDataset(owner), FDataLink(*this), FSQL(*this) {}

TEasyQuery::~TEasyQuery() {
  // Closing has to happen here: once the base destructor runs, virtual calls no longer reach this
  // class's CloseCursor. An exception leaving a destructor would end the program, so it is
  // swallowed, and FreeResult below still frees what a failed close left behind.
  try {
    Close();
  } catch (const std::exception&) {
  }
  FDataLink.SetDataSource(nullptr);
  FreeResult();
}

// The parameters follow the text: one per placeholder, keeping the values
// of those that were there before.
void TEasyQuery::SQLChanged() {
  FText = FSQL.Text();
  if (!FParamCheck) return;
  TParams params;
  // Going from "a = :x" to "a = :x AND b = :y" keeps x with its type and value and adds y as
  // ftUnknown without a value. Names gone from the text are dropped. The new list is built apart
  // because old points into FParams.
  for (const std::string& name : ParamNamesOfSQL(FText)) {
    const TParam* old = FParams.FindParam(name);
    params.Add(name, old ? old->DataType() : ftUnknown, old ? old->Value() : TParamValue());
  }
  FParams = std::move(params);
}

void TEasyQuery::SetParamCheck(bool value) {
  FParamCheck = value;
  SQLChanged();
}

void TEasyQuery::SetParams(const TParams& params) {
  if (params.Count() == 0) return;
  Close();
  for (int i = 0; i < params.Count(); ++i)
    if (TParam* own = FParams.FindParam(params.Items(i).Name())) own->SetValue(params.Items(i).Value());
}

// ---------------------------------------------------------------- the data source

void TEasyQuery::SetDataSource(TDataSource* source) {
  // Follows the chain from source to dataset to that query's own source, so indirect loops are
  // caught too: if B already reads from A, giving A a source on B raises 1056. The check comes
  // before the link changes, so a refused source leaves the old one in place.
  for (TDataSource* link = source; link && link->DataSet();) {
    if (link->DataSet() == this) throw ETblException(1056, Name);
    const auto* query = dynamic_cast<const TEasyQuery*>(link->DataSet());
    link = query ? query->DataSource() : nullptr;
  }
  FDataLink.SetDataSource(source);
  // Values the former source filled in stay, but now count as set by hand, so the new source fills
  // only parameters that are null.
  FSourceParams.clear();
}

void TEasyQuery::TEasyQueryDataLink::Reopen() {
  // A closed query is not opened by its master's moves, and typing a search key in the master is
  // not a move to another row.
  if (!FQuery.Active() || (DataSource() && DataSource()->State() == dsSetKey)) return;
  FQuery.Close();
  FQuery.Open();
}

void TEasyQuery::BindParamsFromDataSource() {
  TDataSet* master = FDataLink.DataSet();
  if (!master || !master->Active()) return;
  for (int i = 0; i < FParams.Count(); ++i) {
    TParam& param = FParams.Items(i);
    const auto isSourceParam = [&] {
      return std::any_of(FSourceParams.begin(), FSourceParams.end(),
                         [&](const std::string& name) { return AnsiSameText(name, param.Name()); });
    };
    // A value set by hand wins over the master's field. A parameter the master has filled once is
    // listed in FSourceParams, so it is read again at each opening although it is no longer null.
    if (!param.IsNull() && !isSourceParam()) continue;
    TField* field = master->FindField(param.Name());
    if (!field) continue;
    param.SetValue(field->Value());
    if (!isSourceParam()) FSourceParams.push_back(param.Name());
  }
}

// ---------------------------------------------------------------- running

void TEasyQuery::Prepare() {
  FText = FSQL.Text();
  BindParamsFromDataSource();
  // A parameter that has neither a type nor a value cannot be put in place.
  for (int i = 0; i < FParams.Count(); ++i)
    if (FParams.Items(i).IsNull() && FParams.Items(i).DataType() == ftUnknown)
      DatabaseError(SNoParameterValue, {FParams.Items(i).Name()}, Name);
  FSQLProcessor = std::make_unique<TSQLScriptProcessor>(FText, &FParams);
}

void TEasyQuery::FreeResult() {
  FResultColumns.clear();
  // The tree goes before the processor, which owns the command the tree was built from.
  FRootAO.reset();
  FSQLProcessor.reset();
}

void TEasyQuery::TakeOverResultSettings(const TEasyDataset& result) {
  SetTableName(result.TableName());
  SetDatabaseName(result.DatabaseName());
  SetDatabaseFileName(result.DatabaseFileName());
  // Assigned directly, since SetInMemory would close the query in the middle of opening.
  FInMemory = result.InMemory();
}

// The table name is left out on purpose: an open query keeps the result's name until CloseCursor,
// or a failed opening, puts the own one back.
void TEasyQuery::RestoreOwnSettings() {
  SetDatabaseName(FOwn.DatabaseName);
  SetDatabaseFileName(FOwn.DatabaseFileName);
  FInMemory = FOwn.InMemory;
}

void TEasyQuery::OpenCursor() {
  FOwn = {TableName(), DatabaseName(), DatabaseFileName(), FInMemory};
  try {
    Prepare();
    // The script's last command gives the rows; those before it run first.
    const int last = FSQLProcessor->QueryCount() - 1;
    // Checked before anything runs, so a script that does not end in a SELECT fails with 1088
    // without its earlier commands having changed data.
    auto* command = dynamic_cast<TEasySQLCursorCommand*>(&FSQLProcessor->Query(last));
    if (!command) throw ETblException(1088, Name);
    for (int i = 0; i < last; ++i) RunCommand(FSQLProcessor->Query(i));
    FreezeVisibleRecords();
    FRootAO = ::ExecSQL(*command, *this, true);
    // The query shows the result where it is: its database, file and store.
    TEasyDataset& result = *FRootAO->ResultDataset();
    TakeOverResultSettings(result);
    std::vector<std::string> projection;
    if (FRootAO->IsAOTable()) {
      auto& table = static_cast<TEasyAOTable&>(*FRootAO);
      // From here the operator reads its rows through this query, so the condition set below is
      // tested against the query's current row.
      table.SetReadDataset(this);
      Password = result.Password;
      SetSQLFilter(table.FilterExpr(), &table);
      projection = table.ProjectionFields();
      if (!projection.empty()) SetProjection(projection, table.ProjectionAliases());
    }
    SetSQLTopRowCount(FRootAO->FirstRowNo(), FRootAO->TopRowCount());
    if (!FRootAO->IndexFieldNames().empty()) SetIndexFieldNames(FRootAO->IndexFieldNames(), FRootAO->DescFields(), "");
    SetDistinct(FRootAO->DistinctFields());
    InternalOpenAsTable();
    // Without a projection fields map one to one, and a field beyond the table's columns gets -1:
    // four fields over three columns give 0, 1, 2, -1. With a projection each field gets the
    // number of its named column.
    for (int i = 0; i < static_cast<int>(FieldDefs().Items().size()); ++i)
      FResultColumns.push_back(projection.empty() ? (i < static_cast<int>(DataManager()->Fields().size()) ? i : -1)
                                                  : DataManager()->InternalGetFieldNo(projection[static_cast<size_t>(i)], false));
    UnfreezeVisibleRecords();
    RestoreOwnSettings();
  } catch (...) {
    UnfreezeVisibleRecords(true);
    // The condition refers to the operator tree, so it must be detached before FreeResult destroys
    // that tree.
    SetSQLFilter(nullptr, nullptr);
    if (!Active()) ClearProjection();
    FreeResult();
    RestoreOwnSettings();
    SetTableName(FOwn.TableName);
    throw;
  }
}

void TEasyQuery::CloseCursor() {
  // The table closes first, while a temporary result still exists; FreeResult would take it away.
  // The settings OpenCursor made are then undone, so the next opening does not inherit them.
  InternalCloseAsTable();
  SetSQLFilter(nullptr, nullptr);
  SetSQLTopRowCount(-1, -1);
  SetDistinct("");
  ClearProjection();
  SetIndexFieldNames("");
  FreeResult();
  SetTableName(FOwn.TableName);
}

// The qualified call bypasses the virtual override, which would otherwise call itself through here
// without end.
void TEasyQuery::InternalOpenAsTable() { TEasyDataset::OpenCursor(); }

void TEasyQuery::InternalCloseAsTable() { TEasyDataset::CloseCursor(); }

void TEasyQuery::SetInMemory(bool value) {
  if (value == FInMemory) return;
  Close();
  FInMemory = value;
}

void TEasyQuery::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
  TDataSet* master = FDataLink.DataSet();
  if (!master) return;
  for (int i = 0; i < FParams.Count(); ++i) {
    TField* masterField = master->FindField(FParams.Items(i).Name());
    TField* detailField = FindField(FParams.Items(i).Name());
    if (!masterField || !detailField) continue;
    masterFields.push_back(masterField);
    detailFields.push_back(detailField);
  }
}

void TEasyQuery::GetResultFieldValue(int n, TETblDataValue& value) {
  // The map is empty while the query is closed, so at() throws std::out_of_range then, as it does
  // for an n outside the result.
  GetFieldValue(FResultColumns.at(static_cast<size_t>(n)), value);
}

void TEasyQuery::RunCommand(TEasySQLCommand& command) {
  // Each INSERT, UPDATE or DELETE overwrites the count: 5 rows updated and then 2 deleted leave 2,
  // and a CREATE TABLE after them leaves it at 2.
  if (ExecChangeCommand(command, *this, FRowsAffected)) return;
  ::ExecSQL(static_cast<TEasySQLCursorCommand&>(command), *this, false);
}

void TEasyQuery::ExecSQL() {
  Prepare();
  // Reset only after Prepare, so a text that fails to parse keeps the previous count.
  FRowsAffected = -1;
  try {
    for (int i = 0; i < FSQLProcessor->QueryCount(); ++i) RunCommand(FSQLProcessor->Query(i));
  } catch (...) {
    FSQLProcessor.reset();
    throw;
  }
  FSQLProcessor.reset();
}

// ---------------------------------------------------------------- provider statements

namespace {

// A dataset's statement for a provider runs on a query of the dataset's
// session, database name and database file.
int RunProviderStatement(TEasyDataset& dataset, const std::string& sql, const TParams& params) {
  TEasyQuery query;
  query.SetSessionName(dataset.SessionName());
  query.SetDatabaseName(dataset.DatabaseName());
  query.SetDatabaseFileName(dataset.DatabaseFileName());
  query.SQL().SetText(sql);
  // Must follow SetText: values are copied only into parameters the text has already created, so
  // in the other order all would be lost.
  query.SetParams(params);
  query.ExecSQL();
  return query.RowsAffected();
}

// Initializing this constant registers the runner at program start; the comma expression merely
// supplies a value to store.
[[maybe_unused]] const bool kProviderStatementsInstalled =
    (TEasyDataset::SetStatementRunner(RunProviderStatement), true);

}  // namespace
