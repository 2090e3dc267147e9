// edb's output files: written beside, renamed into place.
#include "tools/edb/edb_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/storage/container/huge_file.h"
#include "platform/sys/exception.h"
#include "platform/sys/replacement_file.h"

namespace {

// Chooses the stream a command writes to and keeps it off the database being read. The constructor
// compares the target with the database's parts, by file identity rather than by name, before it
// opens anything for writing. Write then fills either standard output or the replacement file, and
// Commit has to come last, because it is the step that gives the replacement its final name.
bool IsStandardOutput(const std::string& fileName) { return fileName.empty() || fileName == "-"; }

// Whether the file out is the database file or one of its parts, under
// whatever name (a link, another hard link).
bool IsPartOfDatabase(const struct stat& out, const std::string& databaseName) {
  std::vector<std::string> parts = {databaseName};
  TESFSHugeFile file(databaseName, -1, false, false, true);
  // When the database cannot be opened, its own name is still compared.
  if (file.Open(false)) parts = file.PartFileNames();
  for (const std::string& part : parts) {
    struct stat st;
    // An inode number is unique only within its device, so both must match.
    if (::stat(part.c_str(), &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino) return true;
  }
  return false;
}

bool IsPartOfDatabase(const std::string& path, const std::string& databaseName) {
  struct stat out;
  return ::stat(path.c_str(), &out) == 0 && IsPartOfDatabase(out, databaseName);
}

}  // namespace

void RefuseStandardOutputOnto(const std::string& databaseName) {
  struct stat out;
  // A terminal or a pipe passes; only a regular file can be a part of the database.
  if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) && IsPartOfDatabase(out, databaseName))
    throw Exception("standard output is the database file itself (or a part of it); give another output file");
}

TEdbOutput::TEdbOutput(const std::string& fileName, const std::string& databaseName)
    : FName(IsStandardOutput(fileName) ? "standard output" : fileName) {
  if (IsStandardOutput(fileName)) {
    RefuseStandardOutputOnto(databaseName);
    FFile = stdout;
    return;
  }
  if (IsPartOfDatabase(fileName, databaseName))
    throw Exception(fileName + " is the database file itself (or a part of it); give another output file");
  // A symbolic link stays one: the file it names receives the output.
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = fs::is_symlink(fileName, ec) ? fs::weakly_canonical(fileName, ec) : fs::path(fileName);
  // A link that cannot be resolved falls back to the name as given.
  FReplacement = std::make_unique<TReplacementFile>(ec ? fileName : target.string());
  FFile = FReplacement->Stream();
  if (!FFile) throw EInOutError("cannot create " + fileName + ": " + std::strerror(errno));
}

void TEdbOutput::Write(const void* data, size_t size) {
  if (std::fwrite(data, 1, size, FFile) != size) throw EInOutError("cannot write to " + FName);
}

void TEdbOutput::Commit() {
  if (FFile == stdout) {
    // fwrite may only have filled the buffer, so a full disk can first show here.
    if (std::fflush(stdout) != 0) throw EInOutError("cannot write to " + FName);
    return;
  }
  // The stream ends with the commit, so Write must not be called afterwards.
  FFile = nullptr;
  if (!FReplacement->Commit()) throw EInOutError("cannot write to " + FName + ": " + std::strerror(errno));
}
