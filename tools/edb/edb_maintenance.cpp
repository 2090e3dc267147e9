// edb's maintenance commands. compact and repair print the rebuild's log and
// succeed when the rebuild did; passwd takes the new password from
// EDB_NEW_PASSWORD, from --new-password-file, or from a prompt without echo
// (asked twice), never from the command line itself.
#include "tools/edb/edb_maintenance.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/storage/container_format.h"
#include "engine/storage/single_file_system.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "tools/edb/edb_options.h"

namespace {

// Takes the option `name` (and, when it has one, its value) out of args.
std::optional<std::string> TakeOption(TEdbArgs& args, const std::string& name, bool hasValue) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != name || (hasValue && i + 1 >= args.size())) continue;
    std::optional<std::string> value = hasValue ? args[i + 1] : std::string();
    const auto first = args.begin() + static_cast<std::ptrdiff_t>(i);
    args.erase(first, first + (hasValue ? 2 : 1));
    return value;
  }
  return std::nullopt;
}

int Rebuild(const TCommandLine& line, bool deleteDamaged) {
  std::unique_ptr<TESingleFileSystem> fs = OpenForWriting(line);
  std::string log;
  const bool done = fs->Repair(log, deleteDamaged);
  std::fputs(AnsiToUtf8(log).c_str(), stdout);
  if (!done && fs->LastError() != 0) std::fprintf(stderr, "error code %d\n", fs->LastError());
  return done ? 0 : 1;
}

std::string NewPassword(const std::optional<std::string>& passwordFile) {
  if (passwordFile) return Utf8ToAnsi(PasswordFromFile(*passwordFile));
  if (const char* env = std::getenv("EDB_NEW_PASSWORD")) return Utf8ToAnsi(env);
  const std::optional<std::string> first = PromptPassword("New password: ");
  if (!first)
    throw Exception("give the new password in EDB_NEW_PASSWORD or --new-password-file, or type it on a terminal");
  if (PromptPassword("Repeat new password: ") != first) throw Exception("the two new passwords differ");
  return *first;
}

}  // namespace

int EdbCompact(const TEdbArgs& args) { return Rebuild(ParseArgs(args, 1, 1, "edb compact FILE"), false); }

int EdbRepair(const TEdbArgs& args) {
  TEdbArgs rest = args;
  const bool drop = TakeOption(rest, "--drop-damaged", false).has_value();
  return Rebuild(ParseArgs(rest, 1, 1, "edb repair FILE [--drop-damaged]"), drop);
}

int EdbPasswd(const TEdbArgs& args) {
  TEdbArgs rest = args;
  const std::optional<std::string> newPasswordFile = TakeOption(rest, "--new-password-file", true);
  const TCommandLine line = ParseArgs(rest, 1, 1, "edb passwd FILE [--new-password-file FILE]");
  std::unique_ptr<TESingleFileSystem> fs = OpenForWriting(line);
  const std::string password = NewPassword(newPasswordFile);
  if (password.size() > static_cast<size_t>(kMaxPasswordLength))
    throw Exception("Password length should be shorter then " + std::to_string(kMaxPasswordLength));
  if (!fs->ChangeEncryption(password, {}, {}))
    throw Exception("cannot change the password (code " + std::to_string(fs->LastError()) + ")");
  return 0;
}
