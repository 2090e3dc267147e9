// TETblExpression: the expression grammar. Each rule returns the tree it
// built, or null when it does not match (the caller then puts the cursor
// back); once a function's keyword and "(" are read, a malformed call is an
// error rather than a mismatch.
#include "engine/sql/expr/etbl_expression.h"

#include <charconv>
#include <limits>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/lexer/type_names.h"
#include "platform/text/ansi.h"

namespace {

// Deduces the argument types but returns the base pointer type, so a rule can mix node classes in
// one conditional expression, as BooleanFactor and BooleanTest do with a doNOT node and the bare
// tree.
template <class TNode, class... TArgs>
TETblExprNodePtr Make(TArgs&&... args) {
  return std::make_unique<TNode>(std::forward<TArgs>(args)...);
}

// Primary uses this to decide whether a literal may stay in a numeric expression. ftBoolean is
// absent, so TRUE in parentheses is turned away there like a string.
bool IsNumericType(TFieldType type) {
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftAutoInc: case ftLargeint:
      return true;
    default:
      return false;
  }
}

// The types CAST may convert to; any other type that has a name in SQL is reported by Cast with
// error 2115. This list is separate from IsNumericType: ftAutoInc counts as numeric but is no cast
// target.
bool IsCastType(TFieldType type) {
  switch (type) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat: case ftCurrency:
    case ftDate: case ftTime: case ftDateTime: case ftWideString: case ftLargeint:
      return true;
    default:
      return false;
  }
}

TETblExprNodePtr BooleanConst(bool value) {
  TETblDataValue data;
  data.SetAsBoolean(value);
  return Make<TETblExprNodeConst>(std::move(data));
}

// The null still carries a type, and the callers differ: Operand passes ftUnknown for a bare NULL,
// ValueExpressionUncached passes ftInteger.
TETblExprNodePtr NullConst(TFieldType type) {
  TETblDataValue data;
  data.SetNull(type);
  return Make<TETblExprNodeConst>(std::move(data));
}

// One row of an operator table. A row matches by its symbol or by its word, so "%" and MOD share a
// row. Operator must not be doUNDEFINED, which FindOperator returns for "no match".
struct TOperatorWord {
  const char* Symbol;       // as a tktString token, or null
  TReservedWord Word;       // as a reserved word, or rwNone
  TETblDataOperator Operator;
};

const TOperatorWord kComparisons[] = {
    {"=", rwNone, doEQ}, {"==", rwNone, doEQ}, {"<>", rwNone, doNE}, {"!=", rwNone, doNE},
    {">", rwNone, doGT}, {"<", rwNone, doLT}, {">=", rwNone, doGE}, {"<=", rwNone, doLE},
};

// All of these share one precedence level, above "+" and "-", and Term applies them from left to
// right: 1 | 2 * 3 is (1 | 2) * 3 = 9, and 1 + 2 << 3 is 1 + 16 = 17. MOD also names a function;
// it is an operator when it follows an operand and a function when it starts one.
const TOperatorWord kMultiplicatives[] = {
    {"*", rwNone, doMUL}, {"/", rwNone, doDIV}, {"%", rwMOD, doMOD}, {"&", rwNone, doBitwiseAND},
    {"|", rwNone, doBitwiseOR}, {"<<", rwSHL, doSHL}, {">>", rwSHR, doSHR}, {"^", rwXOR, doXOR},
};

// Returns doUNDEFINED when no row fits, which callers use as their loop or branch condition. Both
// halves of a row are optional, hence the tests for a null Symbol and for rwNone before the token
// is compared.
template <size_t N>
TETblDataOperator FindOperator(const TOperatorWord (&table)[N], const TToken& token) {
  for (const TOperatorWord& row : table)
    if ((row.Symbol && token.IsSymbol(row.Symbol)) || (row.Word != rwNone && token.Is(row.Word))) return row.Operator;
  return doUNDEFINED;
}

struct TFunctionWord {
  TReservedWord Word;
  TETblDataOperator Operator;
};

// Functions of exactly one string argument, all parsed by StringFunction. SUBSTRING and TOSTRING
// take more arguments and have rules of their own.
const TFunctionWord kStringFunctions[] = {
    {rwUPPER, doUPPER}, {rwLOWER, doLOWER}, {rwTRIM, doTRIM}, {rwLTRIM, doLTRIM}, {rwRTRIM, doRTRIM},
};

// Usable both as part (value) and as EXTRACT (part FROM value); DatePartFunction looks the word up
// here for either form.
const TFunctionWord kDateParts[] = {
    {rwYEAR, doYEAR}, {rwQUARTER, doQUARTER}, {rwMONTH, doMONTH}, {rwDAY, doDAY},
    {rwWEEKDAY, doWEEKDAY}, {rwDAYOFWEEK, doDAYOFWEEK}, {rwDAYNAME, doDAYNAME}, {rwMONTHNAME, doMONTHNAME},
    {rwHOUR, doHOUR}, {rwMINUTE, doMINUTE}, {rwSECOND, doSECOND}, {rwMSECOND, doMSECOND},
};

// Numeric functions by the number of arguments they take.
enum TArity { arOne, arTwo, arOneOrTwo, arOptional };
// Arity steers NumericFunction: arTwo demands a comma and a second argument, arOneOrTwo accepts
// them, and arOptional lets the whole parenthesised argument be left out. Once "(" is there, a
// first argument is required whatever the arity.
struct TNumericFunction {
  TReservedWord Word;
  TETblDataOperator Operator;
  TArity Arity;
};

// Synonyms share an operator, so the tree does not show whether POW or POWER was written.
const TNumericFunction kNumericFunctions[] = {
    {rwABS, doABS, arOne}, {rwCEIL, doCEILING, arOne}, {rwCEILING, doCEILING, arOne},
    {rwFLOOR, doFLOOR, arOne}, {rwSIGN, doSIGN, arOne}, {rwMOD, doMOD, arTwo},
    {rwPOWER, doPOWER, arTwo}, {rwPOW, doPOWER, arTwo}, {rwROUND, doROUND, arOneOrTwo},
    {rwTRUNC, doTRUNCATE, arOneOrTwo}, {rwTRUNCATE, doTRUNCATE, arOneOrTwo}, {rwHEX, doHEX, arOneOrTwo},
    {rwRANDOM, doRANDOM, arOptional}, {rwRAND, doRANDOM, arOptional},
};

