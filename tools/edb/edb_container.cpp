// edb's container commands. Names on the command line are UTF-8 and become
// Windows-1252 inside the file. A password comes from EDB_PASSWORD, from
// --password-file, or from a prompt without echo on a terminal; never from
// the command line itself.
#include "tools/edb/edb_container.h"

#include "engine/storage/files/pfs_manager.h"
#include "tools/edb/edb_options.h"
#include "tools/edb/edb_output.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "engine/storage/container/single_file_system.h"
#include "platform/sys/exception.h"
#include "platform/sys/file_time.h"
#include "platform/text/ansi.h"

namespace {

// Carries out the commands on the container and provides the password handling and opening they
// build on. A command gets its container from OpenContainer to read or from OpenForWriting to
// change it; both try the password given, or an empty one, and ask on a terminal only when the
// file refuses the empty one. Failures leave as exceptions, so a command that reaches its end
// returns 0, and the container is released when its owner goes out of scope. Contents are copied
// in pieces of this many bytes, so a file's size does not set the memory used.
constexpr int64_t kChunk = 64 * 1024;

}  // namespace

// Only the first line counts, so a line break at the end of the file is not part of the password.
// An empty file gives an empty password.
std::string PasswordFromFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw Exception("cannot read password file " + fileName);
  std::string password;
  std::getline(in, password);
  // getline leaves the CR of a CRLF line end in place: "pw\r\n" must give "pw".
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

std::string PasswordToSet(std::string_view utf8) {
  const std::string ansi = Utf8ToAnsi(utf8);
  // Converting back shows any loss: a character Windows-1252 lacks comes back as "?" and differs,
  // while a "?" that was typed comes back as itself and passes.
  if (AnsiToUtf8(ansi) != utf8)
    throw Exception("the password has characters a database password cannot hold, which would all become \"?\": "
                    "use letters, digits and signs of Windows-1252 (Western European) only");
  return ansi;
}

namespace {

// Only a password about to be set must survive the conversion; one meant to open a file is
// converted as it is and then tried.
std::string PasswordText(std::string_view utf8, bool setting) {
  return setting ? PasswordToSet(utf8) : Utf8ToAnsi(utf8);
}

}  // namespace

// The password file wins over the environment. An EDB_PASSWORD that is set but empty counts as
// given, so callers do not prompt after it; no value means neither was there.
std::optional<std::string> GivenPassword(const TCommandLine& line, bool setting) {
  if (const auto file = line.Value(kPasswordFileOption.Name)) return PasswordText(PasswordFromFile(*file), setting);
  if (const char* env = std::getenv("EDB_PASSWORD")) return PasswordText(env, setting);
  return std::nullopt;
}

// Gives no value when standard input is not a terminal, which lets callers report the missing
// password instead of reading one from a pipe. The prompt goes to standard error to keep it out of
// a command's results.
std::optional<std::string> PromptPassword(const char* prompt, bool setting) {
  if (!isatty(STDIN_FILENO)) return std::nullopt;
  std::fprintf(stderr, "%s", prompt);
  termios saved;
  tcgetattr(STDIN_FILENO, &saved);
  // Only the echo changes in this copy; saved keeps the user's settings, which must be put back
  // before returning or the terminal would stay silent.
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  std::string password;
  std::getline(std::cin, password);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  // The Enter that ended the password was not echoed, so the line is ended here.
  std::fprintf(stderr, "\n");
  return PasswordText(password, setting);
}

namespace {

// Opens the container; asks for the password on a terminal when the file is
// encrypted and none was given. password receives the one that opened it.
std::unique_ptr<TESingleFileSystem> OpenWithPassword(const TCommandLine& line, uint32_t mode, std::string& password) {
  const std::string& fileName = line.Positional[0];
  const std::optional<std::string> given = GivenPassword(line);
  password = given.value_or("");
  try {
    // A file without encryption opens with the empty password, so nobody is asked in vain.
    return std::make_unique<TESingleFileSystem>(fileName, mode, password);
  } catch (const Exception& e) {
    // Only a refused password when none was given leads on to the prompt. A given one that is
    // wrong, or another kind of failure, goes to the caller.
    if (given || e.Kind() != ekWrongPassword) throw;
  }
  const std::optional<std::string> typed = PromptPassword("Password: ");
  if (!typed)
    throw Exception("the database file is encrypted: give its password in EDB_PASSWORD or --password-file");
  password = *typed;
  // The typed password is tried once; if it is refused as well, the exception goes to the caller.
  return std::make_unique<TESingleFileSystem>(fileName, mode, password);
}

// Whether the database file is a container that needs a password.
bool NeedsPassword(const std::string& fileName) {
  // Tries an empty password, reading only. Failures of another kind count as no, so that the
  // caller's own opening reports them.
  try {
    TESingleFileSystem probe(fileName, kOpenReadOnly, "");
  } catch (const Exception& e) {
    return e.Kind() == ekWrongPassword;
  } catch (const std::exception&) {
  }
  return false;
}

}  // namespace

