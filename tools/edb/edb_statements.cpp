// Cutting SQL text into statements.
#include "tools/edb/edb_statements.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> TSqlStatementReader::Add(std::string_view text) {
  std::vector<std::string> statements;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (FState) {
      case sQuoted:
        // A doubled closer stands for itself and is read on as two characters.
        if (c == FCloser) FState = sNormal;
        break;
      case sLineComment:
        if (c == '\n') FState = sNormal;
        break;
      case sBlockComment:
        if (c == '*' && next == '/') {
          FText += c;
          ++i;
          FState = sNormal;
          FText += '/';
          continue;
        }
        break;
      case sNormal:
        if (c == ';') {
          // Stray semicolons as in ";;" yield nothing, and comments before them are dropped with
          // them.
          if (FHasContent) statements.push_back(std::move(FText));
          FText.clear();
          FHasContent = false;
          continue;
        }
        if (c == '-' && next == '-') {
          FState = sLineComment;
        } else if (c == '/' && next == '*') {
          FText += c;
          ++i;
          FState = sBlockComment;
          FText += '*';
          continue;
        } else if (c == '\'' || c == '"' || c == '[') {
          FState = sQuoted;
          FCloser = c == '[' ? ']' : c;
          FHasContent = true;
        } else if (!IsBlank(c)) {
          FHasContent = true;
        }
        break;
    }
    FText += c;
  }
  return statements;
}

std::string TSqlStatementReader::Finish() {
  std::string rest = FHasContent ? std::move(FText) : std::string();
  FText.clear();
  // An unclosed literal or comment must not swallow the next text added.
  FState = sNormal;
  FHasContent = false;
  return rest;
}
