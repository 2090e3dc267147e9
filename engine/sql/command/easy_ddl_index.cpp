// CREATE INDEX and DROP INDEX: parsing.
#include "engine/sql/command/easy_ddl_index.h"

// Parses CREATE INDEX and DROP INDEX into the public fields of their command objects. The
// constructors run Parse at once, so a finished object holds a whole command. GetNextToken with a
// code reports that code when the command ends too early; without one, the end shows as tktNone.
TEasyDDLCreateIndex::TEasyDDLCreateIndex(TEasyLexer* lex) : TEasySQLCommand(lex) { Parse(); }

void TEasyDDLCreateIndex::Parse() {
  GetNextToken(2051);
  if (Token.Is(rwUNIQUE)) {
    Unique = true;
    GetNextToken(2058);
  }
  if (!Token.Is(rwINDEX)) Error(2052);
  GetNextToken(2058);
  if (!IsName(Token, true)) Error(2053);
  IndexName = Token.Text;
  GetNextToken(2058);
  if (!Token.Is(rwON)) Error(2054);
  GetNextToken(2058);
  if (Token.Is(rwMEMORY)) {
    IntoMemory = true;
    GetNextToken(2058);
  }
  if (!IsName(Token, true)) Error(IntoMemory ? 2160 : 2055);
  TableName = Token.Text;
  GetNextToken(2058);
  if (Token.TokenType != tktLeftParenthesis) Error(2056);
  ParseColumns();
  // ParseColumns starts on "(" and stops one token past ")", so anything still here is trailing
  // text.
  if (Token.TokenType != tktNone) Error(2050);
}

void TEasyDDLCreateIndex::ParseColumns() {
  for (;;) {
    GetNextToken(2058);
    // The password is an element of the column list: (Name, PASSWORD 'x') gives one index field
    // and a password.
    if (Token.Is(rwPASSWORD)) {
      GetNextToken(2058);
      if (Token.TokenType != tktQuotedString) Error(2059);
      Password = Token.Text;
      GetNextToken(2058);
    } else {
      if (!IsName(Token, true)) Error(2057);
      TEasyIndexField field;
      field.FieldName = Token.Text;
      GetNextToken(2058);
      // Modifiers up to "," or ")"; the last direction and case given win.
      while (Token.TokenType != tktComma && Token.TokenType != tktRightParenthesis) {
        // A nested parenthesis, as in Name(10), is refused because its ")" would be taken for the
        // end of the column list.
        if (Token.TokenType == tktLeftParenthesis) Error(2057);
        if (Token.Is(rwASC) || Token.Is(rwDESC)) field.desc = Token.Is(rwDESC);
        if (Token.Is(rwCASE) || Token.Is(rwNOCASE)) field.nocase = Token.Is(rwNOCASE);
        GetNextToken(2058);
      }
      TETIndexFields.push_back(std::move(field));
    }
    if (Token.TokenType == tktRightParenthesis) break;
    // Matters after a password; a column's modifier loop already stops only at "," or ")".
    if (Token.TokenType != tktComma) Error(2057);
  }
  GetNextToken();
}

TEasyDDLDropIndex::TEasyDDLDropIndex(TEasyLexer* lex) : TEasySQLCommand(lex) { Parse(); }

void TEasyDDLDropIndex::Parse() {
  GetNextToken();  // INDEX, checked by the script processor
  GetNextToken(2060);
  if (Token.Is(rwMEMORY)) {
    IntoMemory = true;
    GetNextToken(2161);
  }
  if (!IsName(Token, true)) Error(2003);
  TableName = Token.Text;
  GetNextToken(2063);
  // The index is named through its table: Orders.ByDate gives TableName Orders and IndexName
  // ByDate.
  if (Token.TokenType != tktDot) Error(2064, Token, ".");
  GetNextToken(2065);
  if (!IsName(Token, true)) Error(2053);
  IndexName = Token.Text;
  // No error code, since the command may end here; PASSWORD is optional.
  GetNextToken();
  if (Token.Is(rwPASSWORD)) {
    GetNextToken(2066);
    if (Token.TokenType != tktQuotedString) Error(2066);
    Password = Token.Text;
    GetNextToken();
  }
  if (Token.TokenType != tktNone) Error(2061);
}