void ThrowOpenedReadOnly(const std::string& fileName) {
  // A file one may write to opens read-only only while another writer
  // holds it. One without write permission bits counts as marked
  // read-only for every user, as the container takes it.
  struct stat st;
  // Mode 0444 has none of the bits in 0222 and is marked for everyone. Mode 0644 has one, so
  // access decides, and it refuses a user who is not the owner. A file whose state cannot be read
  // counts as marked too.
  const bool marked =
      ::stat(fileName.c_str(), &st) != 0 || (st.st_mode & 0222) == 0 || ::access(fileName.c_str(), W_OK) != 0;
  // The text is the same in both cases; the kind tells the handler whether the file is marked or
  // held by another writer.
  throw Exception("opened read-only: " + fileName, marked ? ekReadOnly : ekInUse);
}

std::unique_ptr<TESingleFileSystem> OpenContainer(const TCommandLine& line, uint32_t mode) {
  std::string password;
  return OpenWithPassword(line, mode, password);
}

std::unique_ptr<TESingleFileSystem> OpenForWriting(const TCommandLine& line) {
  std::unique_ptr<TESingleFileSystem> fs = OpenContainer(line, kOpenReadWrite);
  // Asking for read-write can still yield a container opened read-only, so this must be tested
  // before a command changes anything.
  if (fs->ReadOnly()) ThrowOpenedReadOnly(line.Positional[0]);
  return fs;
}

namespace {

// The password given or, without one, for a database file that needs one,
// the one asked for, as the container commands do.
std::string PasswordToOpen(const TCommandLine& line) {
  std::string used = GivenPassword(line).value_or("");
  // This opens the container only for the password it leaves in used; the container itself is
  // dropped at once. GivenPassword is asked again because an empty used does not tell an empty
  // password from none.
  if (!GivenPassword(line) && NeedsPassword(line.Positional[0])) OpenWithPassword(line, kOpenReadOnly, used);
  return used;
}

}  // namespace

// password, when not null, receives the one to use, set before the database is opened, so a caller
// can open the file again without a second prompt.
std::unique_ptr<TEasyDatabaseManager> OpenDatabase(const TCommandLine& line, std::string* password) {
  const std::string used = PasswordToOpen(line);
  if (password) *password = used;
  auto db = std::make_unique<TEasyDatabaseManager>(line.Positional[0], used, dfmNormal, false, true);
  db->OpenESFSFile();
  return db;
}

std::string PasswordOfDatabase(const TCommandLine& line) {
  const std::string password = PasswordToOpen(line);
  // Tried in a store registry of its own, so that the file is closed again
  // when the caller opens it for writing.
  TPFSManager registry;
  // The database is a temporary that is gone at the end of this statement, while registry lasts
  // until the function returns. A password that does not open the database ends here with the
  // exception.
  TEasyDatabaseManager(line.Positional[0], password, dfmNormal, false, true, registry).OpenESFSFile();
  return password;
}

