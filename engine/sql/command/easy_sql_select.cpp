// TEasySQLSelect: parsing the clauses of a SELECT in their fixed order.
#include "engine/sql/command/easy_sql_select.h"

#include <charconv>

namespace {

// The value of an integer token; false when it does not fit 32 bits.
bool ReadInt32(const TToken& token, int32_t& value) {
  // The span has no closing zero, so both ends are passed to from_chars, which stops at the first
  // character that is not part of the number.
  const char* last = token.Text.data() + token.Text.size();
  auto [end, error] = std::from_chars(token.Text.data(), last, value);
  // Three tests must hold: the lexer called it an integer, the value fits, and the whole text was
  // used. 3000000000 gives a range error and so false, not a wrapped number.
  return token.TokenType == tktInt && error == std::errc() && end == last;
}

}  // namespace

// The base constructor stores the lexer and the member defaults are set before the body runs, so
// Parse starts from a clean state. A virtual call made here reaches this class's Parse.
TEasySQLSelect::TEasySQLSelect(TEasyLexer* lex) : TEasySQLCursorCommand(lex) { Parse(); }

// Clauses are tested in one fixed order, and a clause that is absent is simply stepped past. A
// word out of place is not reported here: the cursor stays on it for the caller to judge.
void TEasySQLSelect::Parse() {
  if (Token.TokenType == tktNone) Error(1004);
  if (!Token.Is(rwSELECT)) Error(1005);
  GetNextToken();
  if (Token.Is(rwALL)) {
    GetNextToken();
  } else if (Token.Is(rwDISTINCT)) {
    Distinct = true;
    GetNextToken();
  }
  if (Token.Is(rwTOP)) ParseTop();
  ParseSelectList();
  if (Token.Is(rwINTO)) ParseInto();
  ParseFrom();
  if (Token.Is(rwWHERE)) {
    GetNextToken();
    SearchCondition = ParseCondition();
  }
  if (Token.Is(rwGROUP)) ParseGroupBy();
  if (Token.Is(rwHAVING)) {
    GetNextToken();
    HavingCondition = ParseCondition();
  }
  if (Token.Is(rwORDER)) ParseOrderBy();
  // Pseudonyms are replaced after the last clause, when the select list and the conditions are
  // complete. With SELECT * the list is empty, so there is nothing to replace.
  if (!AllFields) {
    if (SearchCondition) SearchCondition->ReplacePseudonyms(SelectList);
    if (HavingCondition) HavingCondition->ReplacePseudonyms(SelectList);
    for (auto& reference : FromTables) ReplacePseudonyms(*reference);
  }
}

// TOP 10, 5 sets TopRowCount to 10 and FirstRowNo to 5. Without the comma FirstRowNo keeps its -1,
// which marks it as absent.
void TEasySQLSelect::ParseTop() {
  GetNextToken(1008);
  if (!ReadInt32(Token, TopRowCount)) Error(1091);
  GetNextToken();
  if (Token.TokenType != tktComma) return;
  GetNextToken(1008);
  if (!ReadInt32(Token, FirstRowNo)) Error(1092);
  GetNextToken();
}

// Looks ahead for name, dot and star, because a name and a dot alone could also start an
// expression such as t.Price. The cursor is put back whether or not the star was found, so the
// caller sees the name again.
bool TEasySQLSelect::AtTableStar() {
  if (!IsName(Token, true)) return false;
  const int32_t start = GetCurrentTokenNo();
  bool found = GetNextToken() && Token.TokenType == tktDot && GetNextToken() && Token.IsSymbol("*");
  SetCurrentTokenNo(start);
  return found;
}

void TEasySQLSelect::ParseSelectList() {
  if (Token.IsSymbol("*")) {
    AllFields = true;
    GetNextToken();
    return;
  }
  for (;;) {
    TETblSelectListItem item;
    if (AtTableStar()) {
      item.TableName = Token.Text;
      item.AllFields = true;
      // The cursor is back on the table name, so three steps pass the name, the dot and the star.
      GetNextToken();
      GetNextToken();
      GetNextToken();
    } else {
      auto expression = std::make_shared<TETblExpression>(FLex);
      expression->ParseValueExpr();
      if (expression->IsEmpty()) Error(1090);
      // The expression read its tokens through the shared lexer, so this object's Token is out of
      // date until it is reloaded. The tests for AS and the comma below depend on it.
      GetCurrentToken();
      // A bare column is stored as names and its expression is dropped; anything else keeps the
      // expression. So t.Price fills TableName and FieldName, while Price * 2 sets IsExpression
      // and ValueExpr.
      if (expression->IsField()) {
        expression->GetFieldInfo(item.TableName, item.FieldName);
      } else {
        item.IsExpression = true;
        item.ValueExpr = std::move(expression);
      }
      if (Token.Is(rwAS)) {
        GetNextToken(1008);
        if (!IsName(Token, false)) Error(1010);
        item.Pseudonym = Token.Text;
        GetNextToken();
      } else if (IsName(Token, false)) {
        item.Pseudonym = Token.Text;
        GetNextToken();
      }
    }
    SelectList.push_back(std::move(item));
    if (Token.TokenType != tktComma) return;
    GetNextToken();
  }
}

