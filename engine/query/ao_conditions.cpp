// Join conditions and pushing conditions down the operator tree.
#include "engine/query/ao_conditions.h"

#include "engine/errors/etbl_exception.h"
#include "engine/query/easy_ao.h"
#include "platform/text/ansi.h"

namespace {

bool IsAnd(const TETblExprNode& node) { return node.Operator == doAND && dynamic_cast<const TETblExprNodeBoolean*>(&node); }

// An AND of ANDs becomes one AND of all their conjuncts, so that each
// conjunct can move on its own.
void FlattenAnd(TETblExprNode& node) {
  if (!IsAnd(node)) return;
  std::vector<TETblExprNodePtr> parts;
  for (TETblExprNodePtr& child : node.Children) {
    // The child is flattened first, so lifting its direct children is enough: (a AND (b AND c))
    // AND d becomes a, b, c, d. An AND below an OR is not reached.
    FlattenAnd(*child);
    if (!IsAnd(*child)) {
      parts.push_back(std::move(child));
      continue;
    }
    for (TETblExprNodePtr& part : child->Children) parts.push_back(std::move(part));
  }
  node.Children = std::move(parts);
}

// Whether the node is column = column with one column in each operator; the
// columns' numbers go to leftField and rightField.
bool IsJoinCondition(const TETblExprNode& node, TEasyAO& left, TEasyAO& right, int& leftField, int& rightField) {
  if (node.Operator != doEQ || !dynamic_cast<const TETblExprNodeComparison*>(&node) || node.Children.size() != 2)
    return false;
  const auto* a = dynamic_cast<const TETblExprNodeField*>(node.Children[0].get());
  const auto* b = dynamic_cast<const TETblExprNodeField*>(node.Children[1].get());
  if (!a || !b) return false;
  // The second pass swaps the sides, so "right.x = left.y" is found too and leftField still
  // belongs to left.
  for (int swap = 0; swap < 2; ++swap) {
    const TETblExprNodeField& l = swap ? *b : *a;
    const TETblExprNodeField& r = swap ? *a : *b;
    std::vector<int> ln, rn;
    // Each column must match exactly once in its own operator and not at all in the other, so an
    // ambiguous name is not taken as a join column.
    if (left.FieldExists(l.FieldName, l.TableName, false, &ln) == 1 && right.FieldExists(r.FieldName, r.TableName, false, &rn) == 1 &&
        right.FieldExists(l.FieldName, l.TableName, false) == 0 && left.FieldExists(r.FieldName, r.TableName, false) == 0) {
      leftField = ln[0];
      rightField = rn[0];
      const TETblFieldLink& x = left.FieldLinks()[static_cast<size_t>(leftField)];
      const TETblFieldLink& y = right.FieldLinks()[static_cast<size_t>(rightField)];
      // Two columns under the same non-empty alias raise native error 27 instead of forming a
      // join.
      if (!x.TableAlias.empty() && AnsiSameText(x.TableAlias, y.TableAlias))
        throw ETblException(27, "", {l.FieldName, r.FieldName, int64_t{leftField}, int64_t{rightField}});
      return true;
    }
  }
  return false;
}

bool HasSubQuery(const TETblExprNode& node) {
  if (dynamic_cast<const TETblExprNodeSubQuery*>(&node)) return true;
  for (const TETblExprNodePtr& child : node.Children)
    if (HasSubQuery(*child)) return true;
  return false;
}

// Moves the conjuncts that hold a sub-query out of the condition.
TETblExprNodePtr TakeSubQueryParts(TETblExprNodePtr& condition) {
  if (!condition) return nullptr;
  FlattenAnd(*condition);
  // A single condition is handed over whole or left whole; when handed over, the caller's pointer
  // becomes null.
  if (!IsAnd(*condition)) return HasSubQuery(*condition) ? std::move(condition) : nullptr;
  TETblExprNodePtr taken;
  std::vector<TETblExprNodePtr>& parts = condition->Children;
  for (auto part = parts.begin(); part != parts.end();) {
    if (!HasSubQuery(**part)) {
      ++part;
      continue;
    }
    // The taken conjuncts are chained to the left, as in (p1 AND p2) AND p3.
    taken = taken ? std::make_unique<TETblExprNodeBoolean>(doAND, std::move(taken), std::move(*part)) : std::move(*part);
    // erase returns the following element, so the iterator is not advanced here.
    part = parts.erase(part);
  }
  if (parts.empty()) condition.reset();
  return taken;
}

}  // namespace

