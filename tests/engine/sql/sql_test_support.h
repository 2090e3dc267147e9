// Helpers of the SQL front-end tests: compact renderings of tokens and parse
// results, and the outcome of a parse that is expected to fail.
#pragma once

#include <functional>
#include <string>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/lexer/easy_lexer.h"

// "R:select S:* | I:1": kind letter and text of every token, commands
// separated by " | ". Kinds: S word or symbol, Q quoted, B bracketed, I
// integer, F float, R reserved word, P parameter; ( ) , . for themselves.
inline std::string RenderTokens(const TEasyLexer& lexer) {
  static const char* const kLetters[] = {"-", "S", "Q", "B", "I", "F", "R", "P", "(", ")", ",", "."};
  std::string out;
  for (const TSQLCommand& command : lexer.Commands()) {
    if (!out.empty()) out += " |";
    for (const TToken& token : command.Tokens) {
      if (!out.empty()) out += " ";
      out += std::string(kLetters[token.TokenType]) + ":" + token.Text;
    }
  }
  return out;
}

// The native code of the ETblException that action raises; 0 when it raises
// nothing. message receives the exception's text.
inline int32_t NativeErrorOf(const std::function<void()>& action, std::string* message = nullptr) {
  try {
    action();
  } catch (const ETblException& e) {
    if (message) *message = e.Message();
    return e.NativeError();
  }
  return 0;
}
