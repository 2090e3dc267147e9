// TEasyParser: the base of the hand-written recursive-descent parsers (the
// command parsers and the expression grammar). It reads the current command
// of a shared lexer through the lexer's cursor and raises the parse errors.
#pragma once

#include <string>

#include "engine/sql/lexer/easy_lexer.h"

// How deeply the constructs of one statement may nest: every parenthesis,
// function argument list, sub-condition, sub-query, joined or combined query
// and every link of a chain of OR or multiplicative operators takes one level
// or two. Deeper text is refused with native error 1095 rather than
// exhausting the stack.
constexpr int kMaxSqlNestingDepth = 256;

class TEasyParser {
public:
  explicit TEasyParser(TEasyLexer* lex);
  virtual ~TEasyParser() = default;
  TEasyParser(const TEasyParser&) = delete;
  TEasyParser& operator=(const TEasyParser&) = delete;

  virtual void Parse() = 0;

  // Raises nativeErrorCode for token with the arguments its message takes:
  // the token's text, line and column, preceded by extra (what was expected,
  // or the function's name) where the message names it.
  [[noreturn]] static void Error(int32_t nativeErrorCode, const TToken& token, const std::string& extra = "");

  // A word: a tktString token that is not an operator symbol ("+", "<>").
  static bool IsWord(const TToken& token);
  // A word, a quoted or bracketed literal, or (withReserved) a reserved word.
  static bool IsName(const TToken& token, bool withReserved);

protected:
  // The lexer's cursor operations on Token.
  bool GetCurrentToken();
  bool GetNextToken();
  // Moves to the next token; raises nativeErrorCode at the current token
  // when there is none.
  void GetNextToken(int32_t nativeErrorCode);
  int32_t GetCurrentTokenNo() const { return FLex->GetCurrentTokenNo(); }
  void SetCurrentTokenNo(int32_t tokenNo) { FLex->SetCurrentTokenNo(tokenNo, Token); }

  [[noreturn]] void Error(int32_t nativeErrorCode) const { Error(nativeErrorCode, Token); }

  // Counts one level of nesting of the statement for as long as it lives;
  // Deepen adds one more (a chain that grows a left-deep tree).
  class TNestingGuard {
  public:
    explicit TNestingGuard(TEasyParser& parser);
    ~TNestingGuard() { FParser.FLex->NestingDepth() -= FLevels; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;
    void Deepen();

  private:
    TEasyParser& FParser;
    int FLevels = 0;
  };

  TEasyLexer* FLex;
  TToken Token;
};