// Appends the column numbers in pairs, so the entries added to fields1 and fields2 at the same
// step belong together. The vectors are not cleared, and condition keeps only what is not a join
// condition.
int ExtractJoinConditions(TETblExprNodePtr& condition, TEasyAO& left, TEasyAO& right, std::vector<int>& fields1,
                          std::vector<int>& fields2) {
  if (!condition) return 0;
  FlattenAnd(*condition);
  int count = 0, l = 0, r = 0;
  if (!IsAnd(*condition)) {
    if (!IsJoinCondition(*condition, left, right, l, r)) return 0;
    fields1.push_back(l);
    fields2.push_back(r);
    condition.reset();
    return 1;
  }
  std::vector<TETblExprNodePtr>& parts = condition->Children;
  for (auto part = parts.begin(); part != parts.end();) {
    if (IsJoinCondition(**part, left, right, l, r)) {
      fields1.push_back(l);
      fields2.push_back(r);
      ++count;
      part = parts.erase(part);
    } else {
      ++part;
    }
  }
  // Null means that nothing is left. An AND with one remaining conjunct stays an AND with a single
  // child.
  if (parts.empty()) condition.reset();
  return count;
}

// Works from the bottom up: the children are offered the condition first, so a conjunct settles at
// the deepest operator that accepts it. Whatever no operator takes remains in condition for the
// caller.
void ApplyFilterParts(TEasyAO& ao, TETblExprNodePtr& condition) {
  if (!condition) return;
  // Nothing is pushed below an outer join, because filtering an input beforehand could turn
  // matched rows into null-extended ones instead of removing them.
  if (!ao.IsOuterJoin()) {
    // A sub-query may read the outer row's columns of either side of a
    // join: such conjuncts stay with the join, where both sides are at hand.
    TETblExprNodePtr kept = ao.RightAO() ? TakeSubQueryParts(condition) : nullptr;
    // The left side chooses first, and the right side sees only what is left.
    for (TEasyAO* child : {ao.LeftAO(), ao.RightAO()})
      if (child) ApplyFilterParts(*child, condition);
    // The held-back conjuncts rejoin the rest, so this operator and then the callers above can
    // take them.
    if (kept)
      condition = condition ? std::make_unique<TETblExprNodeBoolean>(doAND, std::move(condition), std::move(kept))
                            : std::move(kept);
  }
  if (!condition) return;
  FlattenAnd(*condition);
  if (!IsAnd(*condition)) {
    // A refused condition stays with its owner; an accepted one leaves it null.
    if (ao.CanAssign(*condition)) ao.AddFilter(std::move(condition));
    return;
  }
  std::vector<TETblExprNodePtr>& parts = condition->Children;
  for (auto part = parts.begin(); part != parts.end();) {
    if (ao.CanAssign(**part)) {
      ao.AddFilter(std::move(*part));
      part = parts.erase(part);
    } else {
      ++part;
    }
  }
  if (parts.empty()) condition.reset();
}

// Two operands are written as (left op right) and other counts as name(x, y, z), so a flattened
// AND of three conjuncts appears in the function form.
std::string ConditionText(const TETblExprNode& node) {
  if (const auto* field = dynamic_cast<const TETblExprNodeField*>(&node))
    return (field->TableName.empty() ? "" : field->TableName + ".") + field->FieldName;
  if (dynamic_cast<const TETblExprNodeConst*>(&node)) return node.Data.DisplayText();
  std::string text = FunctionDisplayName(node.Operator);
  if (node.Children.size() == 2)
    return "(" + ConditionText(*node.Children[0]) + " " + text + " " + ConditionText(*node.Children[1]) + ")";
  text += "(";
  for (size_t i = 0; i < node.Children.size(); ++i) text += (i ? ", " : "") + ConditionText(*node.Children[i]);
  return text + ")";
}
