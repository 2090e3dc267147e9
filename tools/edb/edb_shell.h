// TEdbShell: edb sql's interactive shell. Lines come from a line source (the
// terminal through libedit, a file for .read, or a test's list); SQL
// statements run when a ";" ends them, over as many lines as they take;
// lines beginning with "." are the shell's own commands. An error is shown
// in edb's wording and the shell goes on.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "tools/edb/edb_session.h"

// Where the shell's lines come from.
class TEdbLineSource {
public:
  virtual ~TEdbLineSource() = default;
  // The next line, without its line break; nothing at the end. The prompt
  // is shown where lines are typed.
  virtual std::optional<std::string> ReadLine(const char* prompt) = 0;
};

class TEdbShell {
public:
  TEdbShell(TEdbSession& session, std::ostream& out, std::ostream& err) : FSession(session), FOut(out), FErr(err) {}

  // How rows are shown until .mode changes it.
  void SetMode(TEdbRowsMode mode) { FMode = mode; }
  // Reads and runs lines until the source ends or .quit.
  void Run(TEdbLineSource& source);

private:
  // One line; false after .quit.
  bool Line(const std::string& line);
  // A line beginning with "."; false for .quit.
  bool DotCommand(const std::string& line);
  void Statement(const std::string& statement);
  void Read(const std::string& fileName);
  void Fail(const std::exception& failure);

  TEdbSession& FSession;
  std::ostream& FOut;
  std::ostream& FErr;
  TEdbRowsMode FMode = TEdbRowsMode::Table;
  bool FTimer = false;
  int FReadDepth = 0;  // .read files being read, one inside another
  bool FQuit = false;
};
