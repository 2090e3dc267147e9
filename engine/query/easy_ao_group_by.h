// TEasyAOGroupBy: grouping. The child's rows, ordered on the GROUP BY
// columns, are cut into groups of equal values (all rows are one group
// without a GROUP BY list); each group gives one row with its GROUP BY
// values and the aggregates over its rows. HAVING is the operator's own
// condition on these rows.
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
  void Execute(bool isRoot) override;

protected:
  void RowsFirst() override;
  void RowsNext() override { NextGroup(); }
  bool RowsEof() override { return FEOF; }
  void ReadLink(const TETblFieldLink& link, TETblDataValue& value) override;
  // Aggregates read the child's rows, other column references the group's.
  TETblEvalDataSet* BindExpression(TETblExpression& expression) override;

private:
  void BindNode(TETblExprNode& node);
  void NextGroup();
  bool SameGroup();
  // The expressions whose aggregates follow the groups.
  std::vector<TETblExpression*> Aggregating();

  bool FAllFields;
  std::vector<int> FFields;  // the GROUP BY columns
  std::vector<TETblDataValue> FGroupValues;
  bool FFirstGroup = true;
  bool FEOF = true;
};
