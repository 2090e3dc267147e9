// TETblExpression: the parser of search conditions (WHERE, HAVING, ON) and
// value expressions (select items, SET and VALUES values, function
// arguments). It reads the current command of the shared lexer and builds a
// tree of expression nodes; alternatives are tried in a fixed order with the
// cursor put back before each.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/sql/lexer/easy_parser.h"
#include "engine/sql/expr/etbl_expr_node.h"
#include "engine/sql/expr/etbl_select_list_item.h"

class TETblExpression : public TEasyParser {
public:
  // An empty expression that parses from the lexer's current command.
  explicit TETblExpression(TEasyLexer* lex);
  // An expression around an existing tree, without a lexer.
  explicit TETblExpression(TETblExprNodePtr rootNode);

  // Not supported: the two operations below say what to parse.
  void Parse() override;
  // Both start at the current token and leave the cursor on the first token
  // they did not use; native 1039 when there is no current token.
  void ParseSearchExpression();
  // A text that is no value expression leaves the expression empty.
  void ParseValueExpr();

  TETblExprNode* RootNode() const { return FRootNode.get(); }
  bool IsEmpty() const { return !FRootNode; }
  bool IsField() const;
  void GetFieldInfo(std::string& tableName, std::string& fieldName) const;
  bool IsAggregated() const;
  bool isConstant() const;
  void ReplacePseudonyms(const std::vector<TETblSelectListItem>& selectList);

  // Evaluation through the root (see TETblExprNode). GetDataValue raises
  // native error 1070 for an empty expression; an empty expression has the
  // type ftUnknown and size 0.
  void AssignAO(TETblRowSource* ao);
  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet);
  TFieldType GetDataType() const;
  int32_t GetDataSize() const;
  void Init();
  void Accumulate();

  // One node per line, two blanks of indentation per level.
  std::string TestTree() const;

private:
  // Parses of one rule at one start position, kept so that backtracking
  // re-reads a construct in constant time instead of parsing it again.
  struct TMemoEntry {
    int32_t End;
    TETblExprNodePtr Tree;  // null when the rule did not match
  };
  using TMemo = std::map<int32_t, TMemoEntry>;
  using TRule = TETblExprNodePtr (TETblExpression::*)();
  TETblExprNodePtr Memoized(TMemo& memo, TRule rule);

  // Search conditions.
  TETblExprNodePtr SearchCondition();
  TETblExprNodePtr BooleanTerm();
  TETblExprNodePtr BooleanFactor();
  TETblExprNodePtr BooleanTest();
  TETblExprNodePtr BooleanPrimary();
  TETblExprNodePtr Predicate();
  TETblExprNodePtr PredicateAfterOperand(TETblExprNodePtr operand);
  TETblExprNodePtr InPredicate(TETblExprNodePtr operand, bool negated);
  TETblExprNodePtr ExistsPredicate();
  TETblExprNodePtr Operand();

  // Value expressions.
  TETblExprNodePtr ValueExpression();
  TETblExprNodePtr ValueExpressionUncached();
  TETblExprNodePtr NumericExpression();
  TETblExprNodePtr Term();
  TETblExprNodePtr SignedFactor();
  TETblExprNodePtr Primary();
  TETblExprNodePtr NumericPrimary();
  TETblExprNodePtr NumericPrimaryUncached();
  TETblExprNodePtr Literal();
  TETblExprNodePtr ColumnReference();
  TETblExprNodePtr StringExpression();
  TETblExprNodePtr StringPrimary();
  TETblExprNodePtr DateTimeExpression();

  // Functions, each entered on its keyword.
  TETblExprNodePtr Aggregate();
  TETblExprNodePtr NumericFunction();
  TETblExprNodePtr Cast();
  TETblExprNodePtr PositionFunction();
  TETblExprNodePtr LengthFunction();
  TETblExprNodePtr LastAutoIncFunction();
  TETblExprNodePtr IsNullFunction();
  TETblExprNodePtr StringFunction();
  TETblExprNodePtr SubstringFunction();
  TETblExprNodePtr ToStringFunction();
  TETblExprNodePtr ToDateFunction();
  TETblExprNodePtr DatePartFunction();

  // Sub-queries: "(" SELECT ... ")", kept as rebuilt text.
  bool AtSubQuery() const;
  bool AtSubQueryOperand();
  bool ContinuesOperand();
  std::string SubQueryText();

  // Token tests and movement.
  bool At(TReservedWord word) const { return Token.Is(word); }
  bool AtSymbol(const char* text) const { return Token.IsSymbol(text); }
  bool AtKind(TTokenType kind) const { return Token.TokenType == kind; }
  bool NextIs(TReservedWord word) const;
  void Expect(TTokenType kind, int32_t nativeErrorCode);
  [[noreturn]] void ArgumentError(int32_t nativeErrorCode, TETblDataOperator op) const;

  TETblExprNodePtr FRootNode;
  TMemo FValueMemo;
  TMemo FPrimaryMemo;
};
