// Conditions and the operator tree: taking the join conditions out of a
// condition, and pushing the rest down to the operators that can evaluate
// it. A condition is kept as its tree of nodes; parts moved elsewhere are
// cut out of it, and an emptied condition becomes null.
#pragma once

#include <vector>

#include "engine/sql/expr/etbl_expr_node.h"

class TEasyAO;

// Moves every equality between a column of left and a column of right out of
// the condition (its conjuncts when it is an AND, else the condition
// itself), appending the columns to fields1 and fields2; returns how many.
// Native 27 when both columns of a pair come from one table.
int ExtractJoinConditions(TETblExprNodePtr& condition, TEasyAO& left, TEasyAO& right, std::vector<int>& fields1,
                          std::vector<int>& fields2);

// Pushes the condition as deep into the tree as its columns allow: first
// into the children (unless ao is an outer join; conjuncts with a sub-query
// never go below a join), then the conjuncts ao can evaluate become part of
// its own condition.
void ApplyFilterParts(TEasyAO& ao, TETblExprNodePtr& condition);

// The condition as text, for messages.
std::string ConditionText(const TETblExprNode& node);
