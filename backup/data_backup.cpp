// The backup of the data folder into a zip archive, written with libarchive.
#include "backup/data_backup.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace fs = std::filesystem;

namespace {

// A message naming a file; paths are UTF-8, messages ANSI.
Exception Failure(const std::string& what, const fs::path& path, const std::string& reason = "") {
  return Exception(what + " \"" + Utf8ToAnsi(path.string()) + "\"" + (reason.empty() ? "" : ": " + Utf8ToAnsi(reason)));
}

// A zip archive being written into an open file; freed on every path out.
class TZipWriter {
public:
  TZipWriter(int fd, const fs::path& name) : FArchive(archive_write_new()), FName(name) {
    if (!FArchive || archive_write_set_format_zip(FArchive) != ARCHIVE_OK ||
        archive_write_set_options(FArchive, "zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
        archive_write_open_fd(FArchive, fd) != ARCHIVE_OK)
      Fail();
  }
  ~TZipWriter() { archive_write_free(FArchive); }
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // One folder, file or symbolic link, named by its path inside the archive.
  void Add(const fs::path& source, const std::string& name) {
    struct stat st;
    if (lstat(source.c_str(), &st) != 0) throw Failure("Cannot read", source, std::strerror(errno));
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return;
    archive_entry* entry = archive_entry_new();
    archive_entry_copy_stat(entry, &st);
    archive_entry_set_pathname_utf8(entry, name.c_str());
    if (S_ISLNK(st.st_mode)) archive_entry_set_symlink_utf8(entry, fs::read_symlink(source).c_str());
    const int rc = archive_write_header(FArchive, entry);
    archive_entry_free(entry);
    if (rc != ARCHIVE_OK) Fail();
    if (S_ISREG(st.st_mode)) CopyData(source);
  }

  void Close() {
    if (archive_write_close(FArchive) != ARCHIVE_OK) Fail();
  }

private:
  void CopyData(const fs::path& source) {
    const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure("Cannot read", source, std::strerror(errno));
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n < 0) {
        const int error = errno;
        close(fd);
        throw Failure("Cannot read", source, std::strerror(error));
      }
      if (n == 0) break;
      if (archive_write_data(FArchive, buffer.data(), static_cast<size_t>(n)) != n) {
        close(fd);
        Fail();
      }
    }
    close(fd);
  }

  [[noreturn]] void Fail() const {
    const char* reason = FArchive ? archive_error_string(FArchive) : nullptr;
    throw Failure("Cannot write the archive", FName, reason ? reason : "out of memory");
  }

  archive* FArchive;
  fs::path FName;
};

// Every folder, file and link below the data folder, in name order so that
// archives of the same data list them alike.
std::vector<fs::path> ContentsOf(const fs::path& folder) {
  std::vector<fs::path> paths;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) paths.push_back(it->path());
  if (ec) throw Failure("Cannot read", folder, ec.message());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Give the complete temporary archive its real name: the first of
// "Dados-DATE.zip", "Dados-DATE-2.zip", ... that does not exist yet. The
// rename refuses an existing name, so even a backup running at the same time
// is never overwritten.
fs::path Publish(const fs::path& temp, const fs::path& dataRoot, const std::string& dateStamp) {
  for (int n = 1;; ++n) {
    const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
    const fs::path name = dataRoot / ("Dados-" + dateStamp + suffix + ".zip");
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return name;
    if (errno != EEXIST) throw Failure("Cannot write the archive", name, std::strerror(errno));
  }
}

}  // namespace

std::string BackupDateStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

fs::path BackUpDataFolder(const fs::path& dataRoot, const std::string& dateStamp) {
  const fs::path source = dataRoot / "Dados";
  if (!fs::is_directory(source)) throw Failure("Nothing to back up: there is no data folder", source);

  std::string temp = (dataRoot / (".Dados-" + dateStamp + ".zip.XXXXXX")).string();
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw Failure("Cannot write the archive in", dataRoot, std::strerror(errno));
  try {
    TZipWriter zip(fd, temp);
    zip.Add(source, "Dados/");
    for (const fs::path& path : ContentsOf(source)) {
      std::string name = "Dados/" + path.lexically_relative(source).string();
      if (fs::is_directory(fs::symlink_status(path))) name += "/";
      zip.Add(path, name);
    }
    zip.Close();
    const int written = fd;
    fd = -1;
    if (fsync(written) != 0 || close(written) != 0) throw Failure("Cannot write the archive", temp, std::strerror(errno));
    return Publish(temp, dataRoot, dateStamp);
  } catch (...) {
    if (fd >= 0) close(fd);
    unlink(temp.c_str());
    throw;
  }
}