namespace {

std::string LocalTimeText(uint64_t fileTime) {
  const time_t seconds = static_cast<time_t>(FileTimeToUnixTime(fileTime));
  tm local;
  localtime_r(&seconds, &local);
  char text[32];
  // With a four-digit year the text takes 19 characters and its end mark, so 32 bytes hold it.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Takes either kind of slash: "a\b\c" gives "a\b". A name without one gives an empty text, which
// EdbPut reads as having no folder to make.
std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

int EdbCreate(const TCommandLine& line) {
  // An existing file may be a database full of customers: it is replaced
  // only when asked, and never when it is read-only. One that another
  // process writes makes creating fail below.
  const std::string& fileName = line.Positional[0];
  struct stat st;
  // lstat looks at the name itself, so a link whose target is gone also counts as existing and
  // needs --force.
  if (::lstat(fileName.c_str(), &st) == 0) {
    if (!line.Has("--force")) throw Exception(fileName + " exists; give --force to replace it with an empty database");
    if ((st.st_mode & 0222) == 0 || ::access(fileName.c_str(), W_OK) != 0)
      throw Exception(fileName + " is read-only; it is not replaced", ekReadOnly);
  }
  TDatabaseFileMode mode = dfmNormal;
  // The mode and the password are settled before the file is touched, so a mistake in either
  // leaves an existing file as it was.
  if (const auto given = line.Value("--mode")) {
    if (*given == "compact") {
      mode = dfmCompact;
    } else if (*given == "large") {
      mode = dfmLarge;
    } else if (*given != "normal") {
      throw EUsageError("unknown mode " + *given + " (compact, normal or large)");
    }
  }
  const TContainerGeometry geometry = GeometryOf(mode);
  const std::optional<std::string> password = GivenPassword(line, true);
  try {
    // The constructor does all the work of creating; fs is closed again at the end of the block.
    TESingleFileSystem fs(fileName, kOpenCreate, password.value_or(""), {}, {}, false, geometry.PageSize,
                          geometry.ExtentPageCount);
  } catch (const std::exception& e) {
    throw Exception("cannot create " + fileName + " (is it open for writing by another process?): " + e.what());
  }
  return 0;
}

int EdbInfo(const TCommandLine& line) {
  std::unique_ptr<TESingleFileSystem> fs = OpenContainer(line, kOpenReadOnly);
  const TSingleFileHeader& h = fs->Header();
  // Prints at most 8 bytes, so the signature needs no zero at its end.
  std::printf("Signature: %.8s\n", h.Signature);
  std::printf("CRC: 0x%08X\n", h.CRC);
  std::printf("Version: %g\n", static_cast<double>(h.Version));
  std::printf("PageSize: %d\n", h.PageSize);
  std::printf("ExtentPageCount: %d\n", h.ExtentPageCount);
  std::printf("HDRPageCount: %d\n", h.HDRPageCount);
  std::printf("GAMPageCount: %d\n", h.GAMPageCount);
  std::printf("PFSPageCount: %d\n", h.PFSPageCount);
  std::printf("DIRPageCount: %d\n", h.DIRPageCount);
  std::printf("DIRFirstPageNo: %d\n", h.DIRFirstPageNo);
  std::printf("DIRElementsCount: %d\n", h.DIRElementsCount);
  std::printf("TOTALPageCount: %d\n", h.TOTALPageCount);
  std::printf("EncMethod: %d\n", h.EncMethod);
  std::printf("CompressionLevel: %d\n", h.CompressionLevel);
  if (h.EncMethod != 0) std::printf("ControlQuestion: %s\n", AnsiToUtf8(fs->GetControlQuestion()).c_str());
  std::printf("StubSize: %lld\n", static_cast<long long>(fs->PhysicalFile().StubSize()));
  std::printf("PartSize: %lld\n", static_cast<long long>(fs->PhysicalFile().PartSize()));
  for (const std::string& part : fs->PhysicalFile().PartFileNames()) std::printf("PartFile: %s\n", part.c_str());
  return 0;
}

int EdbLs(const TCommandLine& line) {
  std::unique_ptr<TESingleFileSystem> fs = OpenContainer(line, kOpenReadOnly);
  std::string mask = line.Positional.size() > 1 ? Utf8ToAnsi(line.Positional[1]) : std::string();
  // "docs" becomes "docs\" and the search is for "docs\*"; without a folder the mask is just "*".
  if (!mask.empty() && mask.back() != '\\' && mask.back() != '/') mask += '\\';
  TSearchRec rec;
  int32_t result = fs->FindFirst(mask + "*", faAnyFile, rec);
  if (result == kFindUnknownFolder) throw Exception("no such folder: " + line.Positional[1]);
  // FindNext fills the same rec that FindFirst began the search with, so rec must be kept until
  // FindClose.
  for (; result == 0; result = fs->FindNext(rec))
    std::printf("%12lld  %s  %s%s\n", static_cast<long long>(rec.Size), LocalTimeText(rec.Time).c_str(),
                AnsiToUtf8(rec.Name).c_str(), rec.IsFolder ? "\\" : "");
  fs->FindClose(rec);
  return 0;
}

int EdbPut(const TCommandLine& line) {
  // A folder or a device would read as nothing, or as no end: the source is
  // a regular file, or standard input when given as "-".
  const std::string& sourceName = line.Positional[2];
  std::ifstream file;
  if (sourceName != "-") {
    struct stat st;
    // A stat that fails is passed over here, because opening the file below then reports the name.
    if (::stat(sourceName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      throw Exception(sourceName + " is not a regular file (give - to read standard input)");
    file.open(sourceName, std::ios::binary);
    if (!file) throw Exception("cannot read " + sourceName);
  }
  std::istream& source = sourceName == "-" ? std::cin : file;
  // Opened only after the source, so a source that cannot be read leaves the database untouched.
  std::unique_ptr<TESingleFileSystem> fs = OpenForWriting(line);
  const std::string inner = Utf8ToAnsi(line.Positional[1]);
  // Makes the folders above the new file: for "a\b\c" that is "a\b".
  if (!ParentOf(inner).empty()) fs->ForceDirectories(ParentOf(inner));
  const int32_t handle = fs->FileCreate(inner);
  if (handle < 0)
    throw Exception("cannot create inner file " + line.Positional[1] + " (code " + std::to_string(handle) + ")");
  std::vector<char> chunk(kChunk);
  // The last read comes up short and ends the loop, yet gcount still tells what it got: 100 KiB
  // are written as 65536 and then 36864 bytes. After a source of exactly 64 KiB one more read gets
  // 0 bytes, and nothing is written for it.
  while (source) {
    source.read(chunk.data(), kChunk);
    const int64_t count = source.gcount();
    if (count > 0 && fs->FileWrite(handle, chunk.data(), count) != count)
      throw Exception("cannot write inner file " + line.Positional[1] + " (code " + std::to_string(fs->LastError()) +
                      ")");
  }
  fs->FileClose(handle);
  return 0;
}

int EdbGet(const TCommandLine& line) {
  std::unique_ptr<TESingleFileSystem> fs = OpenContainer(line, kOpenReadOnly);
  const std::string inner = Utf8ToAnsi(line.Positional[1]);
  const int32_t handle = fs->FileOpen(inner, kFileOpenRead);
  if (handle < 0) throw Exception("no such inner file: " + line.Positional[1]);
  // The position this seek returns is taken as the size; the next seek goes back to the start for
  // reading.
  const int64_t size = fs->FileSeek(handle, 2, 0);
  fs->FileSeek(handle, 0, 0);
  // Made only once the inner file is open, so a wrong inner name fails before the output is
  // touched.
  TEdbOutput out(line.Positional[2], line.Positional[0]);
  std::vector<char> chunk(kChunk);
  for (int64_t done = 0; done < size;) {
    const int64_t count = fs->FileRead(handle, chunk.data(), kChunk);
    // Reading nothing before size is reached is an error as well; without this test the loop would
    // never end.
    if (count <= 0)
      throw Exception("cannot read inner file " + line.Positional[1] + " (code " + std::to_string(fs->LastError()) +
                      ")");
    out.Write(chunk.data(), static_cast<size_t>(count));
    done += count;
  }
  // Reached only when all size bytes were written; a failed read leaves by its exception before
  // it.
  out.Commit();
  return 0;
}

int EdbRm(const TCommandLine& line) {
  std::unique_ptr<TESingleFileSystem> fs = OpenForWriting(line);
  const std::string inner = Utf8ToAnsi(line.Positional[1]);
  // RemoveDir is used only for a name that is a folder and not also a file. A missing name goes to
  // DeleteFile, whose failure gives the message below.
  const bool removed =
      fs->DirectoryExists(inner) && !fs->FileExists(inner) ? fs->RemoveDir(inner) : fs->DeleteFile(inner);
  if (!removed)
    throw Exception("cannot remove " + line.Positional[1] + " (missing, open or a folder that is not empty)");
  return 0;
}

int EdbMv(const TCommandLine& line) {
  std::unique_ptr<TESingleFileSystem> fs = OpenForWriting(line);
  // A failed rename comes back as false without a reason, so the message names the likely ones.
  if (!fs->RenameFile(Utf8ToAnsi(line.Positional[1]), Utf8ToAnsi(line.Positional[2])))
    throw Exception("cannot rename " + line.Positional[1] + " to " + line.Positional[2] +
                    " (missing, or the new name exists)");
  return 0;
}

int EdbMkdir(const TCommandLine& line) {
  std::unique_ptr<TESingleFileSystem> fs = OpenForWriting(line);
  // Makes one folder and needs its parent to exist, unlike EdbPut, which makes the missing ones on
  // the way.
  if (!fs->CreateDir(Utf8ToAnsi(line.Positional[1])))
    throw Exception("cannot create folder " + line.Positional[1] + " (it exists, or its parent does not)");
  return 0;
}
