// TEasyAO: one relational operator of a SELECT's operator tree, and
// TETblFieldLink, one of its columns. An operator has columns (read from a
// dataset, from a child operator or computed by an expression), its own
// condition, a requested order, TOP limits and the list of result columns.
// Executing it executes its children and leaves its rows in a result
// dataset: a table operator's is the stored table itself, every other
// operator writes its rows into a temporary table (materialization). Parents
// read an executed child through its result dataset's rows. The operator is
// the evaluation context of its expressions: they read its columns and open
// their sub-queries through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/etbl_expression.h"
#include "engine/sql/expr/etbl_row_source.h"
#include "engine/sql/expr/etbl_select_list_item.h"

class TEasyDataset;
class TEasyQuery;
class TRudeVivor;
class TEasyAO;
class TEasySQLSelect;

struct TETblFieldLink {
  std::string FieldName;
  TFieldType FieldType = ftUnknown;
  int32_t FieldSize = 0;
  std::string TableName;   // the stored table the column comes from
  std::string TableAlias;  // its alias in the FROM clause
  TEasyAO* AO = nullptr;   // the child the column is read from, or none
  int32_t FieldNo = -1;    // the column in AO, or in the operator's dataset
  bool IsHidden = true;
  bool IsExpression = false;
  bool IsAggregate = false;
  std::shared_ptr<TETblExpression> Expr;
  // What Expr is evaluated with: the operator its columns are bound to, or
  // none for expressions that read their operators themselves (aggregates).
  TETblEvalDataSet* ExprContext = nullptr;
};

class TEasyAO : public TETblEvalDataSet {
public:
  explicit TEasyAO(TEasyQuery& query);
  ~TEasyAO() override;
  TEasyAO(const TEasyAO&) = delete;
  TEasyAO& operator=(const TEasyAO&) = delete;

  bool IsAOTable() const { return FIsAOTable; }
  bool IsAOGroupBy() const { return FIsAOGroupBy; }
  virtual bool IsOuterJoin() const { return false; }
  TEasyAO* LeftAO() const { return FLeftAO.get(); }
  TEasyAO* RightAO() const { return FRightAO.get(); }
  TEasyQuery& Query() const { return FQuery; }

  // Every column of the operator, hidden ones included.
  int32_t FieldCount() const override { return static_cast<int32_t>(FFieldLinks.size()); }
  std::string FieldName(int32_t fieldNo) const override;
  std::string FieldTableName(int32_t fieldNo) const override;
  TFieldType FieldType(int32_t fieldNo) const override;
  int32_t FieldSize(int32_t fieldNo) const override;
  // The column's value in the current row: of the result once materialized,
  // otherwise of the row the operator is producing.
  void GetFieldValue(int32_t fieldNo, TETblDataValue& value) override;
  std::unique_ptr<TETblSubQueryResult> OpenSubQuery(const std::string& sqlText) override;
  int32_t LastAutoInc(const std::string& tableName, const std::string& password, bool inMemory) override;
  const std::vector<TETblFieldLink>& FieldLinks() const { return FFieldLinks; }

  // The columns named fieldName (of the table or alias tableName when not
  // empty; "*" for every column): their count, their numbers appended to
  // numbers; unhide makes them visible.
  int FieldExists(const std::string& fieldName, const std::string& tableName, bool unhide,
                  std::vector<int>* numbers = nullptr);
  // Whether every column reference of the condition resolves here exactly
  // once, so that the operator can evaluate it.
  bool CanAssign(const TETblExprNode& node);

  // The select list: which columns the result shows, in which order and
  // under which names (native 33 for an unknown column).
  virtual void SetResultFields(const TEasySQLSelect& select);
  int ResultFieldCount() const { return static_cast<int>(FResultFieldsOrder.size()); }
  int ResultField(int n) const { return FResultFieldsOrder[static_cast<size_t>(n)]; }
  // The name a result column shows (its alias, or its column's name).
  const std::string& ResultFieldName(int n) const { return FResultNames[static_cast<size_t>(n)]; }
  void GetResultValue(int n, TETblDataValue& value) { GetFieldValue(ResultField(n), value); }
  bool Distinct() const { return FDistinct; }

