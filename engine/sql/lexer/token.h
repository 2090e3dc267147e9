// The tokens the SQL lexer cuts a script into, and one command as the array
// of its tokens with the parser's cursor.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/sql/lexer/reserved_words.h"

enum TTokenType : uint8_t {
  tktNone,             // no token: the command is exhausted
  tktString,           // a word, operator word or symbol
  tktQuotedString,     // between single or double quotes, quotes removed
  tktBracketedString,  // between square brackets, brackets removed
  tktInt,
  tktFloat,
  tktReservedWord,
  tktParam,  // ":name" that no parameter value replaced
  tktLeftParenthesis,
  tktRightParenthesis,
  tktComma,
  tktDot,
};

// A set of token kinds: bit n stands for kind n.
using TTokenTypes = uint16_t;
constexpr TTokenTypes TokenTypes(std::initializer_list<TTokenType> kinds) {
  TTokenTypes set = 0;
  for (TTokenType kind : kinds) set = static_cast<TTokenTypes>(set | (1u << kind));
  return set;
}
constexpr bool InTokenTypes(TTokenTypes set, TTokenType kind) { return (set >> kind) & 1u; }

// The enumerator name of a kind ("tktReservedWord"), for diagnostics.
const char* TokenTypeName(TTokenType kind);

struct TToken {
  TTokenType TokenType = tktNone;
  TReservedWord ReservedWord = rwNone;
  std::string Text;
  std::u16string UnicodeText;  // only for a wide-string parameter value
  int32_t LineNum = 0;
  int32_t ColumnNum = 0;

  bool Is(TReservedWord word) const { return TokenType == tktReservedWord && ReservedWord == word; }
  bool IsSymbol(const char* text) const { return TokenType == tktString && Text == text; }
};

struct TSQLCommand {
  std::vector<TToken> Tokens;
  int32_t CurrentTokenNo = 0;

  int32_t NumTokens() const { return static_cast<int32_t>(Tokens.size()); }
};
