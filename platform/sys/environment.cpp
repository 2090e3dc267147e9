// The operating system as the engine's environment: POSIX descriptors read
// and written at offsets, open-file-description locks, stat, chmod and chown,
// folders under the system's temporary folder, the monotonic clock, the
// kernel's memory estimate and the volume's free space.
#include "platform/sys/environment.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/sys/clock.h"
#include "platform/sys/file_lock.h"
#include "platform/sys/memory.h"
#include "platform/sys/volume.h"

// Carries out the engine's file, folder, clock and memory requests through system calls.
// TSystemEnvironment works by path and keeps no state; its OpenFile hands out a TSystemFile, which
// owns one descriptor until it is destroyed. Single-buffer reads and writes become one-element
// lists, and the transfers of a TSystemFile meet in TransferAll, which uses TotalSize and
// SliceBuffers to go on after a partial one. Each transfer, resize and sync sets the file's last
// error kind anew. Only NewTemporaryFolder throws explicitly.
int64_t TotalSize(const TBufferList& buffers) {
  int64_t total = 0;
  for (const iovec& buffer : buffers) total += static_cast<int64_t>(buffer.iov_len);
  return total;
}

// The slice points into the caller's memory and copies no bytes. With two buffers of 4096 bytes,
// skip 5000 and length 3192, the first is passed over (skip becomes 904) and the second gives 3192
// bytes from its offset 904.
TBufferList SliceBuffers(const TBufferList& buffers, int64_t skip, int64_t length) {
  TBufferList slice;
  slice.reserve(buffers.size());
  for (const iovec& buffer : buffers) {
    if (length <= 0) break;
    const int64_t size = static_cast<int64_t>(buffer.iov_len);
    if (skip >= size) {
      skip -= size;
      continue;
    }
    const int64_t take = std::min(size - skip, length);
    slice.push_back({static_cast<char*>(buffer.iov_base) + skip, static_cast<size_t>(take)});
    length -= take;
    // Only the first buffer taken starts part-way; the ones after it start at their beginning.
    skip = 0;
  }
  return slice;
}

int64_t TEnvFile::ReadAt(int64_t offset, void* buffer, int64_t count) {
  // A negative count becomes 0 here, as the conversion to size_t would turn it into a huge length.
  return ReadAt(offset, TBufferList{{buffer, static_cast<size_t>(std::max<int64_t>(count, 0))}});
}

int64_t TEnvFile::WriteAt(int64_t offset, const void* buffer, int64_t count) {
  // iovec has no const form, so the const is cast away; implementations of WriteAt must only read
  // through these pointers.
  return WriteAt(offset, TBufferList{{const_cast<void*>(buffer), static_cast<size_t>(std::max<int64_t>(count, 0))}});
}

namespace {

namespace fs = std::filesystem;

class TSystemFile : public TEnvFile {
public:
  explicit TSystemFile(int fd) : FFd(fd) {}
  ~TSystemFile() override { ::close(FFd); }

  int64_t ReadAt(int64_t offset, const TBufferList& buffers) override {
    return TransferAll(buffers, offset, [this](const iovec* iov, int n, int64_t at) { return ::preadv(FFd, iov, n, at); });
  }
  int64_t WriteAt(int64_t offset, const TBufferList& buffers) override {
    return TransferAll(buffers, offset,
                       [this](const iovec* iov, int n, int64_t at) { return ::pwritev(FFd, iov, n, at); });
  }
  int64_t Size() override {
    struct stat st;
    // A failed fstat gives 0, which a caller cannot tell from an empty file.
    return ::fstat(FFd, &st) == 0 ? st.st_size : 0;
  }
  bool SetSize(int64_t size) override { return Succeeded(::ftruncate(FFd, size)); }
  // fdatasync also flushes the metadata needed to read the data back, such as a changed size, but
  // not the time stamps.
  bool Sync() override { return Succeeded(::fdatasync(FFd)); }
  bool TryLock(bool exclusive) override { return exclusive ? TryLockFileExclusive(FFd) : TryLockFileShared(FFd); }
  void Unlock() override { UnlockFile(FFd); }
  TErrorKind LastErrorKind() const override { return FLastErrorKind; }

private:
  bool Succeeded(int result) {
    // errno means something only after a failure, so it is read only then; a success puts the kind
    // back to ekOther.
    FLastErrorKind = result == 0 ? ekOther : WriteErrorKind(errno);
    return result == 0;
  }

