// TEasySQLUnion: a query expression: SELECTs combined by UNION, EXCEPT
// (MINUS) and INTERSECT, kept as a tree of TETblQueryExprNode. A plain
// SELECT is a tree of one node.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/command/easy_sql_command.h"
#include "engine/sql/command/easy_sql_select.h"

enum TETblQueryExprType { qetSelect, qetUnion, qetExcept, qetIntersect };

class TETblQueryExprNode {
public:
  TETblQueryExprType NodeType = qetSelect;
  std::unique_ptr<TETblQueryExprNode> Left;
  std::unique_ptr<TETblQueryExprNode> Right;
  bool All = false;
  bool Corresponding = false;
  std::vector<std::string> CorrespondingFields;
  std::unique_ptr<TEasySQLSelect> SelectCommand;  // for qetSelect

  // Moves the node's current content into a new Left node and makes the
  // node the combination of it with rightNode.
  void AddNode(TETblQueryExprType newType, std::unique_ptr<TETblQueryExprNode> rightNode, bool bAll,
               bool bCorresponding, std::vector<std::string> columnList);
};

// The enumerator name of a node type ("qetUnion"), for diagnostics.
const char* QueryExprTypeName(TETblQueryExprType nodeType);

class TEasySQLUnion : public TEasySQLCursorCommand {
public:
  explicit TEasySQLUnion(TEasyLexer* lex);

  std::unique_ptr<TETblQueryExprNode> FRootNode;

  void Parse() override;

private:
  std::unique_ptr<TETblQueryExprNode> QueryExpression();
  std::unique_ptr<TETblQueryExprNode> QueryTerm();
  std::unique_ptr<TETblQueryExprNode> QueryPrimary();
  // [ALL] [CORRESPONDING [BY ( name, ... )]] after a set operator, then the
  // right operand; adds the combination to node.
  void Combine(TETblQueryExprNode& node, TETblQueryExprType nodeType, bool rightIsTerm);
};