template <size_t N>
const TFunctionWord* FindFunction(const TFunctionWord (&table)[N], const TToken& token) {
  for (const TFunctionWord& row : table)
    if (token.Is(row.Word)) return &row;
  return nullptr;
}

}  // namespace

TETblExpression::TETblExpression(TEasyLexer* lex) : TEasyParser(lex) {}

// Wraps a tree built elsewhere. There is no lexer, so such an object serves for evaluation and
// inspection, not for parsing.
TETblExpression::TETblExpression(TETblExprNodePtr rootNode) : TEasyParser(nullptr), FRootNode(std::move(rootNode)) {}

// The grammar has two entry points with different results, so callers must choose
// ParseSearchExpression for a condition or ParseValueExpr for a value.
void TETblExpression::Parse() { throw Exception("This Method is not supported"); }

// Reads one condition from the current token on and stops at the first token that cannot continue
// it; what follows is left to the caller. The memos are emptied afterwards because their keys are
// token numbers, which mean nothing for another text.
void TETblExpression::ParseSearchExpression() {
  if (!GetCurrentToken()) Error(1039);
  FRootNode = SearchCondition();
  FValueMemo.clear();
  FPrimaryMemo.clear();
  // One flat list of conjuncts: AND nodes directly below an AND root dissolve.
  if (FRootNode && FRootNode->Operator == doAND) {
    // Parentheses leave no node behind, so a AND (b AND c) arrives as an AND inside an AND and
    // becomes the list a, b, c. One level is dissolved: in a AND (b AND (c AND d)) the AND of c
    // and d stays a single conjunct. The children are moved, so the emptied inner nodes go when
    // the old vector is replaced.
    std::vector<TETblExprNodePtr> conjuncts;
    for (TETblExprNodePtr& child : FRootNode->Children) {
      if (child->Operator == doAND) {
        for (TETblExprNodePtr& grandChild : child->Children) conjuncts.push_back(std::move(grandChild));
      } else {
        conjuncts.push_back(std::move(child));
      }
    }
    FRootNode->Children = std::move(conjuncts);
  }
}

// Unlike a condition, a value that matches no rule does not raise an error here: FRootNode is then
// null, and the caller has to check for it.
void TETblExpression::ParseValueExpr() {
  if (!GetCurrentToken()) Error(1039);
  FRootNode = ValueExpression();
  FValueMemo.clear();
  FPrimaryMemo.clear();
}

bool TETblExpression::IsField() const { return dynamic_cast<const TETblExprNodeField*>(FRootNode.get()) != nullptr; }

// Leaves both strings untouched when the root is not a plain column, so test IsField first or
// preset them.
void TETblExpression::GetFieldInfo(std::string& tableName, std::string& fieldName) const {
  if (const auto* field = dynamic_cast<const TETblExprNodeField*>(FRootNode.get())) {
    tableName = field->TableName;
    fieldName = field->FieldName;
  }
}

bool TETblExpression::IsAggregated() const { return FRootNode && FRootNode->isAggregated(); }

bool TETblExpression::isConstant() const { return FRootNode && FRootNode->isConstant(); }

void TETblExpression::ReplacePseudonyms(const std::vector<TETblSelectListItem>& selectList) {
  if (FRootNode) FRootNode->ReplacePseudonyms(selectList);
}

void TETblExpression::AssignAO(TETblRowSource* ao) {
  if (FRootNode) FRootNode->AssignAO(ao);
}

// The one accessor that insists on a tree. The others answer an empty expression with a neutral
// value such as ftUnknown, 0 or false, but here there is no value to refer to, so it throws.
const TETblDataValue& TETblExpression::GetDataValue(TETblEvalDataSet* dataSet) {
  if (!FRootNode) throw ETblException(1070, "");
  return FRootNode->GetDataValue(dataSet);
}

TFieldType TETblExpression::GetDataType() const { return FRootNode ? FRootNode->GetDataType() : ftUnknown; }

int32_t TETblExpression::GetDataSize() const { return FRootNode ? FRootNode->GetDataSize() : 0; }

void TETblExpression::Init() {
  if (FRootNode) FRootNode->Init();
}

void TETblExpression::Accumulate() {
  if (FRootNode) FRootNode->Accumulate();
}

std::string TETblExpression::TestTree() const {
  std::string out;
  if (FRootNode) FRootNode->TestTree(out, 0);
  return out;
}

// Runs a rule at most once per start token and replays its outcome later. ValueExpressionUncached
// tries several rules from the same token, and each of them descends into the same parentheses;
// without the memo every level of "(((...)))" would multiply the work. Each rule needs its own
// memo, since the key is the token number alone.
TETblExprNodePtr TETblExpression::Memoized(TMemo& memo, TRule rule) {
  const int32_t start = GetCurrentTokenNo();
  auto it = memo.find(start);
  if (it == memo.end()) {
    TETblExprNodePtr tree = (this->*rule)();
    // A mismatch is remembered too, as a null tree. The cursor goes back first, so a failed rule
    // leaves it at the start on the first run and on replays alike.
    if (!tree) SetCurrentTokenNo(start);
    // The rule may have added entries to this memo through nested calls, so the iterator is taken
    // afresh from emplace and the earlier one is not reused.
    it = memo.emplace(start, TMemoEntry{GetCurrentTokenNo(), std::move(tree)}).first;
  }
  if (!it->second.Tree) return nullptr;
  SetCurrentTokenNo(it->second.End);
  // The memo keeps its own tree and hands out a copy, because the caller will move the result into
  // a parent node and the same position may be asked for again.
  return it->second.Tree->Clone();
}

// Looks one token ahead without moving the cursor; false when there is no next token.
bool TETblExpression::NextIs(TReservedWord word) const {
  TToken next;
  return FLex->LookNextToken(next) && next.Is(word);
}

// Checks and consumes a required token. Error does not return, so the cursor moves on only if the
// token was right.
void TETblExpression::Expect(TTokenType kind, int32_t nativeErrorCode) {
  if (!AtKind(kind)) Error(nativeErrorCode);
  GetNextToken();
}

