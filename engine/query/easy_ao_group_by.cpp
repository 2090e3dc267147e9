// TEasyAOGroupBy: its columns, the select list it accepts, and the pass that
// gathers the child's rows into groups.
#include "engine/query/easy_ao_group_by.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/command/easy_sql_select.h"
#include "engine/sql/expr/etbl_value_compare.h"

// Takes over the child and copies its columns into FFieldLinks first, because the GROUP BY names
// are then looked up among those links. FFields thus holds column numbers of this operator, not of
// the child. An empty list leaves FFields empty and sets FAllFields, which makes RowsFirst gather
// everything into one group.
TEasyAOGroupBy::TEasyAOGroupBy(TEasyQuery& query, std::unique_ptr<TEasyAO> child, const TETblFields& fieldList)
    : TEasyAO(query), FAllFields(fieldList.Items.empty()) {
  FIsAOGroupBy = true;
  FLeftAO = std::move(child);
  AddChildLinks(*FLeftAO);
  for (const TETblSelectListItem& item : fieldList.Items) {
    std::vector<int> numbers;
    const int count = item.IsExpression ? 0 : FieldExists(item.FieldName, item.TableName, false, &numbers);
    // An expression in the GROUP BY list counts as zero matches and ends here too. FFields.size()
    // is the zero-based position of the failing item, since each accepted item has added one
    // entry.
    if (count == 0)
      throw ETblException(46, "", {item.TableName, item.FieldName, static_cast<int64_t>(FFields.size()), int64_t{0}});
    if (count > 1) throw ETblException(1057, "", {item.FieldName});
    FFields.push_back(numbers[0]);
  }
}

