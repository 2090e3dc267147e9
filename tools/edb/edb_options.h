// What edb's commands share about their command line: positional arguments
// and options, and the password of the database file, which comes from
// EDB_PASSWORD, from --password-file, or from a prompt without echo on a
// terminal; never from the command line itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/container/single_file_system.h"
#include "engine/storage/table/easy_database_manager.h"
#include "platform/sys/exception.h"
#include "tools/edb/commands.h"

// A command line the command cannot take: edb exits with status 2.
class EUsageError : public Exception {
public:
  using Exception::Exception;
};

// The option every command that opens a database file takes.
extern const TEdbOption kPasswordFileOption;

// The command's arguments read by its option list: "--" ends the options,
// "-h" and "--help" ask for the help; "-" and "-1" are arguments. Raises
// EUsageError, with the usage line, on an option the command does not take,
// an option without its value or a wrong number of arguments.
TCommandLine ParseArgs(const TEdbCommand& command, const TEdbArgs& args);
// "edb NAME ARGUMENTS [--option VALUE]...".
std::string UsageOf(const TEdbCommand& command);
// The first line of a password file.
std::string PasswordFromFile(const std::string& fileName);
// Passwords are typed in UTF-8 and kept in Windows-1252, where a character
// it lacks becomes "?". A password to set is refused when it has such
// characters ('🔑x' would open like '?x'); one to open with is converted.
std::string PasswordToSet(std::string_view utf8);
// The password given without asking: the file named by --password-file, else
// EDB_PASSWORD; setting: a password the command gives the file.
std::optional<std::string> GivenPassword(const TCommandLine& line, bool setting = false);
// Asks on the terminal without echo; nothing when standard input is not a
// terminal.
std::optional<std::string> PromptPassword(const char* prompt, bool setting = false);
// Opens the database file (the first positional argument); asks for the
// password on a terminal when the file is encrypted and none was given.
std::unique_ptr<TESingleFileSystem> OpenContainer(const TCommandLine& line, uint32_t mode);
// The same for writing; raises when the file can only be read.
std::unique_ptr<TESingleFileSystem> OpenForWriting(const TCommandLine& line);
// Raises, for a database file that opened read-only, why: it is marked
// read-only, or another process writes it.
[[noreturn]] void ThrowOpenedReadOnly(const std::string& fileName);
// Opens the database file (the first positional argument) read-only as a
// database of tables, asking for the password on a terminal as
// OpenContainer does; raises when it is missing, damaged, or the password
// is wrong. password, when given, receives the one used.
std::unique_ptr<TEasyDatabaseManager> OpenDatabase(const TCommandLine& line, std::string* password = nullptr);
// The password of the database file, asked for as OpenDatabase does, after
// the same checks, for a command that opens the file through the database
// component.
std::string PasswordOfDatabase(const TCommandLine& line);