void TEasySQLSelect::ParseInto() {
  GetNextToken(1008);
  if (Token.Is(rwMEMORY)) {
    IntoMemory = true;
    GetNextToken(1008);
  }
  if (!IsName(Token, true)) Error(1012);
  // The first name is taken as the table until a dot shows that it was the database. INTO db.t
  // therefore moves db to IntoDatabase and puts t in IntoTable.
  IntoTable = Token.Text;
  GetNextToken();
  if (Token.TokenType == tktDot) {
    GetNextToken();
    if (!IsName(Token, true)) Error(1012);
    IntoDatabase = IntoTable;
    IntoTable = Token.Text;
    GetNextToken();
  }
}

void TEasySQLSelect::ParseFrom() {
  if (!Token.Is(rwFROM)) Error(1014);
  GetNextToken();
  for (bool first = true;; first = false) {
    // Tested before JoinedTable so that a missing table gets its own error: 1015 right after FROM,
    // 1016 after a comma. A null result further down means the reference started but had no usable
    // name, as when MEMORY stands alone.
    const bool startsReference =
        Token.TokenType == tktLeftParenthesis || Token.Is(rwMEMORY) || IsName(Token, true);
    if (!startsReference) Error(first ? 1015 : 1016);
    std::unique_ptr<TETblTableReference> reference = JoinedTable();
    if (!reference) Error(first ? 1019 : 1020);
    FromTables.push_back(std::move(reference));
    if (Token.TokenType != tktComma) return;
    GetNextToken();
  }
}

// Reads one table and then folds each join that follows into the same reference. For a JOIN b JOIN
// c the reference is first a, then a with b, then that pair with c, so joins group to the left.
// Returns null when there is no first table.
std::unique_ptr<TETblTableReference> TEasySQLSelect::JoinedTable() {
  std::unique_ptr<TETblTableReference> reference = TablePrimary();
  if (!reference) return nullptr;
  TNestingGuard nesting(*this);
  // Each join word must be followed by another reserved word.
  auto nextWord = [this](int32_t nativeErrorCode) {
    GetNextToken();
    if (Token.TokenType != tktReservedWord) Error(nativeErrorCode);
  };
  for (;;) {
    // NATURAL comes before the join type, and INNER or a plain JOIN keep the default ejtInner.
    // Once NATURAL is read a join must follow, so a missing JOIN becomes error 1024 and does not
    // end the list.
    const bool natural = Token.Is(rwNATURAL);
    if (natural) nextWord(1025);
    TETblJoinType joinType = ejtInner;
    if (Token.Is(rwCROSS)) {
      joinType = ejtCross;
      nextWord(1031);
    } else if (Token.Is(rwINNER)) {
      nextWord(1026);
    } else if (Token.Is(rwLEFT) || Token.Is(rwRIGHT) || Token.Is(rwFULL)) {
      joinType = Token.Is(rwLEFT) ? ejtLeftOuter : Token.Is(rwRIGHT) ? ejtRightOuter : ejtFullOuter;
      // The error number is worked out before nextWord moves on, while Token still holds the
      // direction: 1027 for LEFT, 1028 for RIGHT, 1029 for FULL. OUTER is optional and leaves
      // joinType unchanged.
      nextWord(Token.Is(rwLEFT) ? 1027 : Token.Is(rwRIGHT) ? 1028 : 1029);
      if (Token.Is(rwOUTER)) nextWord(1030);
    } else if (!natural && !Token.Is(rwJOIN)) {
      return reference;
    }
    if (!Token.Is(rwJOIN)) Error(1024, Token, "JOIN");
    // Joins are read in a loop, yet each one makes the tree a level deeper, and ReplacePseudonyms
    // later recurses through those levels. The guard is told for that reason.
    nesting.Deepen();
    GetNextToken();
    std::unique_ptr<TETblTableReference> right = TablePrimary();
    if (!right) Error(1032);
    std::vector<std::string> usingFields;
    std::unique_ptr<TETblExpression> onCondition;
    // CROSS JOIN takes no condition, so an ON or USING after it is left unread. For the other
    // types at most one of the two is read.
    if (joinType != ejtCross && Token.Is(rwON)) {
      GetNextToken();
      onCondition = ParseCondition();
    } else if (joinType != ejtCross && Token.Is(rwUSING)) {
      usingFields = UsingList();
    }
    reference->MakeJoin(std::move(right), joinType, natural, std::move(usingFields), std::move(onCondition));
  }
}