void TETblExpression::ArgumentError(int32_t nativeErrorCode, TETblDataOperator op) const {
  Error(nativeErrorCode, Token, FunctionDisplayName(op));
}

// ---------------------------------------------------------------------------
// Search conditions

TETblExprNodePtr TETblExpression::SearchCondition() {
  // The OR tree leans left: a OR b OR c becomes OR(OR(a, b), c), one level deeper for each OR.
  // Deepen counts those levels, since anything that walks the tree recursively goes that deep even
  // without a parenthesis in the text.
  TNestingGuard nesting(*this);
  TETblExprNodePtr tree = BooleanTerm();
  while (tree && At(rwOR)) {
    nesting.Deepen();
    GetNextToken();
    TETblExprNodePtr term = BooleanTerm();
    // After OR a term is mandatory. Null comes back here when the command ends right after the OR;
    // other malformed terms have already raised their own error further down.
    if (!term) Error(1037);
    tree = Make<TETblExprNodeBoolean>(doOR, std::move(tree), std::move(term));
  }
  return tree;
}

// AND binds tighter than OR because SearchCondition builds its operands here. A chain gives one
// node with all factors as children, a AND b AND c being AND(a, b, c), so unlike OR it does not
// grow deeper and needs no nesting count. A single factor is returned without a wrapper.
TETblExprNodePtr TETblExpression::BooleanTerm() {
  TETblExprNodePtr first = BooleanFactor();
  if (!first || !(At(rwAND) || AtSymbol("&&"))) return first;
  auto node = Make<TETblExprNodeBoolean>(doAND, std::move(first));
  while (At(rwAND) || AtSymbol("&&")) {
    GetNextToken();
    TETblExprNodePtr factor = BooleanFactor();
    if (!factor) Error(1038);
    node->Children.push_back(std::move(factor));
  }
  return node;
}

TETblExprNodePtr TETblExpression::BooleanFactor() {
  // At the end of the command the caller names what is missing.
  if (AtKind(tktNone)) return nullptr;
  const int32_t start = GetCurrentTokenNo();
  // Tried before the general NOT so that NOT EXISTS becomes one negated sub-query node instead of
  // a doNOT around it. A failed attempt may have read NOT and EXISTS already, hence the reset on
  // the next line.
  if (TETblExprNodePtr exists = ExistsPredicate()) return exists;
  SetCurrentTokenNo(start);
  // A leading NOT or "!" covers the whole test after it: ! a = b means NOT (a = b). A "!" further
  // inside an operand, as in b = !a, is read by Term and covers one factor.
  const bool negated = At(rwNOT) || AtSymbol("!");
  if (negated) GetNextToken();
  TETblExprNodePtr test = AtKind(tktNone) ? nullptr : BooleanTest();
  // BooleanTest raises its own errors and does not return null, so 1040 reports a NOT with nothing
  // after it.
  if (!test) Error(1040);
  return negated ? Make<TETblExprNodeBoolean>(doNOT, std::move(test)) : std::move(test);
}

// The IS read here follows a complete condition, as in (a = 1) IS TRUE. IS [NOT] NULL after an
// operand has been consumed by PredicateAfterOperand before control comes back.
TETblExprNodePtr TETblExpression::BooleanTest() {
  if (At(rwISNULL)) return IsNullFunction();
  TETblExprNodePtr primary = BooleanPrimary();
  if (!primary) Error(1041);
  if (!At(rwIS)) return primary;
  GetNextToken();
  bool negated = false;
  if (At(rwNOT) || AtSymbol("!")) {
    negated = true;
    GetNextToken();
    if (!AtKind(tktReservedWord)) Error(1043);
  } else if (!AtKind(tktReservedWord)) {
    Error(1042);
  }
  if (At(rwTRUE) || At(rwFALSE)) {
    // IS TRUE and IS NOT FALSE keep the value; the two others negate it.
    const bool keep = At(rwTRUE) != negated;
    GetNextToken();
    return keep ? std::move(primary) : Make<TETblExprNodeBoolean>(doNOT, std::move(primary));
  }
  if (At(rwUNKNOWN)) {
    GetNextToken();
    // A condition that is unknown evaluates to null, so IS UNKNOWN becomes a null test on the
    // condition itself.
    return Make<TETblExprNodeBoolean>(negated ? doISNOTNULL : doISNULL, std::move(primary));
  }
  Error(1044, Token, "TRUE, FALSE or UNKNOWN");
}

// Decides whether "(" opens a group of conditions or belongs to an operand. The choice has to be
// made up front, because inside a group a value without a predicate is an error, not a mismatch
// that could be retried.
TETblExprNodePtr TETblExpression::BooleanPrimary() {
  if (!AtKind(tktLeftParenthesis) || AtSubQueryOperand()) return Predicate();
  TNestingGuard nesting(*this);
  GetNextToken();
  TETblExprNodePtr condition = SearchCondition();
  if (!condition) Error(1041);
  Expect(tktRightParenthesis, 2111);
  return condition;
}

TETblExprNodePtr TETblExpression::Predicate() {
  if (At(rwTRUE) || At(rwFALSE)) {
    const bool value = At(rwTRUE);
    GetNextToken();
    return BooleanConst(value);
  }
  const int32_t start = GetCurrentTokenNo();
  // Every alternative but the last starts with an operand; it is read once
  // and the word after it picks the alternative.
  if (TETblExprNodePtr operand = Operand())
    if (TETblExprNodePtr predicate = PredicateAfterOperand(std::move(operand))) return predicate;
  // Either step above may have stopped in the middle of the predicate, so the cursor returns to
  // the first token before the last alternative is tried.
  SetCurrentTokenNo(start);
  return ExistsPredicate();
}

