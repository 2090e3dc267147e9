// edb: the command-line tool for database files. Lists the commands with
// their options and help, reads the command line and dispatches to a
// subcommand. Exit status: 0 done, 1 failed, 2 a command line edb cannot take.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/edb/commands.h"
#include "tools/edb/edb_check.h"
#include "tools/edb/edb_container.h"
#include "tools/edb/edb_data.h"
#include "tools/edb/edb_dump.h"
#include "tools/edb/edb_failure.h"
#include "tools/edb/edb_import.h"
#include "tools/edb/edb_maintenance.h"
#include "tools/edb/edb_options.h"
#include "tools/edb/edb_parse.h"
#include "tools/edb/edb_sql.h"
#include "tools/edb/edb_table.h"

namespace {

const char kVersion[] = "edb 1.0";

// The largest size_t, used as the upper argument count of parse and dump, so in practice they have
// no limit.
const size_t kAny = static_cast<size_t>(-1);

// The one table behind lookup, the overview and the help pages. It is built on the first call and
// never changed afterwards, so references and pointers into it stay valid until the program ends.
// The overview prints the rows in this order.
const std::vector<TEdbCommand>& Commands() {
  // Each row ends with the least and greatest number of arguments and the function to run. The
  // counts must agree with the argument text: "FILE [FOLDER]" goes with 1, 2 because FOLDER may be
  // left out. An option whose second field is nullptr is shown without a value.
  static const std::vector<TEdbCommand> commands = {
      {"parse", "[SQL]", "Parses SQL (the arguments, or standard input) and shows its tokens and commands.", {}, 0,
       kAny, EdbParse},
      {"create", "FILE", "Creates an empty database file.",
       {{"--mode", "MODE", "compact, normal (the default) or large: the page size and extent of the new file"},
        {"--force", nullptr, "replaces an existing file, unless it is read-only"},
        kPasswordFileOption},
       1, 1, EdbCreate},
      {"info", "FILE", "Shows the database file's header: page size, pages, parts, encryption.",
       {kPasswordFileOption}, 1, 1, EdbInfo},
      {"ls", "FILE [FOLDER]", "Lists the inner files and folders of the database file, or of one folder in it.",
       {kPasswordFileOption}, 1, 2, EdbLs},
      {"put", "FILE INNER SOURCE|-", "Copies a file (or standard input) into the database file as INNER.",
       {kPasswordFileOption}, 3, 3, EdbPut},
      {"get", "FILE INNER DEST|-", "Copies the inner file INNER out to DEST (or standard output).",
       {kPasswordFileOption}, 3, 3, EdbGet},
      {"rm", "FILE INNER", "Deletes an inner file or an empty folder.", {kPasswordFileOption}, 2, 2, EdbRm},
      {"mv", "FILE OLD NEW", "Renames an inner file or folder.", {kPasswordFileOption}, 3, 3, EdbMv},
      {"mkdir", "FILE FOLDER", "Makes a folder inside the database file.", {kPasswordFileOption}, 2, 2, EdbMkdir},
      {"compact", "FILE", "Rebuilds the database file without its unused space.", {kPasswordFileOption}, 1, 1,
       EdbCompact},
      {"repair", "FILE", "Rebuilds the database file and then each of its tables, saving what can be read.",
       {{"--drop-damaged", nullptr, "lets go of inner files and tables that cannot be saved whole"},
        kPasswordFileOption},
       1, 1, EdbRepair},
      {"passwd", "FILE", "Re-enciphers the database file under a new password (empty: none).",
       {{"--new-password-file", "FILE",
         "reads the new password from the first line of FILE instead of EDB_NEW_PASSWORD or a prompt"},
        kPasswordFileOption},
       1, 1, EdbPasswd},
      {"check", "FILE", "Checks the integrity of the database file and its tables; changes nothing.",
       {kPasswordFileOption}, 1, 1, EdbCheck},
      {"tables", "FILE", "Lists the tables of the database file.", {kPasswordFileOption}, 1, 1, EdbTables},
      {"schema", "FILE TABLE", "Shows a table's columns and indexes.", {kPasswordFileOption}, 2, 2, EdbSchema},
      {"sample", "FILE", "Writes sample customers into a new customer table, creating the file when needed.",
       {{"--customers", "N", "how many customers (1000 by default)"},
        {"--seed", "S", "the generator's seed (1 by default): the same seed gives the same customers"},
        kPasswordFileOption},
       1, 1, EdbSample},
      {"export", "FILE TABLE [OUT.csv]", "Writes a table as CSV to OUT.csv or standard output.",
       {kPasswordFileOption}, 2, 3, EdbExport},
      {"import", "FILE TABLE FILE.csv",
       "Appends a CSV file's rows (column names in its header, values as export writes them) to a table; "
       "a bad value changes nothing.",
       {kPasswordFileOption}, 3, 3, EdbImport},
      {"sql", "FILE [SQL]",
       "Runs SQL (the argument, or standard input): queries show their rows, changes are made; without SQL on "
       "a terminal, an interactive shell (.help lists its commands).",
       {{"--csv", nullptr, "writes the rows as CSV, in the formats of export"}, kPasswordFileOption}, 1, 2, EdbSql},
      {"dump", "FILE [TABLE...]",
       "Writes tables (all, or those named) as SQL that rebuilds them: edb create NEW.edb, then edb sql NEW.edb "
       "< the text.",
       {{"--output", "FILE", "writes to FILE instead of standard output"}, kPasswordFileOption}, 1, kAny, EdbDump},
  };
  return commands;
}

// The name must match exactly, case included. The result points into the static table, so callers
// may keep it but must not free it; it is nullptr when no row matches.
const TEdbCommand* FindCommand(const std::string& name) {
  for (const TEdbCommand& c : Commands())
    if (name == c.Name) return &c;
  return nullptr;
}

// The caller picks the stream: stdout when the list was asked for, stderr when it accompanies an
// error.
void PrintOverview(FILE* out) {
  std::fprintf(out,
               "usage: edb COMMAND ARGS...   (edb help COMMAND, or edb COMMAND --help, for its options)\n"
               "A database file's password comes from EDB_PASSWORD, --password-file or a prompt.\n");
  for (const TEdbCommand& c : Commands()) std::fprintf(out, "  %-8s %s\n", c.Name, c.Summary);
}

void PrintHelp(const TEdbCommand& command) {
  std::printf("usage: %s\n%s\n", UsageOf(command).c_str(), command.Summary);
  for (const TEdbOption& option : command.Options) {
    // The test on Value is needed because a std::string must not be built from a null pointer.
    // "--mode" with "MODE" gives "--mode MODE", while "--force" stays as it is.
    const std::string name = std::string(option.Name) + (option.Value ? std::string(" ") + option.Value : "");
    // The column of 26 fits the longest entry, "--new-password-file FILE" with 24 characters; a
    // longer one would push its help text out of line.
    std::printf("  %-26s %s\n", name.c_str(), option.Help);
  }
  // These two lines hold for each command, so they are printed here and not repeated in the rows
  // of the table.
  std::printf("  %-26s %s\n", "-h, --help", "shows this help");
  std::printf("  %-26s %s\n", "--", "ends the options: what follows are arguments");
}

// Returns the exit status for a bad command line, so main can return the result directly.
// Everything goes to stderr, which keeps the message out of redirected output.
int UnknownCommand(const std::string& name) {
  std::fprintf(stderr, "edb: unknown command '%s'\n", name.c_str());
  PrintOverview(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const TEdbArgs args(argv + 1, argv + argc);
  // This has to come before args[0] is read, since an empty vector has no first element.
  if (args.empty()) {
    PrintOverview(stderr);
    return 2;
  }
  const std::string& first = args[0];
  // Recognized only as the first word; after a command name it goes to ParseArgs like any other
  // argument.
  if (first == "--version") {
    std::printf("%s\n", kVersion);
    return 0;
  }
  if (first == "help" || first == "-h" || first == "--help") {
    // A lone help word gets the overview. Past this test args[1] exists; words after it are
    // ignored.
    if (args.size() == 1) {
      PrintOverview(stdout);
      return 0;
    }
    const TEdbCommand* command = FindCommand(args[1]);
    if (!command) return UnknownCommand(args[1]);
    PrintHelp(*command);
    return 0;
  }
  // Looked up outside the try block so that both handlers can still name the command in their
  // messages.
  const TEdbCommand* command = FindCommand(first);
  if (!command) return UnknownCommand(first);
  try {
    // The command name is dropped first: for "edb ls a.edb", ParseArgs gets only "a.edb".
    const TCommandLine line = ParseArgs(*command, TEdbArgs(args.begin() + 1, args.end()));
    // Tested before Run, so asking for help never starts the command.
    if (line.Help) {
      PrintHelp(*command);
      return 0;
    }
    // What the command returns becomes the exit status unchanged.
    return command->Run(line);
  } catch (const EUsageError& e) {
    // Handlers are tried in order, so this one must stay ahead of the general one to yield 2
    // rather than 1. It also takes an EUsageError thrown while the command runs.
    std::fprintf(stderr, "edb %s: %s\n", command->Name, e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "edb %s: %s\n", command->Name, FailureText(e).c_str());
    return 1;
  }
}
