// TDiskFile over POSIX descriptors. Exclusive files hold a whole-file lock, the
// stand-in for opening without sharing; temporary files vanish when closed.
// Nothing is buffered here: every write goes to the kernel at once, so it
// survives the end of the process (syncing to the medium is left to the
// system, which keeps a flush after every post cheap).
#include "engine/storage/files/disk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/exception.h"
#include "platform/sys/file_lock.h"

TDiskFile::TDiskFile(std::string fileName, std::string path, TAbstractPlainFileSystem* pfsHandle, bool readOnly,
                     bool exclusive, bool temporary)
    : TAbstractFile(std::move(fileName), pfsHandle, readOnly, exclusive, temporary), FPath(std::move(path)) {}

TDiskFile::~TDiskFile() { Close(); }

void TDiskFile::Open(bool create) {
  Close();
  if (create) {
    FHandle = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    FReadOnly = false;
  } else {
    if (!FReadOnly) FHandle = ::open(FPath.c_str(), O_RDWR | O_CLOEXEC);
    if (FHandle < 0) {
      FHandle = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC);
      if (FHandle >= 0) FReadOnly = true;
    }
  }
  if (FHandle >= 0 && FExclusive && !FReadOnly && !TryLockFileExclusive(FHandle)) {
    ::close(FHandle);
    FHandle = -1;
  }
  if (FHandle < 0) throw EInOutError((create ? "Cannot create file \"" : "Cannot open file \"") + FPath + "\"");
  FPosition = 0;
}

void TDiskFile::Close() {
  if (FHandle < 0) return;
  ::close(FHandle);
  FHandle = -1;
  if (FTemporary) ::unlink(FPath.c_str());
}

int64_t TDiskFile::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  while (FHandle >= 0 && done < count) {
    const ssize_t n = ::pread(FHandle, static_cast<char*>(buffer) + done, count - done, FPosition + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  FPosition += done;
  return done;
}

int64_t TDiskFile::Write(const void* buffer, int64_t count) {
  if (FReadOnly) return 0;
  int64_t done = 0;
  FWriteFailureKind = ekOther;
  while (FHandle >= 0 && done < count) {
    const ssize_t n = ::pwrite(FHandle, static_cast<const char*>(buffer) + done, count - done, FPosition + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FWriteFailureKind = WriteErrorKind(errno);
    if (n <= 0) break;
    done += n;
  }
  FPosition += done;
  return done;
}

int64_t TDiskFile::Seek(int64_t offset, int origin) {
  const int64_t from = origin == 0 ? 0 : origin == 1 ? FPosition : GetSize();
  if (from + offset >= 0) FPosition = from + offset;
  return FPosition;
}

int64_t TDiskFile::GetSize() {
  struct stat st;
  return FHandle >= 0 && ::fstat(FHandle, &st) == 0 ? st.st_size : 0;
}

void TDiskFile::SetSize(int64_t size) {
  if (FReadOnly || FHandle < 0) throw EInOutError("Cannot set size of file \"" + FPath + "\"");
  if (::ftruncate(FHandle, size) != 0)
    throw EInOutError("Cannot set size of file \"" + FPath + "\"", WriteErrorKind(errno));
}
