// Building operator trees from parsed SELECTs and query expressions, and
// running a cursor command.
#include "engine/query/ao_tree_builder.h"

#include <algorithm>
#include <functional>

#include "engine/errors/etbl_exception.h"
#include "engine/query/ao_conditions.h"
#include "engine/query/easy_ao_group_by.h"
#include "engine/query/easy_ao_join.h"
#include "engine/query/easy_ao_table.h"
#include "engine/query/easy_ao_table_expr.h"
#include "engine/query/easy_ao_union.h"
#include "engine/query/easy_query.h"
#include "engine/query/sub_query.h"
#include "engine/sql/command/easy_sql_select.h"
#include "engine/sql/command/easy_sql_union.h"
#include "platform/text/ansi.h"

namespace {

TETblExprNodePtr CloneCondition(const std::unique_ptr<TETblExpression>& condition) {
  return condition && !condition->IsEmpty() ? condition->RootNode()->Clone() : nullptr;
}

// The column of a join's USING or NATURAL list in one side; native
// nativeError when the side lacks it.
int JoinColumn(TEasyAO& side, const std::string& name, int32_t nativeError, size_t position) {
  std::vector<int> numbers;
  const int count = side.FieldExists(name, {}, false, &numbers);
  if (count == 0) throw ETblException(nativeError, "", {std::string(), name, static_cast<int64_t>(position), int64_t{0}});
  if (count > 1) throw ETblException(1055, "", {name});
  return numbers[0];
}

std::unique_ptr<TEasyAO> BuildReference(const TETblTableReference& reference, TEasyQuery& query,
                                        TETblExprNodePtr& where) {
  if (reference.TableType == ettTable)
    return std::make_unique<TEasyAOTable>(query, reference.TableName, reference.Pseudonym, reference.Password,
                                          reference.InMemory || query.InMemory());
  if (reference.TableType != ettJoinedTable) throw Exception("Sub-queries in the FROM clause are not supported");
  std::unique_ptr<TEasyAO> left = BuildReference(*reference.LeftTable, query, where);
  std::unique_ptr<TEasyAO> right = BuildReference(*reference.RightTable, query, where);
  TETblExprNodePtr on = CloneCondition(reference.SearchCondition);
  std::vector<int> fields1, fields2;
  if (reference.JoinType != ejtCross) {
    if (reference.NaturalJoin) {
      for (const TETblFieldLink& link : left->FieldLinks())
        if (right->FieldExists(link.FieldName, {}, false) == 1) {
          fields1.push_back(JoinColumn(*left, link.FieldName, 20, fields1.size()));
          fields2.push_back(JoinColumn(*right, link.FieldName, 21, fields2.size()));
        }
      if (fields1.empty()) throw ETblException(22, "", {int64_t{0}});
    } else if (!reference.UsingFields.empty()) {
      for (const std::string& name : reference.UsingFields) {
        fields1.push_back(JoinColumn(*left, name, 20, fields1.size()));
        fields2.push_back(JoinColumn(*right, name, 21, fields2.size()));
      }
    } else {
      ExtractJoinConditions(on, *left, *right, fields1, fields2);
      // Only an inner join may take its pairs out of WHERE: on an outer join
      // WHERE filters the joined rows, NULL sides included.
      if (reference.JoinType == ejtInner) ExtractJoinConditions(where, *left, *right, fields1, fields2);
    }
  }
  auto join = std::make_unique<TEasyAOJoin>(query, std::move(left), std::move(right), reference.JoinType,
                                            std::move(fields1), std::move(fields2));
  if (query.OuterRow().AO) BindOuterColumns(on, *join, query);
  // The rest of an outer join's ON decides which rows of the other side
  // match, so it filters that side before the join; a part that reads the
  // side whose rows are all kept cannot be told so, and filtering the joined
  // rows instead would drop rows the join keeps.
  if (reference.JoinType == ejtLeftOuter)
    ApplyFilterParts(*join->RightAO(), on);
  else if (reference.JoinType == ejtRightOuter)
    ApplyFilterParts(*join->LeftAO(), on);
  else if (!join->IsOuterJoin())
    ApplyFilterParts(*join, on);
  if (on) throw ETblException(1069, "", {ConditionText(*on)});
  return join;
}

// The column an ORDER BY item names: a result column's name, else a column
// of the root (of its result, unless the root shows a table live).
int OrderColumn(TEasyAO& root, const TETblSortSpecification& sortItem) {
  if (sortItem.TableName.empty())
    for (int n = 0; n < root.ResultFieldCount(); ++n)
      if (AnsiSameText(root.ResultFieldName(n), sortItem.ColumnName)) return root.ResultField(n);
  std::vector<int> numbers;
  const int count = root.FieldExists(sortItem.ColumnName, sortItem.TableName, false, &numbers);
  if (count > 1) throw ETblException(1057, "", {sortItem.ColumnName});
  const bool shown = count == 1 && (root.IsAOTable() || !root.FieldLinks()[static_cast<size_t>(numbers[0])].IsHidden);
  if (!shown) throw ETblException(1051, "", {(sortItem.TableName.empty() ? "" : sortItem.TableName + ".") + sortItem.ColumnName});
  return numbers[0];
}

// The columns and directions of ORDER BY, set on the root.
void SetOrder(TEasyAO& root, const std::vector<TETblSortSpecification>& specs,
              const std::function<int(const TETblSortSpecification&)>& column) {
  std::vector<int> orderFields;
  std::vector<bool> descending;
  for (const TETblSortSpecification& sortItem : specs) {
    orderFields.push_back(column(sortItem));
    descending.push_back(sortItem.Descending);
  }
  if (!orderFields.empty()) root.SetIndex(std::move(orderFields), std::move(descending));
}

// A SELECT's tree; its ORDER BY only when ordered is set (the ORDER BY
// after the last SELECT of a query expression orders the whole). With
// copied, a plain table is read through an operator that writes its rows.
std::unique_ptr<TEasyAO> BuildSelect(const TEasySQLSelect& select, TEasyQuery& query, bool ordered,
                                     bool copied = false) {
  TETblExprNodePtr where = CloneCondition(select.SearchCondition);
  std::unique_ptr<TEasyAO> tree;
  for (const std::unique_ptr<TETblTableReference>& reference : select.FromTables) {
    std::unique_ptr<TEasyAO> next = BuildReference(*reference, query, where);
    if (!tree) {
      tree = std::move(next);
      continue;
    }
    std::vector<int> fields1, fields2;
    ExtractJoinConditions(where, *tree, *next, fields1, fields2);
    const TETblJoinType joinType = fields1.empty() ? ejtCross : ejtInner;
    tree = std::make_unique<TEasyAOJoin>(query, std::move(tree), std::move(next), joinType, std::move(fields1),
                                         std::move(fields2));
  }
  if (!tree) throw ETblException(1014, "");
  if (query.OuterRow().AO) BindOuterColumns(where, *tree, query);

  const auto isAggregate = [](const TETblSelectListItem& item) { return item.IsExpression && item.ValueExpr->IsAggregated(); };
  const bool grouping = !select.GroupByFields.Items.empty() ||
                        (!select.AllFields && std::any_of(select.SelectList.begin(), select.SelectList.end(), isAggregate));
  // A plain column that only the query around has is computed: a constant
  // of that query's row.
  const auto computedItem = [&](const TETblSelectListItem& item) {
    return item.IsExpression || (query.OuterRow().AO && !item.AllFields &&
                                 tree->FieldExists(item.FieldName, item.TableName, false) == 0);
  };
  const bool computed = std::any_of(select.SelectList.begin(), select.SelectList.end(), computedItem);
  if (!grouping && (computed || copied) && tree->IsAOTable()) tree = std::make_unique<TEasyAOTableExpr>(query, std::move(tree));
  ApplyFilterParts(*tree, where);
  if (grouping) {
    tree = std::make_unique<TEasyAOGroupBy>(query, std::move(tree), select.GroupByFields);
    if (TETblExprNodePtr having = CloneCondition(select.HavingCondition)) {
      if (query.OuterRow().AO) BindOuterColumns(having, *tree, query);
      tree->AddFilter(std::move(having));
    }
  }
  tree->SetResultFields(select);
  std::vector<std::string> pseudonyms;
  tree->CheckDuplicatedTablePseudonyms(pseudonyms);
  ApplyFilterParts(*tree, where);
  if (where) throw ETblException(1069, "", {ConditionText(*where)});

  if (ordered) SetOrder(*tree, select.OrderBySpecs, [&](const TETblSortSpecification& item) { return OrderColumn(*tree, item); });
  if (select.TopRowCount >= 0 || select.FirstRowNo >= 0) tree->SetTopRowCount(select.FirstRowNo, select.TopRowCount);
  return tree;
}

}  // namespace