// Checks every select-list item before the base class builds the result columns; n is the
// zero-based item position given in the errors.
void TEasyAOGroupBy::SetResultFields(const TEasySQLSelect& select) {
  int n = 0;
  for (const TETblSelectListItem& item : select.SelectList) {
    if (item.IsExpression) {
      if (!item.ValueExpr->IsAggregated())
        throw ETblException(53, "", {item.Pseudonym, static_cast<int64_t>(n)});
    } else {
      std::vector<int> numbers;
      // "*" expands to several numbers, and each one must be a GROUP BY column. A name that
      // matches nothing leaves numbers empty and passes this check, so the base class is the one
      // to report it.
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

// Binds a tree node by node, since one expression can read from two operators: in SUM(x) + y, the
// SUM node goes to the child and y to this operator.
void TEasyAOGroupBy::BindNode(TETblExprNode& node) {
  // Tested first and returns without descending, so a column inside an aggregate is not bound to
  // the group's row by the field case below.
  if (dynamic_cast<TETblExprNodeAggregated*>(&node)) return node.AssignAO(FLeftAO.get());
  if (auto* field = dynamic_cast<TETblExprNodeField*>(&node)) return field->AssignAO(this);
  if (auto* subQuery = dynamic_cast<TETblExprNodeSubQuery*>(&node); subQuery && subQuery->FSourceNode)
    BindNode(*subQuery->FSourceNode);
  for (TETblExprNodePtr& child : node.Children) BindNode(*child);
}

// Returns no context because BindNode has given the nodes their own operators; this is why the
// copies are evaluated with GetDataValue(nullptr).
TETblEvalDataSet* TEasyAOGroupBy::BindExpression(TETblExpression& expression) {
  if (!expression.IsEmpty()) BindNode(*expression.RootNode());
  return nullptr;
}

// Clones the tree, binds the clone, and calls Init before the first Accumulate can reach it.
std::unique_ptr<TETblExpression> TEasyAOGroupBy::Copy(const TETblExpression& expression) {
  auto copy = std::make_unique<TETblExpression>(expression.RootNode()->Clone());
  BindExpression(*copy);
  copy->Init();
  return copy;
}

// Expressions gets one slot per column, so ReadLink can index it by column number; the slots of
// plain columns stay null.
TEasyAOGroupBy::TGroup TEasyAOGroupBy::NewGroup(std::vector<TETblDataValue> values) {
  TGroup group;
  group.Values = std::move(values);
  group.Expressions.resize(FFieldLinks.size());
  for (size_t i = 0; i < FFieldLinks.size(); ++i)
    if (FFieldLinks[i].IsExpression) group.Expressions[i] = Copy(*FFieldLinks[i].Expr);
  if (FFilterExpr) group.Filter = Copy(*FFilterExpr);
  return group;
}

// Reads the child to its end and rebuilds all groups, so the rows that follow come from memory and
// a second call starts over.
void TEasyAOGroupBy::RowsFirst() {
  FGroups.clear();
  FCurrent = 0;
  std::unordered_map<std::string, size_t> groupOf;
  std::vector<TETblDataValue> values(FFields.size());
  std::string key;
  for (FLeftAO->First(); !FLeftAO->Eof(); FLeftAO->Next()) {
    // Rows whose GROUP BY values are the same bytes of the same types are
    // one group; NULLs make a group of their own.
    key.clear();
    for (size_t k = 0; k < FFields.size(); ++k) {
      // Two steps of numbering: FFields[k] selects this operator's link, whose FieldNo is the
      // column's number in the child.
      FLeftAO->GetFieldValue(FFieldLinks[static_cast<size_t>(FFields[k])].FieldNo, values[k]);
      key += values[k].IsNull ? 'N' : static_cast<char>(values[k].DataType);
      if (values[k].IsNull) continue;
      // The length in front keeps neighbouring values apart: "ab","c" and "a","bc" join to the
      // same bytes, but 2:ab 1:c differs from 1:a 2:bc.
      key += std::to_string(values[k].DataSize()) + ':';
      key.append(reinterpret_cast<const char*>(values[k].pData()), static_cast<size_t>(values[k].DataSize()));
    }
    // The map stores an index rather than a pointer, because FGroups may reallocate as it grows.
    // FGroups.size() is read before the push, so it is the new group's index.
    const auto [slot, added] = groupOf.try_emplace(key, FGroups.size());
    if (added) FGroups.push_back(NewGroup(values));
    TGroup& group = FGroups[slot->second];
    // Must run while the child still stands on this row, as the aggregates read their arguments
    // from it.
    for (const std::unique_ptr<TETblExpression>& expression : group.Expressions)
      if (expression) expression->Accumulate();
    if (group.Filter) group.Filter->Accumulate();
  }
  // Without GROUP BY an empty input still makes its one group.
  if (FGroups.empty() && FAllFields) FGroups.push_back(NewGroup({}));
  // The groups in the order of their values, NULLs first.
  std::vector<size_t> order(FGroups.size());
  // Sorts indices instead of groups; the comparator then reads FGroups in place while nothing
  // moves.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (size_t k = 0; k < FFields.size(); ++k) {
      const TETblCompareResult result = CompareValues(FGroups[a].Values[k], FGroups[b].Values[k], false, false);
      if (result == ecrLower || result == ecrLeftNull) return true;
      if (result == ecrGreater || result == ecrRightNull) return false;
    }
    return false;
  });
  // Groups own their expressions and can be moved but not copied. Each index occurs once in order,
  // so no group is read after it was moved away.
  std::vector<TGroup> sorted;
  for (size_t index : order) sorted.push_back(std::move(FGroups[index]));
  FGroups = std::move(sorted);
}

// Evaluates the group's own HAVING copy, which has accumulated over the group's rows in RowsFirst;
// without HAVING every group is kept.
bool TEasyAOGroupBy::AcceptRow() {
  const TGroup& group = FGroups[FCurrent];
  if (!group.Filter) return true;
  const TETblDataValue& accept = group.Filter->GetDataValue(nullptr);
  // Tested before the type, so a NULL of any type drops the group instead of raising error 47.
  if (accept.IsNull) return false;
  if (accept.DataType != ftBoolean) throw ETblException(47, "", {static_cast<int64_t>(accept.DataType)});
  return accept.AsBoolean();
}

void TEasyAOGroupBy::ReadLink(const TETblFieldLink& link, TETblDataValue& value) {
  // The column number is the link's offset in FFieldLinks, so callers must pass an element of that
  // vector, not a copy of it.
  const size_t fieldNo = static_cast<size_t>(&link - FFieldLinks.data());
  const TGroup& group = FGroups[FCurrent];
  if (link.IsExpression) {
    value = group.Expressions[fieldNo]->GetDataValue(nullptr);
    return;
  }
  const auto position = std::find(FFields.begin(), FFields.end(), static_cast<int>(fieldNo));
  // A column outside the GROUP BY list has no single value for the group and reads as NULL of its
  // own type. This also covers the one group of an empty input, whose Values is empty.
  if (position == FFields.end()) return value.SetNull(link.FieldType);
  value = group.Values[static_cast<size_t>(position - FFields.begin())];
}