// Takes over the operand and reads the rest of the predicate. On a mismatch it returns null with
// the cursor wherever it stopped and the operand gone; Predicate restores the position.
TETblExprNodePtr TETblExpression::PredicateAfterOperand(TETblExprNodePtr operand) {
  if (TETblDataOperator op = FindOperator(kComparisons, Token); op != doUNDEFINED) {
    GetNextToken();
    TETblExprNodePtr right = Operand();
    if (!right) return nullptr;
    return Make<TETblExprNodeComparison>(op, std::move(operand), std::move(right));
  }
  if (At(rwIS)) {
    GetNextToken();
    const bool negated = At(rwNOT);
    if (negated) GetNextToken();
    if (!At(rwNULL)) return nullptr;
    GetNextToken();
    return Make<TETblExprNodeBoolean>(negated ? doISNOTNULL : doISNULL, std::move(operand));
  }
  // One NOT is read for LIKE, BETWEEN and IN together. If none of them follows, the final return
  // reports a mismatch although NOT has been consumed.
  const bool negated = At(rwNOT);
  if (negated) GetNextToken();
  if (At(rwLIKE)) {
    GetNextToken();
    TETblExprNodePtr pattern = Operand();
    if (!pattern) return nullptr;
    return Make<TETblExprNodeBoolean>(negated ? doNOTLIKE : doLIKE, std::move(operand), std::move(pattern));
  }
  if (At(rwBETWEEN)) {
    GetNextToken();
    TETblExprNodePtr low = Operand();
    // The AND between the bounds is taken here, before BooleanTerm can see it. In x BETWEEN 1 AND
    // 5 AND y = 2 the first AND joins the bounds and the second joins the conditions.
    if (!low || !At(rwAND)) return nullptr;
    GetNextToken();
    TETblExprNodePtr high = Operand();
    if (!high) return nullptr;
    return Make<TETblExprNodeBoolean>(negated ? doNOTBETWEEN : doBETWEEN, std::move(operand), std::move(low),
                                      std::move(high));
  }
  if (At(rwIN)) {
    GetNextToken();
    return InPredicate(std::move(operand), negated);
  }
  return nullptr;
}

// Called with the cursor just after IN. A sub-query is kept as text in its own node; a list
// becomes a node whose first child is the tested operand and whose other children are the items.
TETblExprNodePtr TETblExpression::InPredicate(TETblExprNodePtr operand, bool negated) {
  if (AtSubQuery()) return Make<TETblExprNodeSubQueryIN>(SubQueryText(), negated, std::move(operand));
  if (!AtKind(tktLeftParenthesis)) return nullptr;
  TNestingGuard nesting(*this);
  GetNextToken();
  auto node = Make<TETblExprNodeBoolean>(negated ? doNOTIN : doIN, std::move(operand));
  for (;;) {
    // An empty list or a comma before ")" leaves no item to read and counts as a mismatch. Every
    // other pass consumes an item, so the loop ends. Items without commas are separated by where
    // an expression stops: (1 2) holds two items, but (1 -2) holds one, the difference -1.
    TETblExprNodePtr item = ValueExpression();
    if (!item) return nullptr;
    node->Children.push_back(std::move(item));
    if (AtKind(tktRightParenthesis)) break;
    if (AtKind(tktComma)) GetNextToken();  // items may also follow without a comma
  }
  GetNextToken();
  return node;
}

// NOT is consumed only if EXISTS comes right after it, so a plain NOT stays for the caller. When
// EXISTS is not followed by a sub-query it returns null with the cursor already advanced, and the
// callers reset or give up.
TETblExprNodePtr TETblExpression::ExistsPredicate() {
  const bool negated = At(rwNOT) && NextIs(rwEXISTS);
  if (negated) GetNextToken();
  if (!At(rwEXISTS)) return nullptr;
  GetNextToken();
  if (!AtSubQuery()) return nullptr;
  return Make<TETblExprNodeSubQueryExists>(SubQueryText(), negated, nullptr);
}

// Used for both sides of a predicate and for the value of CAST. NULL is caught before
// ValueExpression sees it, which would type it as ftInteger.
TETblExprNodePtr TETblExpression::Operand() {
  if (!At(rwNULL)) return ValueExpression();
  GetNextToken();
  return NullConst(ftUnknown);
}

// ---------------------------------------------------------------------------
// Value expressions

TETblExprNodePtr TETblExpression::ValueExpression() {
  return Memoized(FValueMemo, &TETblExpression::ValueExpressionUncached);
}

TETblExprNodePtr TETblExpression::ValueExpressionUncached() {
  TNestingGuard nesting(*this);
  const int32_t start = GetCurrentTokenNo();
  // The order matters because "+" belongs to two rules. For columns a + b the numeric rule
  // succeeds and gives a sum; for a + 'b' its second term is a string literal, so it fails, and
  // the string rule reads the same tokens again as a concatenation.
  for (TRule rule : {&TETblExpression::NumericExpression, &TETblExpression::StringExpression,
                     &TETblExpression::DateTimeExpression}) {
    if (TETblExprNodePtr tree = (this->*rule)()) return tree;
    SetCurrentTokenNo(start);
  }
  if (At(rwTRUE) || At(rwFALSE)) {
    const bool value = At(rwTRUE);
    GetNextToken();
    return BooleanConst(value);
  }
  if (At(rwNULL)) {
    GetNextToken();
    return NullConst(ftInteger);
  }
  return nullptr;
}

// A sum is one flat doADD node, with subtraction expressed as adding a negated term: 7 - 2 + 1
// becomes ADD(7, SUB(2), 1) = 6. Any column fits here, whatever its type, since types are not
// known while parsing.
TETblExprNodePtr TETblExpression::NumericExpression() {
  TNestingGuard nesting(*this);
  TETblExprNodePtr tree = Term();
  if (!tree) return nullptr;
  if (AtSymbol("+") || AtSymbol("-")) {
    auto sum = Make<TETblExprNodeArithmetic>(doADD, std::move(tree));
    while (AtSymbol("+") || AtSymbol("-")) {
      // The term starts at its sign: after "-" it arrives negated.
      TETblExprNodePtr term = Term();
      if (!term) return nullptr;
      sum->Children.push_back(std::move(term));
    }
    tree = std::move(sum);
  }
  // A concatenation: the string expression takes it.
  if (AtSymbol("||")) return nullptr;
  return tree;
}

