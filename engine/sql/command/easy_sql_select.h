// TEasySQLSelect: a SELECT command with all its clauses: select list,
// INTO, FROM with joins, WHERE, GROUP BY, HAVING and ORDER BY.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/command/easy_sql_command.h"
#include "engine/sql/expr/etbl_expression.h"
#include "engine/sql/expr/etbl_select_list_item.h"
#include "engine/sql/command/etbl_table_reference.h"

struct TETblSortSpecification {
  std::string TableName;
  std::string ColumnName;
  bool Descending = false;
};

class TEasySQLSelect : public TEasySQLCursorCommand {
public:
  // Parses from the lexer's cursor, which must be on SELECT; leaves the
  // cursor on the first token after the last clause.
  explicit TEasySQLSelect(TEasyLexer* lex);

  bool Distinct = false;
  int32_t TopRowCount = -1;  // TOP n; -1 when absent
  int32_t FirstRowNo = -1;   // TOP n, m; -1 when absent
  bool AllFields = false;    // SELECT *
  std::vector<TETblSelectListItem> SelectList;
  std::vector<std::unique_ptr<TETblTableReference>> FromTables;
  std::unique_ptr<TETblExpression> SearchCondition;
  TETblFields GroupByFields;
  std::unique_ptr<TETblExpression> HavingCondition;
  std::vector<TETblSortSpecification> OrderBySpecs;

  void Parse() override;

private:
  void ParseTop();
  void ParseSelectList();
  void ParseInto();
  void ParseFrom();
  std::unique_ptr<TETblTableReference> JoinedTable();
  std::unique_ptr<TETblTableReference> TablePrimary();
  std::vector<std::string> UsingList();
  void ParseGroupBy();
  void ParseOrderBy();
  std::unique_ptr<TETblExpression> ParseCondition();
  void ReplacePseudonyms(TETblTableReference& reference);
  bool AtTableStar();
};
