// TEasySQLUnion: the query-expression grammar. INTERSECT binds tighter than
// UNION, EXCEPT and MINUS; all of them associate to the left.
#include "engine/sql/command/easy_sql_union.h"

// Builds the tree of a query expression by recursive descent. QueryExpression handles the loosest
// operators, QueryTerm handles INTERSECT, and QueryPrimary reads a SELECT or a parenthesized
// expression. Combine reads what follows an operator and calls AddNode, which turns the left
// operand into the combined node in place. The parsers share one lexer with the nested SELECT
// commands, so Token must be reloaded after such a command has run.
void TETblQueryExprNode::AddNode(TETblQueryExprType newType, std::unique_ptr<TETblQueryExprNode> rightNode,
                                 bool bAll, bool bCorresponding, std::vector<std::string> columnList) {
  // The old content must leave before the fields are overwritten. A move does not reset NodeType
  // or the flags, which is why the node is then assigned a fresh one.
  auto left = std::make_unique<TETblQueryExprNode>(std::move(*this));
  *this = TETblQueryExprNode();
  NodeType = newType;
  Left = std::move(left);
  Right = std::move(rightNode);
  All = bAll;
  Corresponding = bCorresponding;
  CorrespondingFields = std::move(columnList);
}

const char* QueryExprTypeName(TETblQueryExprType nodeType) {
  // Indexed by the enum value, so the names must keep the order of TETblQueryExprType.
  static const char* const kNames[] = {"qetSelect", "qetUnion", "qetExcept", "qetIntersect"};
  return kNames[nodeType];
}

TEasySQLUnion::TEasySQLUnion(TEasyLexer* lex) : TEasySQLCursorCommand(lex) { Parse(); }

void TEasySQLUnion::Parse() {
  FRootNode = QueryExpression();
  // The INTO of the first SELECT takes the whole result.
  const TETblQueryExprNode* first = FRootNode.get();
  while (first->NodeType != qetSelect) first = first->Left.get();
  // An operator node has a Left from AddNode, so the walk ends at the leftmost SELECT; for a plain
  // SELECT that is the root itself.
  const TEasySQLSelect& select = *first->SelectCommand;
  IntoMemory = select.IntoMemory;
  IntoDatabase = select.IntoDatabase;
  IntoTable = select.IntoTable;
}

std::unique_ptr<TETblQueryExprNode> TEasySQLUnion::QueryExpression() {
  TNestingGuard nesting(*this);
  std::unique_ptr<TETblQueryExprNode> node = QueryTerm();
  while (Token.Is(rwUNION) || Token.Is(rwEXCEPT) || Token.Is(rwMINUS)) {
    nesting.Deepen();
    // MINUS is stored as qetExcept. The right side is a whole term, so a UNION b INTERSECT c
    // becomes a UNION (b INTERSECT c), while a EXCEPT b UNION c becomes (a EXCEPT b) UNION c.
    Combine(*node, Token.Is(rwUNION) ? qetUnion : qetExcept, true);
  }
  return node;
}

std::unique_ptr<TETblQueryExprNode> TEasySQLUnion::QueryTerm() {
  TNestingGuard nesting(*this);
  std::unique_ptr<TETblQueryExprNode> node = QueryPrimary();
  while (Token.Is(rwINTERSECT)) {
    nesting.Deepen();
    // The right side is a single primary, so a chain of INTERSECT groups to the left.
    Combine(*node, qetIntersect, false);
  }
  return node;
}

std::unique_ptr<TETblQueryExprNode> TEasySQLUnion::QueryPrimary() {
  if (Token.TokenType == tktLeftParenthesis) {
    GetNextToken();
    // Starts again at the loosest level, which lets (a UNION b) INTERSECT c take the union as its
    // left operand.
    std::unique_ptr<TETblQueryExprNode> inner = QueryExpression();
    if (Token.TokenType == tktRightParenthesis) GetNextToken();
    return inner;
  }
  if (!Token.Is(rwSELECT)) Error(1061, Token, "SELECT");
  auto node = std::make_unique<TETblQueryExprNode>();
  node->SelectCommand = std::make_unique<TEasySQLSelect>(FLex);
  GetCurrentToken();
  return node;
}

void TEasySQLUnion::Combine(TETblQueryExprNode& node, TETblQueryExprType nodeType, bool rightIsTerm) {
  GetNextToken();
  const bool all = Token.Is(rwALL);
  if (all) GetNextToken();
  const bool corresponding = Token.Is(rwCORRESPONDING);
  std::vector<std::string> columns;
  // CORRESPONDING without BY leaves the column list empty; the flag tells that case from no
  // CORRESPONDING at all.
  if (corresponding) {
    GetNextToken();
    if (Token.Is(rwBY)) {
      GetNextToken();
      if (Token.TokenType != tktLeftParenthesis) Error(1060, Token, "(");
      do {
        GetNextToken();
        if (!IsName(Token, false)) Error(1060, Token, ")");
        columns.push_back(Token.Text);
        GetNextToken();
      } while (Token.TokenType == tktComma);
      if (Token.TokenType != tktRightParenthesis) Error(1060, Token, ")");
      GetNextToken();
    }
  }
  std::unique_ptr<TETblQueryExprNode> right = rightIsTerm ? QueryTerm() : QueryPrimary();
  node.AddNode(nodeType, std::move(right), all, corresponding, std::move(columns));
}