TETblExprNodePtr TETblExpression::Term() {
  const int32_t start = GetCurrentTokenNo();
  if (AtSymbol("!") || AtSymbol("~")) {
    const TETblDataOperator op = AtSymbol("!") ? doNOT : doBitwiseNOT;
    GetNextToken();
    // The prefix applies to one factor. If none follows, the cursor goes back to the prefix.
    if (TETblExprNodePtr factor = SignedFactor()) {
      if (op == doNOT) return Make<TETblExprNodeBoolean>(doNOT, std::move(factor));
      return Make<TETblExprNodeArithmetic>(doBitwiseNOT, std::move(factor));
    }
    SetCurrentTokenNo(start);
  }
  TETblExprNodePtr tree = SignedFactor();
  if (!tree) return nullptr;
  TNestingGuard nesting(*this);
  for (TETblDataOperator op; (op = FindOperator(kMultiplicatives, Token)) != doUNDEFINED;) {
    // Each operator puts the tree so far under a new node: 8 / 4 * 2 is MUL(DIV(8, 4), 2) = 4. The
    // depth grows with the length of the chain, so it is counted like that of OR.
    nesting.Deepen();
    GetNextToken();
    TETblExprNodePtr factor = SignedFactor();
    if (!factor) return nullptr;
    tree = Make<TETblExprNodeArithmetic>(op, std::move(tree), std::move(factor));
  }
  return tree;
}

// Accepts at most one sign. "+" leaves no trace; "-" becomes a doSUB node with a single child,
// which is how a negation differs from a two-operand node.
TETblExprNodePtr TETblExpression::SignedFactor() {
  if (AtSymbol("+")) {
    GetNextToken();
    return Primary();
  }
  if (AtSymbol("-")) {
    GetNextToken();
    TETblExprNodePtr primary = Primary();
    return primary ? Make<TETblExprNodeArithmetic>(doSUB, std::move(primary)) : nullptr;
  }
  return Primary();
}

// Adds the functions with a numeric or mixed result to what NumericPrimary knows. They are kept
// apart because StringPrimary also calls NumericPrimary.
TETblExprNodePtr TETblExpression::Primary() {
  const int32_t start = GetCurrentTokenNo();
  TETblExprNodePtr tree = NumericPrimary();
  if (!tree) {
    if (At(rwPOSITION) || At(rwPOS)) tree = PositionFunction();
    else if (At(rwLENGTH)) tree = LengthFunction();
    else if (At(rwLAST_AUTOINC)) tree = LastAutoIncFunction();
    else if (At(rwISNULL)) tree = IsNullFunction();
  }
  // A literal that is no number belongs to the string expression.
  if (const auto* constant = dynamic_cast<const TETblExprNodeConst*>(tree.get())) {
    // Parentheses add no node, so ('a') is caught here just like 'a'. The cursor goes back so that
    // StringExpression can read the literal again, this time from the memo.
    if (!IsNumericType(constant->Data.DataType)) {
      SetCurrentTokenNo(start);
      return nullptr;
    }
  }
  return tree;
}

// Memoized because Primary and StringPrimary both ask for it at the same token when an expression
// is first tried as numeric and then as string.
TETblExprNodePtr TETblExpression::NumericPrimary() {
  return Memoized(FPrimaryMemo, &TETblExpression::NumericPrimaryUncached);
}

// The order of the alternatives carries meaning. ColumnReference refuses a name followed by "(",
// which leaves calls to Aggregate and NumericFunction, and the sub-query test must precede the
// plain parenthesis because both start with "(".
TETblExprNodePtr TETblExpression::NumericPrimaryUncached() {
  if (AtKind(tktInt) || AtKind(tktFloat) || AtKind(tktQuotedString)) return Literal();
  if (TETblExprNodePtr field = ColumnReference()) return field;
  if (AtSubQuery()) return Make<TETblExprNodeSubQuery>(SubQueryText(), false, nullptr);
  if (TETblExprNodePtr aggregate = Aggregate()) return aggregate;
  if (TETblExprNodePtr function = NumericFunction()) return function;
  if (AtKind(tktLeftParenthesis)) {
    const int32_t start = GetCurrentTokenNo();
    GetNextToken();
    TETblExprNodePtr inner = ValueExpression();
    if (!inner) {
      SetCurrentTokenNo(start);
      return nullptr;
    }
    // Once a value has been read after "(", a missing ")" is an error and no other rule is tried.
    Expect(tktRightParenthesis, 2111);
    return inner;
  }
  if (At(rwCAST)) return Cast();
  return nullptr;
}

TETblExprNodePtr TETblExpression::Literal() {
  TETblDataValue data;
  const std::string& text = Token.Text;
  const char* first = text.data();
  const char* last = first + text.size();
  // Quoted text is handled first, so an empty string literal stays a string and does not reach the
  // test for a missing parameter value.
  if (AtKind(tktQuotedString)) {
    if (!Token.UnicodeText.empty()) data.SetAsWideString(Token.UnicodeText);
    else data.SetAsString(text);
  } else if (text.empty()) {  // a parameter without a value
    // The null keeps the type of its token, so Primary still accepts it as a numeric literal.
    data.SetNull(AtKind(tktInt) ? ftInteger : ftFloat);
  } else if (AtKind(tktInt)) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    // The whole token must convert: leftover characters and a value beyond 64 bits both end in
    // error 44. Values that pass are then sized, so 2147483647 becomes an Integer and 2147483648 a
    // Largeint.
    if (error != std::errc() || end != last) Error(44);
    // Integers beyond 32 bits (hexadecimal ones) keep their value as Largeint.
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
      data.SetAsInteger(static_cast<int32_t>(value));
    else
      data.SetAsLargeint(value);
  } else {
    double value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) Error(44);
    data.SetAsFloat(value);
  }
  // Must stay after the conversions, since text, first and last all point into the current Token.
  GetNextToken();
  return Make<TETblExprNodeConst>(std::move(data));
}

// Reads field or table.field. Reserved words are let through at first so that one can serve as the
// table name before a dot.
TETblExprNodePtr TETblExpression::ColumnReference() {
  auto isPart = [](const TToken& token) {
    return IsWord(token) || token.TokenType == tktBracketedString || token.TokenType == tktReservedWord;
  };
  if (!isPart(Token)) return nullptr;
  const int32_t start = GetCurrentTokenNo();
  TToken table;
  // A copy, because Token changes with the next call. If a dot follows, this first name turns out
  // to be the table and is moved over below.
  TToken field = Token;
  GetNextToken();
  if (AtKind(tktDot)) {
    GetNextToken();
    if (!isPart(Token)) {
      SetCurrentTokenNo(start);
      return nullptr;
    }
    table = field;
    field = Token;
    GetNextToken();
  }
  // A reserved word in the field position is left to the keyword rules unless it is bracketed,
  // which gives it another token type. A name before "(" is a call. Either way the cursor goes
  // back to the first name.
  if (field.TokenType == tktReservedWord || AtKind(tktLeftParenthesis)) {
    SetCurrentTokenNo(start);
    return nullptr;
  }
  return Make<TETblExprNodeField>(field.Text, table.Text);
}

