// edb's maintenance commands. compact prints the rebuild's log and the
// file's size before and after, and succeeds only when the rebuild met no
// damage: a rebuild that zero-filled pages or kept files under recovery
// names fails, and one that would lose files leaves the file as it was.
// repair rebuilds the container (dropping damaged files only with
// --drop-damaged; without it a container that would lose files ends the
// repair untouched) and then repairs every table by copying it into a fresh
// one, printing one log of both, and succeeds only when all of it did; an
// enciphered table takes the database's password, or one asked for on a
// terminal. passwd takes the new password
// from EDB_NEW_PASSWORD, from --new-password-file, or from a prompt without
// echo (asked twice), never from the command line itself.
#include "tools/edb/edb_maintenance.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/storage/container/container_format.h"
#include "engine/storage/container/container_repair.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/files/esfs_plain_file_system.h"
#include "engine/storage/files/pfs_manager.h"
#include "engine/storage/container/single_file_system.h"
#include "engine/storage/table/database_repair.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "tools/edb/edb_options.h"

namespace {

// What a compaction that did not go through did to the file, for the
// operator: a plain sentence, then the rebuild's code for the record.
std::string CompactionFailure(int32_t code) {
  std::string what;
  switch (code) {
    case kErrRepairNoBuffer:
      what = "the file was left as it was: there is not enough memory for the copy";
      break;
    case kErrRepairReplace:
      what = "the file was left as it was: another program writes it, or the rebuilt file could not take its name";
      break;
    case kErrRepairUnsaved:
      what = "the file was left as it was: the files listed above cannot be saved (edb repair --drop-damaged "
             "gives them up)";
      break;
    case kErrRepairDamaged:
      what = "the file was rebuilt, but the damage listed above could not be undone: run edb check to see what "
             "was lost";
      break;
    default:
      what = "the file could not be compacted";
  }
  return what + " (error code " + std::to_string(code) + ")";
}

// The bytes of the database file, all its parts.
int64_t FileBytes(TESingleFileSystem& fs) {
  int64_t bytes = 0;
  for (const std::string& part : fs.PhysicalFile().PartFileNames()) {
    std::error_code error;
    const auto size = std::filesystem::file_size(part, error);
    if (!error) bytes += static_cast<int64_t>(size);
  }
  return bytes;
}

void PrintSizes(int64_t before, int64_t after) {
  std::printf("size: %lld bytes before, %lld bytes after\n", static_cast<long long>(before),
              static_cast<long long>(after));
}

// The percent done, on standard error when that is a terminal.
class TProgressLine {
public:
  void Show(int percent) {
    if (percent == FShown || !isatty(STDERR_FILENO)) return;
    FShown = percent;
    std::fprintf(stderr, "\r%3d%%%s", percent, percent == 100 ? "\n" : "");
  }

private:
  int FShown = -1;
};

// The database for writing, with the password given or, when that does not
// open it, one asked for on a terminal; password receives the one that did.
std::unique_ptr<TEasyDatabaseManager> OpenDatabaseForWriting(const TCommandLine& line, std::string& password) {
  const std::string& fileName = line.Positional[0];
  const std::optional<std::string> given = GivenPassword(line);
  password = given.value_or("");
  auto db = std::make_unique<TEasyDatabaseManager>(fileName, password);
  if (!db->GetExists()) throw EInOutError("File '" + fileName + "' not found", ekMissingFile);
  try {
    db->OpenESFSFile();
  } catch (const Exception& e) {
    const std::optional<std::string> typed =
        given || e.Kind() != ekWrongPassword ? std::nullopt : PromptPassword("Password: ");
    if (!typed) throw;
    password = *typed;
    db = std::make_unique<TEasyDatabaseManager>(fileName, password);
    db->OpenESFSFile();
  }
  if (db->ReadOnly()) ThrowOpenedReadOnly(fileName);
  return db;
}

std::string NewPassword(const std::optional<std::string>& passwordFile) {
  if (passwordFile) return PasswordToSet(PasswordFromFile(*passwordFile));
  if (const char* env = std::getenv("EDB_NEW_PASSWORD")) return PasswordToSet(env);
  const std::optional<std::string> first = PromptPassword("New password: ", true);
  if (!first)
    throw Exception("give the new password in EDB_NEW_PASSWORD or --new-password-file, or type it on a terminal");
  if (PromptPassword("Repeat new password: ", true) != first) throw Exception("the two new passwords differ");
  return *first;
}

}  // namespace

int EdbCompact(const TCommandLine& line) {
  std::unique_ptr<TESingleFileSystem> fs = OpenForWriting(line);
  const int64_t before = FileBytes(*fs);
  std::string log;
  const bool done = fs->Repair(log, false);
  std::fputs(AnsiToUtf8(log).c_str(), stdout);
  PrintSizes(before, FileBytes(*fs));
  if (!done) std::fprintf(stderr, "edb compact: %s\n", CompactionFailure(fs->LastError()).c_str());
  return done ? 0 : 1;
}

// Repairs the database as the database component does; unlike the
// component, a container that could not be rebuilt counts as a failure too.
// An enciphered table takes the database's password, or one asked for on a
// terminal.
int EdbRepair(const TCommandLine& line) {
  std::string password;
  const std::unique_ptr<TEasyDatabaseManager> db = OpenDatabaseForWriting(line, password);
  auto* store = dynamic_cast<TESFSPlainFileSystem*>(db->Registry().FindPFS(db->DatabaseName(), fsmESFS));
  const int64_t before = store ? FileBytes(store->Container()) : 0;
  TProgressLine progress;
  TDatabaseRepairOptions options;
  options.DropDamaged = line.Has("--drop-damaged");
  options.OnProgress = [&](double percent, bool&) { progress.Show(static_cast<int>(percent)); };
  options.OnTablePassword = [](const std::string& table) -> std::optional<std::string> {
    const std::string prompt = "Password of table \"" + AnsiToUtf8(table) + "\": ";
    std::optional<std::string> typed = PromptPassword(prompt.c_str());
    if (typed && typed->empty()) return std::nullopt;
    return typed;
  };
  std::string log;
  TDatabaseRepairResult result;
  try {
    result = RepairDatabase(*db, password, options, log);
  } catch (...) {
    // What was found before the failure.
    std::fputs(AnsiToUtf8(log).c_str(), stdout);
    throw;
  }
  std::fputs(AnsiToUtf8(log).c_str(), stdout);
  if (store) PrintSizes(before, result.ContainerUnsaved ? before : FileBytes(store->Container()));
  db->CloseESFSFile();
  return result.Done ? 0 : 1;
}

int EdbPasswd(const TCommandLine& line) {
  const std::optional<std::string> newPasswordFile = line.Value("--new-password-file");
  std::unique_ptr<TESingleFileSystem> fs = OpenForWriting(line);
  const std::string password = NewPassword(newPasswordFile);
  if (password.size() > static_cast<size_t>(kMaxPasswordLength))
    throw Exception("Password length should be shorter then " + std::to_string(kMaxPasswordLength));
  if (!fs->ChangeEncryption(password, {}, {})) {
    // The rebuild under the new password went through, past damage.
    if (fs->LastError() == kErrRepairDamaged)
      throw Exception("the password was changed, but the file is damaged: run edb check to see what was lost");
    const bool notReplaced = fs->LastError() == kErrRepairReplace;
    throw Exception("cannot change the password (code " + std::to_string(fs->LastError()) + ")" +
                    (notReplaced ? ": the file has other hard links, is open for writing elsewhere or cannot be renamed"
                                 : ""));
  }
  return 0;
}
