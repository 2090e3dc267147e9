// TEasyAOGroupBy: grouping. The child's rows are gathered into groups of
// equal GROUP BY values in one pass over them (all rows are one group
// without a GROUP BY list); each group keeps its own copy of the aggregating
// expressions, so that the rows can come in any order. Each group gives one
// row with its GROUP BY values and its aggregates, the groups in the order
// of their values. HAVING is the operator's own condition on these rows.
#pragma once

#include <memory>
#include <vector>

#include "engine/query/easy_ao.h"
#include "engine/sql/expr/etbl_select_list_item.h"

class TEasyAOGroupBy : public TEasyAO {
public:
  // Native 46 for a GROUP BY column the child lacks.
  TEasyAOGroupBy(TEasyQuery& query, std::unique_ptr<TEasyAO> child, const TETblFields& fieldList);

  // Only GROUP BY columns (native 49) and aggregates (native 53).
  void SetResultFields(const TEasySQLSelect& select) override;

protected:
  void RowsFirst() override;
  void RowsNext() override { ++FCurrent; }
  bool RowsEof() override { return FCurrent >= FGroups.size(); }
  void ReadLink(const TETblFieldLink& link, TETblDataValue& value) override;
  bool AcceptRow() override;
  // Aggregates read the child's rows, other column references the group's.
  TETblEvalDataSet* BindExpression(TETblExpression& expression) override;

private:
  struct TGroup {
    std::vector<TETblDataValue> Values;  // of the GROUP BY columns
    // Copies of the expression columns (by column number; null for the
    // others) and of HAVING.
    std::vector<std::unique_ptr<TETblExpression>> Expressions;
    std::unique_ptr<TETblExpression> Filter;
  };

  void BindNode(TETblExprNode& node);
  std::unique_ptr<TETblExpression> Copy(const TETblExpression& expression);
  TGroup NewGroup(std::vector<TETblDataValue> values);

  bool FAllFields;
  std::vector<int> FFields;  // the GROUP BY columns
  std::vector<TGroup> FGroups;
  size_t FCurrent = 0;
};
