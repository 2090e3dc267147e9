// Lines typed on a terminal, through libedit.
#include "tools/edb/edb_line_editor.h"

#include <editline/readline.h>

#include <cstdlib>
#include <iostream>
#include <memory>

// Hands the shell one typed line, or nothing at end of input; lines of only blanks stay out of the
// history, and readline's malloc'ed buffer is freed on return.
std::optional<std::string> TEdbLineEditor::ReadLine(const char* prompt) {
  std::cout.flush();
  const std::unique_ptr<char, decltype(&std::free)> typed(readline(prompt), &std::free);
  if (!typed) return std::nullopt;
  std::string line(typed.get());
  if (line.find_first_not_of(" \t") != std::string::npos) add_history(typed.get());
  return line;
}
