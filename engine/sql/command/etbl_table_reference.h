// TETblTableReference: one entry of a FROM clause: a stored table, or two
// references joined (joins nest to the left).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/etbl_expression.h"

enum TETblTableType { ettTable, ettJoinedTable, ettSubQuery };
enum TETblJoinType { ejtCross, ejtInner, ejtUnion, ejtLeftOuter, ejtRightOuter, ejtFullOuter };

class TETblTableReference {
public:
  TETblTableType TableType = ettTable;
  std::string DatabaseName;
  std::string TableName;
  std::string Pseudonym;
  std::string Password;
  bool InMemory = false;
  bool NaturalJoin = false;
  TETblJoinType JoinType = ejtInner;
  std::unique_ptr<TETblTableReference> LeftTable;
  std::unique_ptr<TETblTableReference> RightTable;
  std::vector<std::string> UsingFields;
  std::unique_ptr<TETblExpression> SearchCondition;  // the ON condition

  // Turns this reference into the join of its current content (moved into
  // LeftTable) with rightNode.
  void MakeJoin(std::unique_ptr<TETblTableReference> rightNode, TETblJoinType joinType, bool isNatural,
                std::vector<std::string> fields, std::unique_ptr<TETblExpression> onCondition);
};

// The enumerator name of a join type ("ejtLeftOuter"), for diagnostics.
const char* JoinTypeName(TETblJoinType joinType);
