// TEasyLexer: cuts an SQL script into commands (at semicolons) and each
// command into tokens, putting parameter values in place of their names, and
// serves the tokens to the parsers through a cursor per command.
#pragma once

#include <string>
#include <vector>

#include "engine/sql/lexer/token.h"
#include "platform/db/params.h"

class TEasyLexer {
public:
  // Tokenizes the whole script at once; raises ETblException (native 1, 2,
  // 3 or 44) for unbalanced parentheses, an unterminated literal, a bad
  // number or a control character outside a quoted literal. params may be
  // null.
  TEasyLexer(std::string sqlScript, const TParams* params);

  int32_t NumCommands() const { return static_cast<int32_t>(FCommands.size()); }
  const std::vector<TSQLCommand>& Commands() const { return FCommands; }
  int32_t CurrentCommandNo() const { return FCurrentCommandNo; }
  // The command the cursor operations work on; its tokens may be rewritten.
  TSQLCommand& CurrentCommand() { return FCommands.at(static_cast<size_t>(FCurrentCommandNo)); }

  // Moves to the next command; false when there is none.
  bool GetNextCommand();

  // Cursor operations on the current command. Past the end they give a
  // tktNone token placed at the last token of the command and return false.
  bool GetCurrentToken(TToken& token) const;
  bool LookNextToken(TToken& token) const;
  bool GetNextToken(TToken& token);
  int32_t GetCurrentTokenNo() const;
  bool SetCurrentTokenNo(int32_t tokenNo, TToken& token);
  // Advances until a token of one of the kinds; false at the end.
  bool GetNextSpecifiedToken(TToken& token, TTokenTypes tokenTypes);

  // How many levels of nesting the parsers reading the current command have
  // open. Every parser of a statement (the command's and those of its
  // conditions and expressions) counts here, so that one bound holds for the
  // whole statement.
  int32_t& NestingDepth() { return FNestingDepth; }

  // Diagnostic dump: every command and its tokens, one per line; with
  // details the reserved word, kind, line and column of each token.
  std::string Test(bool showDetails) const;

private:
  bool TokenAt(int32_t tokenNo, TToken& token) const;

  std::string FSQL;
  const TParams* FParams;
  std::vector<TSQLCommand> FCommands;
  int32_t FCurrentCommandNo = -1;
  int32_t FNestingDepth = 0;
};
