// edb sql's interactive shell: statements over lines, and the dot-commands.
#include "tools/edb/edb_shell.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/sys/exception.h"
#include "tools/edb/edb_failure.h"
#include "tools/edb/edb_statements.h"
#include "tools/edb/edb_table.h"

namespace {

// The shell's own commands, for .help and for their usage.
struct TDotCommand {
  // DotCommand compares this with the first word typed to find the usage text, so it includes the
  // dot.
  const char* Name;
  // An empty string, not a null pointer, means no arguments, because Usage reads its first
  // character.
  const char* Arguments;
  const char* Help;
};
// The table feeds only .help and the usage errors. DotCommand tests the names itself, so a new
// command needs an entry here and a branch there.
const TDotCommand kDotCommands[] = {
    {".tables", "", "lists the tables"},
    {".schema", "[TABLE]", "shows the columns and indexes of a table, or of every table"},
    {".mode", "table|csv", "shows rows as an aligned table (the default) or as CSV"},
    {".read", "FILE", "runs the statements and commands of a file"},
    {".timer", "on|off", "shows how long each statement took"},
    {".help", "", "shows this help"},
    {".quit", "", "leaves the shell (so does the end of input)"},
};

std::string Usage(const TDotCommand& command) {
  return std::string(command.Name) + (*command.Arguments ? std::string(" ") + command.Arguments : "");
}

// A .read file may read another, but not without end.
const int kMaxReadDepth = 16;

// The lines of a file, for .read. A carriage return before a line feed
// stays: inside a quoted text it is part of the value.
class TFileLineSource : public TEdbLineSource {
public:
  // Keeps a reference, so the stream must outlive the source; Read holds both on its stack while
  // Run uses them.
  explicit TFileLineSource(std::istream& in) : FIn(in) {}
  // The prompt is ignored because nobody types here. A last line without a line feed is still
  // returned; the end is reported only when nothing more can be read.
  std::optional<std::string> ReadLine(const char*) override {
    std::string line;
    if (!std::getline(FIn, line)) return std::nullopt;
    return line;
  }

private:
  std::istream& FIn;
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

// Each call has its own statement reader, so a file run by .read neither continues the caller's
// statement nor leaves half of one behind.
void TEdbShell::Run(TEdbLineSource& source) {
  TSqlStatementReader reader;
  while (!FQuit) {
    const std::optional<std::string> line = source.ReadLine(reader.Pending() ? "   ...> " : "edb> ");
    if (!line) break;
    const size_t first = line->find_first_not_of(" \t\r");
    // Only a line that starts afresh can be a command: after "select 1" a line ".5;" still belongs
    // to the SQL. The npos test must come before the indexing, since a blank line has no first
    // character.
    if (!reader.Pending() && first != std::string::npos && (*line)[first] == '.') {
      FQuit = !DotCommand(line->substr(first));
      continue;
    }
    // ReadLine dropped the line break. It is put back because it ends a "--" comment, separates
    // words and belongs to a quoted text that spans lines.
    for (const std::string& statement : reader.Add(*line + "\n")) Statement(statement);
  }
  // A statement left without its ";" at the end of the input is not run.
  if (!reader.Finish().empty()) FErr << "error: the last statement has no \";\" and was not run\n";
}

// The line must begin with a non-blank character, as Run ensures, or words[0] would not exist.
// Errors are reported here and still return true, so a mistyped command does not end the shell.
bool TEdbShell::DotCommand(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  const std::string& command = words[0];
  try {
    if (command == ".quit" || command == ".exit") return false;
    if (command == ".help") {
      FOut << "SQL statements end with \";\" and may take several lines. The shell's own commands:\n";
      char text[160];
      for (const TDotCommand& c : kDotCommands) {
        std::snprintf(text, sizeof text, "  %-18s %s\n", Usage(c).c_str(), c.Help);
        FOut << text;
      }
    } else if (command == ".tables" && words.size() == 1) {
      PrintTableList(FSession.Files(), FOut);
    } else if (command == ".schema" && words.size() <= 2) {
      if (words.size() == 2) {
        PrintSchema(FSession.Files(), words[1], FSession.FileName(), FOut);
      } else {
        // The printed list is captured and cut into lines again, which gives UTF-8 names, the form
        // PrintSchema expects. An error on one table skips those after it.
        std::ostringstream names;
        PrintTableList(FSession.Files(), names);
        std::istringstream list(names.str());
        for (std::string table; std::getline(list, table);) PrintSchema(FSession.Files(), table, FSession.FileName(), FOut);
      }
    } else if (command == ".mode" && words.size() == 2 && (words[1] == "table" || words[1] == "csv")) {
      FMode = words[1] == "csv" ? TEdbRowsMode::Csv : TEdbRowsMode::Table;
    } else if (command == ".timer" && words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
      FTimer = words[1] == "on";
    } else if (command == ".read" && words.size() == 2) {
      Read(words[1]);
    } else {
      // Known commands with wrong arguments also end up here: ".mode xml" matches the table and
      // raises "usage: .mode table|csv".
      for (const TDotCommand& c : kDotCommands)
        if (command == c.Name) throw Exception("usage: " + Usage(c));
      throw Exception("unknown command " + command + "; .help lists the shell's commands");
    }
  } catch (const std::exception& e) {
    Fail(e);
  }
  return true;
}

// Catching here rather than in Run lets the remaining statements of the same line or file run
// after a failure. The time is printed for failed statements too.
void TEdbShell::Statement(const std::string& statement) {
  const auto start = std::chrono::steady_clock::now();
  try {
    FSession.Run(statement, FOut, FMode, true);
  } catch (const std::exception& e) {
    Fail(e);
  }
  if (FTimer) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    char text[64];
    std::snprintf(text, sizeof text, "Run Time: %.3f s\n", took.count());
    FOut << text;
  }
}

void TEdbShell::Read(const std::string& fileName) {
  // A file that reads itself runs 16 levels deep; the next .read raises. The innermost DotCommand
  // reports that, and each file then goes on with its next line.
  if (FReadDepth == kMaxReadDepth) throw Exception(".read goes deeper than " + std::to_string(kMaxReadDepth) + " files");
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EInOutError("cannot read " + fileName);
  TFileLineSource source(in);
  ++FReadDepth;
  try {
    Run(source);
  } catch (...) {
    // Without this, an exception leaving Run would keep the level counted, and later .read
    // commands would reach the limit too early.
    --FReadDepth;
    throw;
  }
  --FReadDepth;
}

void TEdbShell::Fail(const std::exception& failure) {
  // Rows still buffered go out first, so the message follows the output that came before it.
  FOut.flush();
  FErr << "error: " << FailureText(failure) << "\n";
}