std::unique_ptr<TEasyAO> BuildAOTree(const TEasySQLSelect& select, TEasyQuery& query) {
  return BuildSelect(select, query, true);
}

namespace {

const TEasySQLSelect& LastSelect(const TETblQueryExprNode& node) {
  return node.NodeType == qetSelect ? *node.SelectCommand : LastSelect(*node.Right);
}

std::unique_ptr<TEasyAO> BuildQueryExpression(const TETblQueryExprNode& node, TEasyQuery& query,
                                              const TEasySQLSelect& last) {
  if (node.NodeType == qetSelect) return BuildSelect(*node.SelectCommand, query, node.SelectCommand.get() != &last);
  std::unique_ptr<TEasyAO> left = BuildQueryExpression(*node.Left, query, last);
  std::unique_ptr<TEasyAO> right = BuildQueryExpression(*node.Right, query, last);
  return std::make_unique<TEasyAOUnion>(query, std::move(left), std::move(right), node.NodeType, node.Corresponding,
                                        !node.All, node.CorrespondingFields);
}

// An ORDER BY item of a query expression: a column of the result by its
// name, else the result column in the place of the last SELECT's column of
// that name or alias (native 1051 when neither has it).
int UnionOrderColumn(TEasyAO& root, const TEasySQLSelect& last, const TETblSortSpecification& sortItem) {
  if (sortItem.TableName.empty())
    for (int n = 0; n < root.ResultFieldCount(); ++n)
      if (AnsiSameText(root.ResultFieldName(n), sortItem.ColumnName)) return root.ResultField(n);
  for (size_t n = 0; n < last.SelectList.size() && static_cast<int>(n) < root.ResultFieldCount(); ++n) {
    const TETblSelectListItem& item = last.SelectList[n];
    const bool named = AnsiSameText(item.Pseudonym, sortItem.ColumnName) ||
                       (!item.IsExpression && !item.AllFields && AnsiSameText(item.FieldName, sortItem.ColumnName) &&
                        (sortItem.TableName.empty() || AnsiSameText(item.TableName, sortItem.TableName)));
    if (named) return root.ResultField(static_cast<int>(n));
  }
  throw ETblException(1051, "", {(sortItem.TableName.empty() ? "" : sortItem.TableName + ".") + sortItem.ColumnName});
}

}  // namespace

