// TEasyAOGroupBy: its columns, the select list it accepts, and the walk that
// cuts the child's rows into groups.
#include "engine/query/easy_ao_group_by.h"

#include <algorithm>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/command/easy_sql_select.h"
#include "engine/sql/expr/etbl_value_compare.h"

TEasyAOGroupBy::TEasyAOGroupBy(TEasyQuery& query, std::unique_ptr<TEasyAO> child, const TETblFields& fieldList)
    : TEasyAO(query), FAllFields(fieldList.Items.empty()) {
  FIsAOGroupBy = true;
  FLeftAO = std::move(child);
  AddChildLinks(*FLeftAO);
  for (const TETblSelectListItem& item : fieldList.Items) {
    std::vector<int> numbers;
    const int count = item.IsExpression ? 0 : FieldExists(item.FieldName, item.TableName, false, &numbers);
    if (count == 0)
      throw ETblException(46, "", {item.TableName, item.FieldName, static_cast<int64_t>(FFields.size()), int64_t{0}});
    if (count > 1) throw ETblException(1057, "", {item.FieldName});
    FFields.push_back(numbers[0]);
  }
  FGroupValues.resize(FFields.size());
}

void TEasyAOGroupBy::SetResultFields(const TEasySQLSelect& select) {
  int n = 0;
  for (const TETblSelectListItem& item : select.SelectList) {
    if (item.IsExpression) {
      if (!item.ValueExpr->IsAggregated())
        throw ETblException(53, "", {item.Pseudonym, static_cast<int64_t>(n)});
    } else {
      std::vector<int> numbers;
      FieldExists(item.AllFields ? "*" : item.FieldName, item.TableName, false, &numbers);
      for (int fieldNo : numbers)
        if (std::find(FFields.begin(), FFields.end(), fieldNo) == FFields.end())
          throw ETblException(49, "", {item.TableName, item.FieldName, static_cast<int64_t>(n),
                                       FFieldLinks[static_cast<size_t>(fieldNo)].FieldName});
    }
    ++n;
  }
  TEasyAO::SetResultFields(select);
}

void TEasyAOGroupBy::BindNode(TETblExprNode& node) {
  if (dynamic_cast<TETblExprNodeAggregated*>(&node)) return node.AssignAO(FLeftAO.get());
  if (auto* field = dynamic_cast<TETblExprNodeField*>(&node)) return field->AssignAO(this);
  if (auto* subQuery = dynamic_cast<TETblExprNodeSubQuery*>(&node); subQuery && subQuery->FSourceNode)
    BindNode(*subQuery->FSourceNode);
  for (TETblExprNodePtr& child : node.Children) BindNode(*child);
}

TETblEvalDataSet* TEasyAOGroupBy::BindExpression(TETblExpression& expression) {
  if (!expression.IsEmpty()) BindNode(*expression.RootNode());
  return nullptr;
}

void TEasyAOGroupBy::Execute(bool isRoot) {
  // The child delivers its rows ordered on the GROUP BY columns.
  std::vector<int> childFields;
  for (int fieldNo : FFields) childFields.push_back(FFieldLinks[static_cast<size_t>(fieldNo)].FieldNo);
  if (!childFields.empty()) FLeftAO->SetIndex(childFields, std::vector<bool>(childFields.size(), false));
  TEasyAO::Execute(isRoot);
}

std::vector<TETblExpression*> TEasyAOGroupBy::Aggregating() {
  std::vector<TETblExpression*> expressions;
  for (TETblFieldLink& link : FFieldLinks)
    if (link.IsExpression && link.Expr) expressions.push_back(link.Expr.get());
  if (FFilterExpr) expressions.push_back(FFilterExpr.get());
  return expressions;
}

void TEasyAOGroupBy::RowsFirst() {
  FLeftAO->First();
  FFirstGroup = true;
  FEOF = false;
  NextGroup();
}

bool TEasyAOGroupBy::SameGroup() {
  TETblDataValue value;
  for (size_t k = 0; k < FFields.size(); ++k) {
    FLeftAO->GetFieldValue(FFieldLinks[static_cast<size_t>(FFields[k])].FieldNo, value);
    const TETblCompareResult order = CompareValues(value, FGroupValues[k], false, false);
    if (order != ecrEqual && order != ecrBothNull) return false;
  }
  return true;
}

void TEasyAOGroupBy::NextGroup() {
  const std::vector<TETblExpression*> expressions = Aggregating();
  const bool first = FFirstGroup;
  FFirstGroup = false;
  if (FLeftAO->Eof()) {
    // Without GROUP BY an empty input still makes its one group.
    FEOF = !(first && FAllFields);
    if (!FEOF)
      for (TETblExpression* expression : expressions) expression->Init();
    return;
  }
  for (size_t k = 0; k < FFields.size(); ++k)
    FLeftAO->GetFieldValue(FFieldLinks[static_cast<size_t>(FFields[k])].FieldNo, FGroupValues[k]);
  for (TETblExpression* expression : expressions) expression->Init();
  do {
    for (TETblExpression* expression : expressions) expression->Accumulate();
    FLeftAO->Next();
  } while (!FLeftAO->Eof() && SameGroup());
}

void TEasyAOGroupBy::ReadLink(const TETblFieldLink& link, TETblDataValue& value) {
  if (link.IsExpression) return TEasyAO::ReadLink(link, value);
  const int fieldNo = static_cast<int>(&link - FFieldLinks.data());
  const auto group = std::find(FFields.begin(), FFields.end(), fieldNo);
  if (group == FFields.end()) return value.SetNull(link.FieldType);
  value = FGroupValues[static_cast<size_t>(group - FFields.begin())];
}