// Builds one doCONCAT node with all pieces as children: 'a' || 'b' || 'c' has three. A lone piece
// is returned unwrapped.
TETblExprNodePtr TETblExpression::StringExpression() {
  TNestingGuard nesting(*this);
  TETblExprNodePtr first = StringPrimary();
  if (!first || !(AtSymbol("||") || AtSymbol("+"))) return first;
  auto concat = Make<TETblExprNodeStringFunction>(doCONCAT, std::move(first));
  while (AtSymbol("||") || AtSymbol("+")) {
    GetNextToken();
    const int32_t start = GetCurrentTokenNo();
    if (TETblExprNodePtr piece = StringPrimary()) concat->Children.push_back(std::move(piece));
    else SetCurrentTokenNo(start);
  }
  return concat;
}

// Columns, numbers, sub-queries and parenthesised values come from NumericPrimary, so they can be
// pieces of a concatenation as well as string functions.
TETblExprNodePtr TETblExpression::StringPrimary() {
  if (TETblExprNodePtr primary = NumericPrimary()) return primary;
  return StringFunction();
}

// The clock functions are written without parentheses and give a node with neither child nor
// format. Everything else here takes an argument and has its own rule.
TETblExprNodePtr TETblExpression::DateTimeExpression() {
  TETblDataOperator op = doUNDEFINED;
  if (At(rwSYSDATE) || At(rwNOW) || At(rwCURRENT_TIMESTAMP)) op = doSYSDATE;
  else if (At(rwCURRENT_TIME)) op = doCURRENT_TIME;
  else if (At(rwCURRENT_DATE)) op = doCURRENT_DATE;
  if (op != doUNDEFINED) {
    GetNextToken();
    return Make<TETblExprNodeDateFunction>(op, nullptr, "");
  }
  if (At(rwTODATE)) return ToDateFunction();
  return DatePartFunction();
}

// ---------------------------------------------------------------------------
// Functions

TETblExprNodePtr TETblExpression::Aggregate() {
  static const std::pair<const char*, TETblDataOperator> kAggregates[] = {
      {"COUNT", doCOUNT}, {"AVG", doAVG}, {"MAX", doMAX}, {"MIN", doMIN}, {"SUM", doSUM}};
  if (!(AtKind(tktString) || AtKind(tktReservedWord) || AtKind(tktBracketedString))) return nullptr;
  const std::string name = AnsiUpperCase(Token.Text);
  TETblDataOperator op = doUNDEFINED;
  for (const auto& [text, aggregate] : kAggregates)
    if (name == text) op = aggregate;
  if (op == doUNDEFINED) return nullptr;
  GetNextToken();
  bool distinct = false;
  // DISTINCT is accepted before the parenthesis and again just inside it, with the same effect.
  if (At(rwDISTINCT)) {
    distinct = true;
    GetNextToken();
  }
  Expect(tktLeftParenthesis, 2104);
  // COUNT(*) gets its own operator and no child, as there is no argument to evaluate. With
  // DISTINCT in front, "*" is not accepted and ends in the missing-argument error.
  if (op == doCOUNT && !distinct && AtSymbol("*")) {
    GetNextToken();
    Expect(tktRightParenthesis, 2103);
    return Make<TETblExprNodeAggregated>(doCOUNTALL, false, nullptr);
  }
  if (At(rwDISTINCT)) {
    distinct = true;
    GetNextToken();
  }
  TETblExprNodePtr argument = ValueExpression();
  if (!argument) ArgumentError(2105, op);
  Expect(tktRightParenthesis, 2106);
  return Make<TETblExprNodeAggregated>(op, distinct, std::move(argument));
}

TETblExprNodePtr TETblExpression::NumericFunction() {
  const TNumericFunction* function = nullptr;
  for (const TNumericFunction& row : kNumericFunctions)
    if (At(row.Word)) function = &row;
  if (!function) return nullptr;
  const TETblDataOperator op = function->Operator;
  GetNextToken();
  auto node = Make<TETblExprNodeArithmetic>(op);
  // RAND or RANDOM without parentheses is complete here, as a node without children.
  if (function->Arity == arOptional && !AtKind(tktLeftParenthesis)) return node;
  Expect(tktLeftParenthesis, 78);
  TETblExprNodePtr first = ValueExpression();
  if (!first) ArgumentError(79, op);
  node->Children.push_back(std::move(first));
  // For arTwo the comma is checked separately so that its absence is reported as such. A function
  // of one argument skips the block below, and a comma then fails at the closing parenthesis.
  if (function->Arity == arTwo && !AtKind(tktComma)) Error(81, Token, ",");
  if ((function->Arity == arTwo || function->Arity == arOneOrTwo) && AtKind(tktComma)) {
    GetNextToken();
    TETblExprNodePtr second = ValueExpression();
    if (!second) ArgumentError(function->Arity == arTwo ? 82 : 83, op);
    node->Children.push_back(std::move(second));
  }
  Expect(tktRightParenthesis, 80);
  return node;
}

// Up to AS, or the comma that may replace it, a failure is a mismatch and the cursor returns to
// CAST. From the type name on, errors are raised.
TETblExprNodePtr TETblExpression::Cast() {
  const int32_t start = GetCurrentTokenNo();
  GetNextToken();
  if (!AtKind(tktLeftParenthesis)) {
    SetCurrentTokenNo(start);
    return nullptr;
  }
  GetNextToken();
  TETblExprNodePtr value = Operand();
  if (!value || !(At(rwAS) || AtKind(tktComma))) {
    SetCurrentTokenNo(start);
    return nullptr;
  }
  GetNextToken();
  const TSQLTypeName* type = IsName(Token, true) ? FindSQLTypeName(Token.Text) : nullptr;
  // Covers both a name that is no type and a type that exists but is not in IsCastType; the
  // message then says "unknown" or the display name.
  if (!type || !IsCastType(type->FieldType)) Error(2115, Token, type ? type->DisplayName : "unknown");
  GetNextToken();
  if (AtKind(tktLeftParenthesis)) {  // a length, as in a column definition, has no effect here
    GetNextToken();
    Expect(tktInt, 2009);
    Expect(tktRightParenthesis, 2010);
  }
  Expect(tktRightParenthesis, 2116);
  return Make<TETblExprNodeCast>(std::move(value), type->FieldType);
}

