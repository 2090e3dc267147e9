// Whole-file locks over open-file-description locks (F_OFD_SETLK): unlike
// classic POSIX record locks they belong to the open description, so two
// opens of one file in the same process exclude each other too.
#include "platform/sys/file_lock.h"

#include <fcntl.h>

namespace {

// Sets a lock of the given type over the whole file without waiting.
bool SetWholeFileLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however it grows
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

bool TryLockFileExclusive(int fd) { return SetWholeFileLock(fd, F_WRLCK); }

bool TryLockFileShared(int fd) { return SetWholeFileLock(fd, F_RDLCK); }

void UnlockFile(int fd) { SetWholeFileLock(fd, F_UNLCK); }
