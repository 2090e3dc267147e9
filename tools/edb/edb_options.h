// What edb's commands share about their command line: positional arguments
// and options, and the password of the database file, which comes from
// EDB_PASSWORD, from --password-file, or from a prompt without echo on a
// terminal; never from the command line itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/container/single_file_system.h"
#include "tools/edb/commands.h"

// The positional arguments and the options of one command.
struct TCommandLine {
  std::vector<std::string> Positional;
  std::optional<std::string> PasswordFile;
  std::optional<std::string> Mode;
};

// Raises, with the usage text, on an unknown option or a wrong number of
// positional arguments.
TCommandLine ParseArgs(const TEdbArgs& args, size_t minimum, size_t maximum, const char* usage);
// The first line of a password file.
std::string PasswordFromFile(const std::string& fileName);
// The password given without asking: the file named by --password-file, else
// EDB_PASSWORD.
std::optional<std::string> GivenPassword(const TCommandLine& line);
// Asks on the terminal without echo; nothing when standard input is not a
// terminal.
std::optional<std::string> PromptPassword(const char* prompt);
// Opens the database file (the first positional argument); asks for the
// password on a terminal when the file is encrypted and none was given.
std::unique_ptr<TESingleFileSystem> OpenContainer(const TCommandLine& line, uint32_t mode);
// The same for writing; raises when the file can only be read.
std::unique_ptr<TESingleFileSystem> OpenForWriting(const TCommandLine& line);
// Opens the database file (the first positional argument) read-only as a
// database of tables; raises when it is missing, damaged, or the given
// password is wrong.
std::unique_ptr<TEasyDatabaseManager> OpenDatabase(const TCommandLine& line);