TETblExprNodePtr TETblExpression::PositionFunction() {
  // Recorded before the cursor leaves the keyword, since the keyword decides the separator. IN can
  // act as one because no string expression contains it at its own level. Both forms yield the
  // same node, the sought text first.
  const bool sqlForm = At(rwPOSITION);  // POSITION (sub IN s); POS (sub, s)
  GetNextToken();
  Expect(tktLeftParenthesis, 2132);
  TETblExprNodePtr sub = StringExpression();
  if (!sub) ArgumentError(2134, doPOS);
  if (sqlForm ? !At(rwIN) : !AtKind(tktComma)) Error(2135, Token, sqlForm ? "IN" : ",");
  GetNextToken();
  TETblExprNodePtr text = StringExpression();
  if (!text) ArgumentError(2136, doPOS);
  Expect(tktRightParenthesis, 2133);
  return Make<TETblExprNodeStringFunction>(doPOS, std::move(sub), std::move(text));
}

TETblExprNodePtr TETblExpression::LengthFunction() {
  GetNextToken();
  Expect(tktLeftParenthesis, 2137);
  TETblExprNodePtr text = StringExpression();
  if (!text) ArgumentError(2138, doLENGTH);
  Expect(tktRightParenthesis, 2139);
  return Make<TETblExprNodeStringFunction>(doLENGTH, std::move(text));
}

TETblExprNodePtr TETblExpression::LastAutoIncFunction() {
  GetNextToken();
  Expect(tktLeftParenthesis, 2155);
  std::string tableName, password;
  bool inMemory = false;
  // The arguments are optional: with empty parentheses the node gets an empty table name and
  // password and inMemory false. Otherwise the order is fixed: MEMORY, table name, PASSWORD with a
  // quoted string.
  if (!AtKind(tktRightParenthesis)) {
    if (At(rwMEMORY)) {
      inMemory = true;
      GetNextToken();
    }
    if (!IsName(Token, true)) Error(2152);
    tableName = Token.Text;
    GetNextToken();
    if (At(rwPASSWORD)) {
      GetNextToken();
      if (!AtKind(tktQuotedString)) Error(2153);
      password = Token.Text;
      GetNextToken();
    }
  }
  Expect(tktRightParenthesis, 2154);
  return Make<TETblExprNodeSystem>(tableName, password, inMemory);
}

// Expects the cursor on the keyword, which both callers have checked. The node has one child for
// ISNULL (a) and a second, the replacement, for ISNULL (a, b).
TETblExprNodePtr TETblExpression::IsNullFunction() {
  GetNextToken();
  Expect(tktLeftParenthesis, 69);
  TETblExprNodePtr value = ValueExpression();
  if (!value) ArgumentError(66, doISNULLFUNCTION);
  auto node = Make<TETblExprNodeIsNullFunction>(doISNULLFUNCTION, std::move(value));
  if (AtKind(tktComma)) {
    GetNextToken();
    TETblExprNodePtr replacement = ValueExpression();
    if (!replacement) ArgumentError(66, doISNULLFUNCTION);
    node->Children.push_back(std::move(replacement));
  }
  Expect(tktRightParenthesis, 67);
  return node;
}

TETblExprNodePtr TETblExpression::StringFunction() {
  if (At(rwSUBSTRING)) return SubstringFunction();
  if (At(rwTOSTRING)) return ToStringFunction();
  const TFunctionWord* function = FindFunction(kStringFunctions, Token);
  if (!function) return nullptr;
  GetNextToken();
  Expect(tktLeftParenthesis, 2094);
  TETblExprNodePtr argument = StringExpression();
  if (!argument) ArgumentError(2096, function->Operator);
  Expect(tktRightParenthesis, 2095);
  return Make<TETblExprNodeStringFunction>(function->Operator, std::move(argument));
}

TETblExprNodePtr TETblExpression::SubstringFunction() {
  GetNextToken();
  Expect(tktLeftParenthesis, 2126);
  TETblExprNodePtr text = StringExpression();
  if (!text) ArgumentError(2127, doSUBSTRING);
  // The token after the text fixes the form for the rest of the call: after FROM only FOR may
  // introduce the length, after a comma only another comma. The length may be left out in either
  // form, and the node then has two children instead of three.
  const bool sqlForm = At(rwFROM);  // SUBSTRING (s FROM start FOR length); (s, start, length)
  if (!sqlForm && !AtKind(tktComma)) Error(2128, Token, ",");
  GetNextToken();
  TETblExprNodePtr start = NumericExpression();
  if (!start) ArgumentError(2129, doSUBSTRING);
  auto node = Make<TETblExprNodeStringFunction>(doSUBSTRING, std::move(text), std::move(start));
  if (sqlForm ? At(rwFOR) : AtKind(tktComma)) {
    GetNextToken();
    TETblExprNodePtr length = NumericExpression();
    if (!length) ArgumentError(2129, doSUBSTRING);
    node->Children.push_back(std::move(length));
  } else if (!AtKind(tktRightParenthesis)) {
    Error(2130, Token, sqlForm ? "FOR" : ",");
  }
  Expect(tktRightParenthesis, 2131);
  return node;
}

TETblExprNodePtr TETblExpression::ToStringFunction() {
  GetNextToken();
  Expect(tktLeftParenthesis, 2147);
  TETblExprNodePtr value = ValueExpression();
  if (!value) ArgumentError(2148, doTOSTRING);
  if (!At(rwFROM) && !AtKind(tktComma)) Error(2149, Token, ",");
  GetNextToken();
  // The format has to be a quoted literal, since it is stored in the node as a string and not as a
  // child to evaluate. It is copied before the cursor moves on.
  if (!AtKind(tktQuotedString)) Error(2144);
  std::string format = Token.Text;
  GetNextToken();
  Expect(tktRightParenthesis, 2131);
  return Make<TETblExprNodeDateFunction>(doTOSTRING, std::move(value), std::move(format));
}