std::unique_ptr<TEasyAO> BuildAOTree(const TEasySQLUnion& command, TEasyQuery& query) {
  const TETblQueryExprNode& node = *command.FRootNode;
  if (node.NodeType == qetSelect) return BuildSelect(*node.SelectCommand, query, true);
  const TEasySQLSelect& last = LastSelect(node);
  std::unique_ptr<TEasyAO> root = BuildQueryExpression(node, query, last);
  SetOrder(*root, last.OrderBySpecs,
           [&](const TETblSortSpecification& item) { return UnionOrderColumn(*root, last, item); });
  return root;
}

std::unique_ptr<TEasyAO> ExecSQL(TEasySQLCursorCommand& command, TEasyQuery& query, bool isRoot) {
  const auto* expression = dynamic_cast<const TEasySQLUnion*>(&command);
  const auto* select = expression ? nullptr : &dynamic_cast<const TEasySQLSelect&>(command);
  std::unique_ptr<TEasyAO> root = expression ? BuildAOTree(*expression, query) : BuildAOTree(*select, query);
  const bool into = !command.IntoTable.empty(), inMemory = command.IntoMemory || query.InMemory();
  if (into && !root->IsAOTable()) root->SetResultTable(inMemory, command.IntoTable, command.IntoDatabase);
  root->Execute(isRoot);
  // A plain table stays the live result; a tree of its own copies the
  // selected rows and columns into the INTO table.
  if (into && root->IsAOTable()) {
    std::unique_ptr<TEasyAO> copy = BuildSelect(select ? *select : *expression->FRootNode->SelectCommand, query, true, true);
    copy->SetResultTable(inMemory, command.IntoTable, command.IntoDatabase);
    copy->Execute(false);
  }
  if (isRoot) query.SetReadOnly(!(query.RequestLive && root->IsAOTable()));
  return root;
}
