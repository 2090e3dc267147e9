// The subcommands of edb and their command lines. Each command takes its
// arguments after the subcommand name, writes results to standard output and
// errors to standard error, and returns the process exit status.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

using TEdbArgs = std::vector<std::string>;

// One option a command takes: its name, the name of its value (null for a
// flag) and a sentence for the help.
struct TEdbOption {
  const char* Name;
  const char* Value;
  const char* Help;
};

// A command line as the command's option list reads it.
struct TCommandLine {
  std::vector<std::string> Positional;
  std::map<std::string, std::string> Options;  // the options given; a flag's value is empty
  bool Help = false;                           // -h or --help

  bool Has(const std::string& name) const { return Options.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const {
    const auto found = Options.find(name);
    return found == Options.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
};

struct TEdbCommand {
  const char* Name;
  const char* Arguments;  // the positional arguments, for the usage line
  const char* Summary;    // one sentence, for the help
  std::vector<TEdbOption> Options;
  size_t Minimum;  // positional arguments
  size_t Maximum;
  int (*Run)(const TCommandLine& line);
};