// The text may be any string expression, while the format must be a quoted literal, as in
// TOSTRING. Here only a comma separates them.
TETblExprNodePtr TETblExpression::ToDateFunction() {
  GetNextToken();
  Expect(tktLeftParenthesis, 2142);
  TETblExprNodePtr text = StringExpression();
  if (!text) ArgumentError(2141, doTODATE);
  if (!AtKind(tktComma)) Error(2143, Token, ",");
  GetNextToken();
  if (!AtKind(tktQuotedString)) Error(2144);
  std::string format = Token.Text;
  GetNextToken();
  Expect(tktRightParenthesis, 2145);
  return Make<TETblExprNodeDateFunction>(doTODATE, std::move(text), std::move(format));
}

TETblExprNodePtr TETblExpression::DatePartFunction() {
  const bool extract = At(rwEXTRACT);  // EXTRACT (part FROM value); part (value)
  const int32_t start = GetCurrentTokenNo();
  if (extract) {
    GetNextToken();
    Expect(tktLeftParenthesis, 74);
  }
  const TFunctionWord* part = FindFunction(kDateParts, Token);
  // Without a known part word this is a mismatch, also after EXTRACT and its "(", so the cursor
  // returns to where the rule began.
  if (!part) {
    SetCurrentTokenNo(start);
    return nullptr;
  }
  GetNextToken();
  if (extract) {
    if (!At(rwFROM) && !AtKind(tktComma)) Error(75);
    GetNextToken();
  } else {
    // In the short form the part word is itself the function name, so a missing "(" after YEAR,
    // for instance, is an error.
    Expect(tktLeftParenthesis, 71);
  }
  TETblExprNodePtr value = ValueExpression();
  if (!value) ArgumentError(73, part->Operator);
  Expect(tktRightParenthesis, 72);
  return Make<TETblExprNodeDateFunction>(part->Operator, std::move(value), "");
}

// ---------------------------------------------------------------------------
// Sub-queries

bool TETblExpression::AtSubQuery() const { return AtKind(tktLeftParenthesis) && NextIs(rwSELECT); }

// A "(" where a condition starts opens a group of conditions, unless it
// holds a sub-query that is a value: "(select ...)" itself, and
// "((select ...))" when an operand goes on after its closing parenthesis,
// as in "((select count(*) from t)) > 0" but not "((select ...) > 0)".
// Other parenthesised values stay groups. The cursor does not move.
bool TETblExpression::AtSubQueryOperand() {
  if (AtSubQuery()) return true;
  const int32_t start = GetCurrentTokenNo();
  while (AtKind(tktLeftParenthesis)) GetNextToken();
  bool operand = false;
  if (At(rwSELECT)) {
    SetCurrentTokenNo(start);
    GetNextToken();
    // On to the token after the parenthesis that closes the first one.
    for (int depth = 1; depth > 0 && !AtKind(tktNone); GetNextToken()) {
      if (AtKind(tktLeftParenthesis)) ++depth;
      if (AtKind(tktRightParenthesis)) --depth;
    }
    operand = ContinuesOperand();
  }
  SetCurrentTokenNo(start);
  return operand;
}

// Whether the token goes on with the operand before it: an operator of a
// value expression, a comparison, [NOT] LIKE, BETWEEN or IN, IS [NOT] NULL.
// Moves the cursor.
bool TETblExpression::ContinuesOperand() {
  if (FindOperator(kComparisons, Token) != doUNDEFINED || FindOperator(kMultiplicatives, Token) != doUNDEFINED ||
      AtSymbol("+") || AtSymbol("-") || AtSymbol("||"))
    return true;
  if (At(rwNOT) || At(rwLIKE) || At(rwBETWEEN) || At(rwIN)) return true;
  // IS counts only with NULL, because IS TRUE, FALSE or UNKNOWN applies to a condition and so
  // speaks for a group. The caller puts the cursor back after this look ahead.
  if (!At(rwIS)) return false;
  GetNextToken();
  if (At(rwNOT)) GetNextToken();
  return At(rwNULL);
}

// Rebuilds the text between the parentheses from tokens, with the cursor on "(" at entry and after
// the matching ")" at exit. Spacing is normalised: one blank between tokens and none around a dot,
// so t . a comes out as t.a.
std::string TETblExpression::SubQueryText() {
  // The sub-query is parsed on its own only when it runs. Its parentheses
  // (those of the sub-queries inside it among them) count here as levels of
  // this statement, so that no chain of sub-queries nests beyond the bound.
  TNestingGuard nesting(*this);
  GetNextToken();  // "("
  std::string text;
  bool afterDot = true;  // no blank before the first token
  for (int depth = 1, deepest = 1;;) {
    if (AtKind(tktNone)) return text;  // cannot happen: the lexer balanced the parentheses
    // Counts a level only when a new greatest depth is reached, so parentheses side by side, as in
    // (a) + (b), add one level and not two.
    if (AtKind(tktLeftParenthesis) && ++depth > deepest) {
      deepest = depth;
      nesting.Deepen();
    }
    // The parenthesis that closes the sub-query ends the loop before it is appended; inner ones
    // fall through and are copied like other tokens.
    if (AtKind(tktRightParenthesis) && --depth == 0) break;
    std::string piece;
    switch (Token.TokenType) {
      case tktBracketedString:
        // Brackets, quotes and the colon are not part of Token.Text and must be put back for the
        // text to be read again the same way. A closing bracket or a quote inside is doubled: a]b
        // becomes [a]]b] and it's becomes 'it''s'.
        piece = "[";
        for (char c : Token.Text) piece += c == ']' ? std::string("]]") : std::string(1, c);
        piece += "]";
        break;
      case tktQuotedString:
        piece = "'";
        for (char c : Token.Text) piece += c == '\'' ? std::string("''") : std::string(1, c);
        piece += "'";
        break;
      case tktParam:
        piece = ":" + Token.Text;
        break;
      default:
        piece = Token.Text;
        break;
    }
    if (!afterDot && !AtKind(tktDot)) text += " ";
    text += piece;
    afterDot = AtKind(tktDot);
    GetNextToken();
  }
  GetNextToken();  // the closing ")"
  return text;
}
