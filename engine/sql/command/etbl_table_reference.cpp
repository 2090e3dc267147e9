// TETblTableReference: building joins.
#include "engine/sql/command/etbl_table_reference.h"

// Grows a FROM entry into a join in place, so the caller's pointer to the entry stays valid and
// becomes the root of the tree.
void TETblTableReference::MakeJoin(std::unique_ptr<TETblTableReference> rightNode, TETblJoinType joinType,
                                   bool isNatural, std::vector<std::string> fields,
                                   std::unique_ptr<TETblExpression> onCondition) {
  // Content moves out first; the fields are then reset and filled for the join.
  auto left = std::make_unique<TETblTableReference>(std::move(*this));
  *this = TETblTableReference();
  TableType = ettJoinedTable;
  LeftTable = std::move(left);
  RightTable = std::move(rightNode);
  JoinType = joinType;
  NaturalJoin = isNatural;
  UsingFields = std::move(fields);
  SearchCondition = std::move(onCondition);
}

const char* JoinTypeName(TETblJoinType joinType) {
  // Must keep the order of TETblJoinType: ejtLeftOuter is 3, the fourth name.
  static const char* const kNames[] = {"ejtCross", "ejtInner", "ejtUnion", "ejtLeftOuter", "ejtRightOuter",
                                       "ejtFullOuter"};
  return kNames[joinType];
}
