// TEasyParser: token movement and error raising shared by every parser.
#include "engine/sql/lexer/easy_parser.h"

#include "engine/errors/etbl_exception.h"

TEasyParser::TEasyParser(TEasyLexer* lex) : FLex(lex) {
  if (FLex) FLex->GetCurrentToken(Token);
}

bool TEasyParser::GetCurrentToken() { return FLex && FLex->GetCurrentToken(Token); }

bool TEasyParser::GetNextToken() { return FLex->GetNextToken(Token); }

void TEasyParser::GetNextToken(int32_t nativeErrorCode) {
  TToken previous = Token;
  if (!FLex->GetNextToken(Token)) Error(nativeErrorCode, previous);
}

void TEasyParser::Error(int32_t nativeErrorCode, const TToken& token, const std::string& extra) {
  const int64_t line = token.LineNum, column = token.ColumnNum;
  // The argument list follows the shape of the message the code selects.
  switch (ETblException::ErrorCodeOf(nativeErrorCode)) {
    case 71:  // "Blank SQL command"
      throw ETblException(nativeErrorCode, "");
    case 73:  // "Unexpected end of SQL command found at line %d"
      throw ETblException(nativeErrorCode, "", {line});
    case 80:   // "Token '%s' expected, but '%s' found ..."
    case 178:  // "String argument expected for function '%s', but '%s' found ..."
      throw ETblException(nativeErrorCode, "", {extra, token.Text, line, column});
    case 180:  // "Argument expected for function '%s' at line %d, column %d"
      throw ETblException(nativeErrorCode, "", {extra, line, column});
    case 183:  // "Cannot convert an expression to specified type: '%s'"
      throw ETblException(nativeErrorCode, "", {extra});
    default:
      throw ETblException(nativeErrorCode, "", {token.Text, line, column});
  }
}

bool TEasyParser::IsWord(const TToken& token) {
  static const char* const kSymbols[] = {"=", "==", "<>", "!=", "<", ">", "<=", ">=", "<<", ">>", "|", "||",
                                         "!", "~", "-", "+", "*", "/", "&", "&&", "%", "^"};
  if (token.TokenType != tktString) return false;
  for (const char* symbol : kSymbols)
    if (token.Text == symbol) return false;
  return true;
}

bool TEasyParser::IsName(const TToken& token, bool withReserved) {
  return IsWord(token) || token.TokenType == tktQuotedString || token.TokenType == tktBracketedString ||
         (withReserved && token.TokenType == tktReservedWord);
}

TEasyParser::TNestingGuard::TNestingGuard(TEasyParser& parser) : FParser(parser) { Deepen(); }

void TEasyParser::TNestingGuard::Deepen() {
  int32_t& depth = FParser.FLex->NestingDepth();
  if (depth >= kMaxSqlNestingDepth) {
    const TToken& at = FParser.Token;
    throw ETblException(1095, "", {int64_t{kMaxSqlNestingDepth}, int64_t{at.LineNum}, int64_t{at.ColumnNum}});
  }
  ++depth;
  ++FLevels;
}
