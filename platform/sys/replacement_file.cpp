// TReplacementFile: the temporary file beside the target and its rename.
#include "platform/sys/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

TReplacementFile::TReplacementFile(const std::string& target) : FTarget(target) {
  const std::filesystem::path path(target);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // rename cannot cross file systems, so the temporary file sits in the target's folder:
  // "data/a.db" gives "data/.a.db.XXXXXX", whose X's mkstemp fills in.
  std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  // The permissions of the file replaced, or those a new file gets.
  mode_t mode;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, hence the second call that puts it back; a mask of
    // 022 gives a new file 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  FTemporary = pattern;
  if (::fchmod(fd, mode) == 0) FStream = ::fdopen(fd, "wb");
  if (!FStream) {
    // close may overwrite the errno that the caller reads.
    const int error = errno;
    ::close(fd);
    errno = error;
  }
}

TReplacementFile::~TReplacementFile() {
  if (FStream) std::fclose(FStream);
  if (!FTemporary.empty()) ::unlink(FTemporary.c_str());
}

bool TReplacementFile::Commit() {
  if (!FStream) return false;
  bool done = std::fflush(FStream) == 0 && ::fsync(::fileno(FStream)) == 0;
  const int error = errno;
  done = std::fclose(FStream) == 0 && done;
  FStream = nullptr;
  if (!done) errno = error;
  if (!done || ::rename(FTemporary.c_str(), FTarget.c_str()) != 0) return false;
  // With no name left the destructor unlinks nothing; after a failed rename the name stays and the
  // destructor removes the temporary file.
  FTemporary.clear();
  // Make the rename itself durable.
  const std::filesystem::path path(FTarget);
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  // The target is already replaced here, so a folder that cannot be opened or synced does not make
  // Commit fail.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}
