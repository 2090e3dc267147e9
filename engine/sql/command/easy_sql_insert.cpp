// TEasySQLInsert: parsing an INSERT.
#include "engine/sql/command/easy_sql_insert.h"

// Parses INSERT into a table name, optional column names and either an internal SELECT or a list
// of value expressions. Parse reads the head itself and leaves the lists to ParseColumns and
// ParseValues. The nested SELECT and expression parsers work on the same lexer, so Token is
// reloaded with GetCurrentToken after them.
TEasySQLInsert::TEasySQLInsert(TEasyLexer* lex) : TEasySQLCommand(lex) { Parse(); }

void TEasySQLInsert::Parse() {
  GetNextToken(2070);
  if (!Token.Is(rwINTO)) Error(2071);
  GetNextToken(2073);
  if (Token.Is(rwMEMORY)) {
    IntoMemory = true;
    GetNextToken(2073);
  }
  if (!IsName(Token, true)) Error(IntoMemory ? 2150 : 2072);
  TableName = Token.Text;
  GetNextToken(2076);
  if (Token.Is(rwPASSWORD)) {
    GetNextToken(2076);
    if (Token.TokenType != tktQuotedString) Error(2080);
    Password = Token.Text;
    GetNextToken(2076);
  }
  // ParseColumns steps past its ")", so Token is on SELECT or VALUES either way; without a list
  // FieldNames stays empty.
  if (Token.TokenType == tktLeftParenthesis) ParseColumns();
  if (Token.Is(rwSELECT)) {
    InternalSelecter = std::make_unique<TEasySQLSelect>(FLex);
    GetCurrentToken();
    return;
  }
  if (Token.TokenType == tktNone) Error(2076);
  if (!Token.Is(rwVALUES)) Error(2068);
  GetNextToken(2079);
  if (Token.TokenType != tktLeftParenthesis) Error(2077);
  ParseValues();
}

void TEasySQLInsert::ParseColumns() {
  for (;;) {
    GetNextToken(2075);
    if (!IsName(Token, true)) Error(2156);
    FieldNames.push_back(Token.Text);
    GetNextToken(2075);
    if (Token.TokenType == tktRightParenthesis) break;
    if (Token.TokenType != tktComma) Error(2074);
  }
  GetNextToken(2076);
}

void TEasySQLInsert::ParseValues() {
  for (;;) {
    GetNextToken(2079);
    auto value = std::make_unique<TETblExpression>(FLex);
    value->ParseValueExpr();
    if (value->IsEmpty()) Error(1090);
    FieldValues.push_back(std::move(value));
    // The expression has advanced the lexer, so Token is stale until reloaded; a false result
    // means the command ended before ")".
    if (!GetCurrentToken()) Error(2079);
    if (Token.TokenType == tktRightParenthesis) break;
    if (Token.TokenType != tktComma) Error(2074);
  }
  GetNextToken();
}
