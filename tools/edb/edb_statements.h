// TSqlStatementReader: cuts SQL text, given piece by piece (a line at a
// time in the shell, a whole script at once otherwise), into statements at
// the semicolons that end them. A semicolon inside a quoted literal, a
// bracketed name or a comment ends nothing, as the engine's lexer reads it;
// a statement that holds only blanks and comments is dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TSqlStatementReader {
public:
  // Reads more text; returns the statements it completed, without their
  // semicolons.
  std::vector<std::string> Add(std::string_view text);
  // Whether a statement has begun that no semicolon ended yet.
  bool Pending() const { return FHasContent; }
  // The unfinished statement (a script's last one may go without its
  // semicolon), empty when there is none; the reader starts afresh.
  std::string Finish();

private:
  enum TState { sNormal, sQuoted, sLineComment, sBlockComment };

  std::string FText;  // the statement read so far
  TState FState = sNormal;
  char FCloser = 0;         // the character that ends the literal being read
  bool FHasContent = false;  // something besides blanks and comments
};
