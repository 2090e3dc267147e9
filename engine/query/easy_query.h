// TEasyQuery: the query component, a dataset that runs SQL text and shows
// its result. Opening runs the commands of the script before its last, then
// the last, which must be a SELECT (or query expression), through
// the operator tree and opens the result as a table: a plain SELECT of one
// table is the stored table itself, narrowed by its WHERE condition and TOP,
// ordered by its ORDER BY and projected on its select list, and editable
// with RequestLive; any other result is a temporary table, read-only, that
// goes when the query closes. Parameters (":name") are taken from the text
// when ParamCheck is set, and unbound ones from the fields of DataSource's
// dataset, whose moves reopen the query.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/access/easy_dataset.h"
#include "engine/sql/expr/etbl_data_value.h"
#include "platform/db/data_source.h"
#include "platform/db/params.h"

class TEasyAO;
class TSQLScriptProcessor;
class TEasySQLCommand;

class TEasyQuery : public TEasyDataset {
public:
  // The SQL text, also seen as a list of lines; any change closes the query
  // when the text differs, and parses the parameters anew. The text is kept
  // exactly as given, so that a quoted literal keeps its line breaks as they
  // were (a carriage return included).
  class TSQLStrings {
  public:
    void Clear();
    // Adds a line after the text's last line.
    void Add(const std::string& line);
    const std::string& Text() const { return FText; }
    void SetText(const std::string& text);
    int Count() const { return static_cast<int>(FLines.size()); }
    const std::string& operator[](int index) const { return FLines.at(static_cast<size_t>(index)); }

  private:
    friend class TEasyQuery;
    explicit TSQLStrings(TEasyQuery& query) : FQuery(query) {}

    TEasyQuery& FQuery;
    std::string FText;
    std::vector<std::string> FLines;
  };

  explicit TEasyQuery(const void* owner = nullptr);
  ~TEasyQuery() override;

  TSQLStrings& SQL() { return FSQL; }
  const TSQLStrings& SQL() const { return FSQL; }
  // The text as last executed, parameters left by name.
  const std::string& Text() const { return FText; }

  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool value);
  TParams& Params() { return FParams; }
  // Copies the values of the parameters of the same names, and closes.
  void SetParams(const TParams& params);
  TParam& ParamByName(const std::string& name) { return FParams.ParamByName(name); }
  int ParamCount() const { return FParams.Count(); }

  // An editable result is asked for; only a plain SELECT of one table gives one.
  bool RequestLive = false;

  // Unbound parameters take the fields of the same name of the source's
  // dataset (native 1056 for a source on this query itself).
  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source);

  // Runs the script's commands in order; a failing one stops the script and
  // those before it stay done. A SELECT's result is dropped.
  void ExecSQL();
  // The rows the last statement changed; -1 until one reports a count.
  int RowsAffected() const { return FRowsAffected; }
  // The engine's version: always "6.50 ".
  static std::string CurrentVersion() { return "6.50 "; }

  // The tables the text reads, and a SELECT ... INTO table, are kept in
  // memory (as MEMORY in the text does); a change closes the query.
  void SetInMemory(bool value);

  // For each parameter named like a field of the data source's dataset:
  // that field, and the query's field of the same name (pairs only where
  // both exist).
  void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields);

  // What a sub-query sees of the query it is part of: the operator whose
  // current row its column references read when its own tables lack them,
  // and whether one did (the sub-query is correlated).
  struct TOuterRow {
    TEasyAO* AO = nullptr;
    bool Read = false;
  };
  TOuterRow& OuterRow() { return FOuterRow; }

  // The value of result column n (the n-th field) in the current row, as the
  // engine holds it.
  void GetResultFieldValue(int n, TETblDataValue& value);
  // The root of the open result, null while closed.
  TEasyAO* ResultAO() const { return FRootAO.get(); }

protected:
  void OpenCursor() override;
  void CloseCursor() override;
  // Opening and closing the query as a plain table dataset, without SQL:
  // the last steps of opening and the first of closing.
  void InternalOpenAsTable();
  void InternalCloseAsTable();

private:
  // Reopens the query when the source's dataset opens or moves.
  class TEasyQueryDataLink : public TDataLink {
  public:
    explicit TEasyQueryDataLink(TEasyQuery& query) : FQuery(query) {}

  protected:
    void ActiveChanged() override { Reopen(); }
    void DataSetChanged() override { Reopen(); }
    void DataSetScrolled(int distance) override { Reopen(); }

  private:
    void Reopen();
    TEasyQuery& FQuery;
  };

  // The query's own database, file and in-memory settings, which it leaves
  // for the result's while it opens.
  struct TOwnSettings {
    std::string TableName;
    std::string DatabaseName;
    std::string DatabaseFileName;
    bool InMemory = false;
  };
  void TakeOverResultSettings(const TEasyDataset& result);
  void RestoreOwnSettings();

  void SQLChanged();
  void BindParamsFromDataSource();
  // Runs one command of the script; a SELECT's result is dropped.
  void RunCommand(TEasySQLCommand& command);
  // Parses FText; the commands stay with FSQLProcessor.
  void Prepare();
  // Frees the tree (and a temporary result with it) and the parsed text.
  void FreeResult();

  std::unique_ptr<TSQLScriptProcessor> FSQLProcessor;
  std::string FText;
  TEasyQueryDataLink FDataLink;
  TParams FParams;
  // Parameters that take their values from the data source.
  std::vector<std::string> FSourceParams;
  int FRowsAffected = -1;
  std::unique_ptr<TEasyAO> FRootAO;
  // Table columns of the result's fields, for GetResultFieldValue.
  std::vector<int> FResultColumns;
  TOwnSettings FOwn;
  TOuterRow FOuterRow;
  TSQLStrings FSQL;
  bool FParamCheck = true;
};
