// The subcommands of edb. Each takes its arguments after the subcommand name,
// writes results to standard output and errors to standard error, and returns
// the process exit status.
#pragma once

#include <string>
#include <vector>

using TEdbArgs = std::vector<std::string>;

struct TEdbCommand {
  const char* Name;
  const char* Usage;  // arguments, for the help text
  int (*Run)(const TEdbArgs& args);
};
