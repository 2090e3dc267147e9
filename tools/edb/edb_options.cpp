// edb's one reading of a command line, by the command's own option list.
#include "tools/edb/edb_options.h"

#include <algorithm>
#include <cctype>

// Sorts a command's raw arguments into positional ones and options, guided by the option list and
// argument limits in its TEdbCommand. ParseArgs walks the arguments once, asking IsOption about
// each until "--" ends the options. UsageOf builds the usage line from the same list, so the
// errors ParseArgs raises name the options it accepts.
const TEdbOption kPasswordFileOption = {
    "--password-file", "FILE", "reads the database file's password from the first line of FILE"};

namespace {

// "-x" and "--xyz" are options; "-" (standard input or output) and "-1" are
// arguments.
bool IsOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' && (arg[1] == '-' || std::isalpha(static_cast<unsigned char>(arg[1])));
}

}  // namespace

std::string UsageOf(const TEdbCommand& command) {
  std::string usage = std::string("edb ") + command.Name;
  if (*command.Arguments) usage += std::string(" ") + command.Arguments;
  for (const TEdbOption& option : command.Options)
    usage += std::string(" [") + option.Name + (option.Value ? std::string(" ") + option.Value : "") + "]";
  return usage;
}

TCommandLine ParseArgs(const TEdbCommand& command, const TEdbArgs& args) {
  TCommandLine line;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || !IsOption(arg)) {
      line.Positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      line.Help = true;
    } else {
      const auto option = std::find_if(command.Options.begin(), command.Options.end(),
                                       [&](const TEdbOption& o) { return arg == o.Name; });
      if (option == command.Options.end())
        throw EUsageError("edb " + std::string(command.Name) + " takes no option " + arg + "; usage: " +
                          UsageOf(command));
      if (option->Value && i + 1 == args.size())
        throw EUsageError(arg + " needs a value; usage: " + UsageOf(command));
      // The next argument is taken as the value even when it starts with a dash, and ++i keeps the
      // loop from reading it again; an option given twice keeps its last value.
      line.Options[arg] = option->Value ? args[++i] : std::string();
    }
  }
  // Help lifts the limits on positional arguments, but an unknown option has already raised by
  // now.
  if (!line.Help && (line.Positional.size() < command.Minimum || line.Positional.size() > command.Maximum))
    throw EUsageError("usage: " + UsageOf(command));
  return line;
}