  // Repeats a vectored transfer until it is complete or the system stops it;
  // a transfer takes at most IOV_MAX buffers.
  template <typename TTransfer>
  int64_t TransferAll(const TBufferList& buffers, int64_t offset, TTransfer transfer) {
    const int64_t total = TotalSize(buffers);
    int64_t done = 0;
    FLastErrorKind = ekOther;
    // A negative offset or an empty list makes no system call and returns 0.
    while (offset >= 0 && done < total) {
      const TBufferList rest = SliceBuffers(buffers, done, total - done);
      const int count = static_cast<int>(std::min<size_t>(rest.size(), IOV_MAX));
      const ssize_t n = transfer(rest.data(), count, offset + done);
      // A signal arrived before any byte moved, so the same transfer is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FLastErrorKind = WriteErrorKind(errno);
      // Zero is the end of the file on a read; the kind then stays ekOther and the caller sees a
      // short count.
      if (n <= 0) break;
      done += n;
    }
    return done;
  }

  int FFd;
  TErrorKind FLastErrorKind = ekOther;
};

class TSystemEnvironment : public TEnvironment {
public:
  std::unique_ptr<TEnvFile> OpenFile(const std::string& path, TOpenMode mode) override {
    const int flags = mode == TOpenMode::omRead        ? O_RDONLY
                      : mode == TOpenMode::omReadWrite ? O_RDWR
                                                       : O_RDWR | O_CREAT | O_TRUNC;
    // O_CLOEXEC keeps the descriptor out of programs the process starts; the mode 0600 counts only
    // when the file is created.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    // A folder can be opened with O_RDONLY, so the type is checked on the descriptor, which cannot
    // come to mean another file in between as a path could.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<TSystemFile>(fd);
  }
  bool FileExists(const std::string& path) override {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
  }
  // Rewriting the attributes proves the right to change them, as a file
  // marked read-only on a share refuses.
  bool FileWritable(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // A privileged process can open a file that has no write bit, so the bits are tested as well
    // as the open.
    const bool writable = ::fstat(fd, &st) == 0 && (st.st_mode & 0222) != 0 && ::fchmod(fd, st.st_mode & 07777) == 0;
    ::close(fd);
    return writable;
  }
  bool RenameFile(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str()) == 0;
  }
  bool LinkFile(const std::string& from, const std::string& to) override {
    return ::link(from.c_str(), to.c_str()) == 0;
  }
  bool RemoveFile(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
  std::vector<std::string> FileNames(const std::string& directory) override {
    std::vector<std::string> names;
    std::error_code ec;
    // When the folder cannot be opened, the iterator starts at its end and the list is empty.
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec))
      if (entry.is_regular_file(ec)) names.push_back(entry.path().filename().string());
    return names;
  }
  std::string ResolvedPath(const std::string& path) override {
    struct stat st;
    // lstat looks at the link itself; only a link in the last component is resolved.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* target = ::realpath(path.c_str(), nullptr);
    // A link whose target is missing keeps its own name.
    if (!target) return path;
    const std::string resolved = target;
    // realpath allocates its result with malloc when given a null buffer, so the caller frees it.
    std::free(target);
    return resolved;
  }
  std::optional<TFileStatus> FileStatus(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return TFileStatus{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                       static_cast<uint64_t>(st.st_nlink), st.st_uid, st.st_gid, st.st_mode & 07777u};
  }
  // Only the owner's group when the owner cannot be given (a process may
  // give a file away only with privileges).
  bool SetOwnerAndMode(const std::string& path, const TFileStatus& status) override {
    // Owner and group go first, because chown can clear the set-user-ID and set-group-ID bits that
    // chmod then restores.
    if (::chown(path.c_str(), status.Owner, status.Group) != 0)
      (void)!::chown(path.c_str(), static_cast<uid_t>(-1), status.Group);
    return ::chmod(path.c_str(), status.Mode & 07777u) == 0;
  }
  bool DirectoryExists(const std::string& path) override {
    std::error_code ec;
    return fs::is_directory(path, ec);
  }
  std::string NewTemporaryFolder() override {
    std::error_code ec;
    // mkdtemp replaces the six X in place, so the pattern must be a writable string and afterwards
    // holds the name of the new folder.
    std::string pattern = (fs::temp_directory_path(ec) / "solvaris-tmp-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) throw EInOutError("Cannot create a folder for temporary files");
    return pattern;
  }
  void RemoveFolder(const std::string& path) override {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  void SyncFolder(const std::string& path) override {
    // An empty path stands for the current folder, as a bare file name has no folder part.
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
  }
  uint64_t TickCount() const override { return GetTickCount(); }
  uint64_t AvailableMemory() const override { return AvailablePhysicalMemory(); }
  int64_t FreeDiskSpace(const std::string& path) override { return DiskFreeSpace(path); }
  // The leading :: reaches the free function; without it the member would call itself.
  TVolumeKind VolumeKind(const std::string& path) override { return ::VolumeKind(path); }
};

}  // namespace

TEnvironment& SystemEnvironment() {
  // Built on the first call, once even when several threads make it together.
  static TSystemEnvironment environment;
  return environment;
}
