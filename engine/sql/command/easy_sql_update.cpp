// TEasySQLUpdate: parsing an UPDATE and building its internal SELECT.
#include "engine/sql/command/easy_sql_update.h"

// Parses an UPDATE into names and values, then turns the rest of the command into a SELECT that
// finds the rows. Parse must finish with the assignments before RewriteAsSelect replaces the
// lexer's tokens, because they are read from the old ones. The internal SELECT is then parsed from
// the new tokens through the same lexer.
TEasySQLUpdate::TEasySQLUpdate(TEasyLexer* lex) : TEasySQLCommand(lex) { Parse(); }

void TEasySQLUpdate::Parse() {
  GetNextToken(2082);
  if (Token.Is(rwMEMORY)) {
    IntoMemory = true;
    GetNextToken(2087);
  }
  if (!IsName(Token, true)) Error(IntoMemory ? 2151 : 2083);
  const TToken tableToken = Token;
  TableName = Token.Text;
  GetNextToken(2087);
  if (Token.Is(rwPASSWORD)) {
    GetNextToken(2087);
    if (Token.TokenType != tktQuotedString) Error(2084);
    Password = Token.Text;
    GetNextToken(2087);
  }
  if (!Token.Is(rwSET)) Error(2085);
  for (;;) {
    // Steps over SET on the first pass and over the comma on later ones. One name and one value
    // are added per pass, so the two lists stay parallel.
    GetNextToken(2087);
    if (!IsName(Token, true)) Error(2156);
    FieldNames.push_back(Token.Text);
    GetNextToken(2087);
    if (!Token.IsSymbol("=")) Error(2086);
    GetNextToken(2087);
    auto value = std::make_unique<TETblExpression>(FLex);
    value->ParseValueExpr();
    if (value->IsEmpty()) Error(1090);
    FieldValues.push_back(std::move(value));
    // The list ends at WHERE or when the tokens run out; anything else must be a comma.
    if (!GetCurrentToken() || Token.Is(rwWHERE)) break;
    if (Token.TokenType != tktComma) Error(2088, Token, ",");
  }
  RewriteAsSelect(tableToken, GetCurrentTokenNo());
  InternalSelecter = std::make_unique<TEasySQLSelect>(FLex);
  GetCurrentToken();
}

void TEasySQLUpdate::RewriteAsSelect(const TToken& tableToken, int32_t whereTokenNo) {
  TSQLCommand& command = FLex->CurrentCommand();
  // Made-up tokens take the position of the table name, so that they carry a place from the user's
  // own text.
  auto make = [&tableToken](TTokenType kind, TReservedWord word, std::string text) {
    TToken token;
    token.TokenType = kind;
    token.ReservedWord = word;
    token.Text = std::move(text);
    token.LineNum = tableToken.LineNum;
    token.ColumnNum = tableToken.ColumnNum;
    return token;
  };
  std::vector<TToken> tokens;
  tokens.push_back(make(tktReservedWord, rwSELECT, "select"));
  for (size_t i = 0; i < FieldNames.size(); ++i) {
    if (i > 0) tokens.push_back(make(tktComma, rwNone, ","));
    // Bracketed, so that any column name reads as a column.
    tokens.push_back(make(tktBracketedString, rwNone, FieldNames[i]));
  }
  tokens.push_back(make(tktReservedWord, rwFROM, "from"));
  if (IntoMemory) tokens.push_back(make(tktReservedWord, rwMEMORY, "memory"));
  tokens.push_back(tableToken);
  // For update t set a = 1, b = 2 where c = 3 the result is select [a], [b] from t where c = 3.
  // The tail is copied before command.Tokens is replaced, since the iterators point into the old
  // list.
  tokens.insert(tokens.end(), command.Tokens.begin() + whereTokenNo, command.Tokens.end());
  command.Tokens = std::move(tokens);
  // The SELECT parser starts at the cursor, which must be on the new first token.
  SetCurrentTokenNo(0);
}