  // Adds a condition to the operator's own, joined by AND.
  void AddFilter(TETblExprNodePtr node);
  TETblExpression* FilterExpr() const { return FFilterExpr.get(); }
  void SetTopRowCount(int32_t firstRowNo, int32_t topRowCount);
  int32_t TopRowCount() const { return FTopRowCount; }
  int32_t FirstRowNo() const { return FFirstRowNo; }
  // The requested order: columns of the operator, each ascending or not.
  void SetIndex(std::vector<int> fieldNumbers, std::vector<bool> descending);
  bool HasOrder() const { return !FOrderFields.empty(); }
  // After execution: the result's order (its columns and the descending
  // ones; empty for the default order) and the columns that make a row
  // distinct (";" between names).
  const std::string& IndexFieldNames() const { return FIndexFieldNames; }
  const std::string& DescFields() const { return FDescFields; }
  const std::string& DistinctFields() const { return FDistinctFields; }

  // Refuses a table alias (or name without alias) used twice (native 1093).
  virtual void CheckDuplicatedTablePseudonyms(std::vector<std::string>& pseudonyms) const;

  // The rows go into a table of this name (SELECT ... INTO) instead of a
  // temporary one: created in databaseName (a database of the session or a
  // database file; empty: the query's), in memory when asked, replacing a
  // table of that name that nobody uses.
  void SetResultTable(bool inMemory, const std::string& tableName, const std::string& databaseName);

  // Executes the children, then the operator, leaving its rows in the result
  // dataset; the root's result is what the query shows.
  virtual void Execute(bool isRoot);
  TEasyDataset* ResultDataset() const { return FResultDataset.get(); }
  bool IsMaterialized() const { return FIsMaterialized; }

  // The rows of the executed operator.
  void First();
  void Next();
  bool Eof();

protected:
  // The operator's own rows, walked by materialization.
  virtual void RowsFirst() = 0;
  virtual void RowsNext() = 0;
  virtual bool RowsEof() = 0;
  // A column of the row being produced.
  virtual void ReadLink(const TETblFieldLink& link, TETblDataValue& value);
  // Whether the operator's own condition keeps the row being produced: a
  // NULL or false result drops it (native 47 when it is not Boolean).
  virtual bool AcceptRow();
  // Binds an expression of the operator to the columns it reads; returns the
  // context it is evaluated with.
  virtual TETblEvalDataSet* BindExpression(TETblExpression& expression);
  // Adds the columns of a child, hidden.
  void AddChildLinks(TEasyAO& child);
  // Adds a computed column for a select-list expression, named name (none:
  // "Expr" and a number); returns its number.
  int AddExpressionLink(TETblExprNodePtr root, const std::string& name);
  void AddResultField(int fieldNo, const std::string& alias);
  // The temporary table of the result: with shown (the root's, and one for
  // INTO) the visible columns in result order under their names, otherwise
  // every column.
  void Materialize(bool shown);
  // The rows the result shows (in its order, limited, distinct) go into the
  // table SetResultTable names, which then is the result.
  void WriteResultTable();
  // Names the requested order in the result's columns and applies it to
  // the result dataset (an index that has it, or a temporary one).
  void InternalSetIndex();
  // The name of a column in the result dataset, for orders and DISTINCT.
  std::string ResultColumnName(int fieldNo) const;
  // Names a column without one ("EXPR" and a number), then makes every name
  // unique, case ignored: a repeated name gets "_1", "_2"... appended.
  static void MakeNamesUnique(std::vector<std::string>& names);
  // A dataset of the query's session and database.
  std::unique_ptr<TRudeVivor> NewDataset() const;

  TEasyQuery& FQuery;
  bool FIsAOTable = false;
  bool FIsAOGroupBy = false;
  bool FIsRootAO = false;
  bool FIsMaterialized = false;
  std::vector<TETblFieldLink> FFieldLinks;
  std::vector<int> FResultFieldsOrder;
  std::vector<std::string> FResultNames;
  bool FDistinct = false;
  std::string FDistinctFields;
  std::unique_ptr<TETblExpression> FFilterExpr;
  TETblEvalDataSet* FFilterContext = nullptr;
  int32_t FTopRowCount = -1;
  int32_t FFirstRowNo = -1;
  std::vector<int> FOrderFields;
  std::vector<bool> FOrderDescending;
  std::string FIndexFieldNames;
  std::string FDescFields;
  std::unique_ptr<TEasyDataset> FResultDataset;
  bool FResultInMemory = false;
  std::string FResultTableName;
  std::string FResultDatabaseName;
  // After materialization: the result dataset's column of each column, -1
  // when it was not stored.
  std::vector<int> FStoredColumns;
  std::vector<std::string> FStoredNames;
  std::unique_ptr<TEasyAO> FLeftAO;
  std::unique_ptr<TEasyAO> FRightAO;
};