// Returns null when a name is missing, so that the caller can choose the error for its own place
// in the grammar. Other mistakes are reported here.
std::unique_ptr<TETblTableReference> TEasySQLSelect::TablePrimary() {
  if (Token.TokenType == tktLeftParenthesis) {
    TNestingGuard nesting(*this);
    GetNextToken();
    // Parentheses override the grouping to the left: in a JOIN (b JOIN c) the inner join is built
    // first and becomes the right operand.
    std::unique_ptr<TETblTableReference> inner = JoinedTable();
    if (!inner || Token.TokenType != tktRightParenthesis) Error(1022);
    GetNextToken();
    return inner;
  }
  auto reference = std::make_unique<TETblTableReference>();
  if (Token.Is(rwMEMORY)) {
    reference->InMemory = true;
    GetNextToken();
  }
  if (!IsName(Token, true)) return nullptr;
  reference->TableName = Token.Text;
  GetNextToken();
  if (Token.TokenType == tktDot) {
    GetNextToken();
    if (!IsName(Token, true)) return nullptr;
    reference->DatabaseName = reference->TableName;
    reference->TableName = Token.Text;
    GetNextToken();
  }
  if (Token.Is(rwAS)) {
    GetNextToken(1008);
    if (!IsName(Token, false)) Error(1018);
    reference->Pseudonym = Token.Text;
    GetNextToken();
  } else if (IsWord(Token) || Token.TokenType == tktBracketedString) {
    reference->Pseudonym = Token.Text;
    GetNextToken();
  }
  if (Token.Is(rwPASSWORD)) {
    GetNextToken(1008);
    if (Token.TokenType != tktQuotedString) Error(1058);
    reference->Password = Token.Text;
    GetNextToken();
  }
  return reference;
}

std::vector<std::string> TEasySQLSelect::UsingList() {
  GetNextToken();
  if (Token.TokenType != tktLeftParenthesis) Error(1033, Token, "(");
  GetNextToken();
  std::vector<std::string> names;
  for (;;) {
    // The list must not be empty: USING () gives 1035, and a comma with no name after it gives
    // 1036.
    if (!IsName(Token, false)) Error(names.empty() ? 1035 : 1036);
    names.push_back(Token.Text);
    GetNextToken();
    if (Token.TokenType == tktRightParenthesis) break;
    if (Token.TokenType != tktComma) Error(1034);
    GetNextToken();
  }
  GetNextToken();
  return names;
}

void TEasySQLSelect::ParseGroupBy() {
  GetNextToken();
  if (!Token.Is(rwBY)) Error(1063, Token, "BY");
  GetNextToken();
  for (;;) {
    // Kept so that error 1066 points at the start of the entry. GROUP BY takes plain columns, so
    // an entry such as a + b is refused once it has been parsed.
    const TToken start = Token;
    TETblExpression expression(FLex);
    expression.ParseValueExpr();
    if (!expression.IsField()) Error(1066, start);
    GetCurrentToken();
    TETblSelectListItem item;
    expression.GetFieldInfo(item.TableName, item.FieldName);
    GroupByFields.Append(std::move(item));
    if (Token.TokenType != tktComma) return;
    GetNextToken();
    if (!IsName(Token, true)) Error(1046);
  }
}

void TEasySQLSelect::ParseOrderBy() {
  GetNextToken();
  if (!Token.Is(rwBY)) Error(1045, Token, "BY");
  GetNextToken();
  if (!IsName(Token, true)) Error(1049);
  for (;;) {
    TETblSortSpecification sortItem;
    // As with INTO, the first name counts as the column until a dot follows. t.Price DESC ends
    // with TableName t, ColumnName Price and Descending true; without ASC or DESC the order is
    // ascending.
    sortItem.ColumnName = Token.Text;
    GetNextToken();
    if (Token.TokenType == tktDot) {
      GetNextToken();
      if (!IsName(Token, true)) Error(1050);
      sortItem.TableName = sortItem.ColumnName;
      sortItem.ColumnName = Token.Text;
      GetNextToken();
    }
    if (Token.Is(rwASC) || Token.Is(rwDESC)) {
      sortItem.Descending = Token.Is(rwDESC);
      GetNextToken();
    }
    OrderBySpecs.push_back(std::move(sortItem));
    if (Token.TokenType != tktComma) return;
    GetNextToken();
    if (!IsName(Token, true)) Error(1046);
  }
}

std::unique_ptr<TETblExpression> TEasySQLSelect::ParseCondition() {
  auto condition = std::make_unique<TETblExpression>(FLex);
  condition->ParseSearchExpression();
  // Callers test Token for the next clause as soon as this returns, so it must be reloaded after
  // the expression has moved the lexer.
  GetCurrentToken();
  return condition;
}

// Walks the whole join tree, since an ON condition may sit at any join level. A stored table has
// neither a condition nor children, which ends the recursion.
void TEasySQLSelect::ReplacePseudonyms(TETblTableReference& reference) {
  if (reference.SearchCondition) reference.SearchCondition->ReplacePseudonyms(SelectList);
  if (reference.LeftTable) ReplacePseudonyms(*reference.LeftTable);
  if (reference.RightTable) ReplacePseudonyms(*reference.RightTable);
}
