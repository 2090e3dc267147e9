// Whole-file locks between two opens of one file, in one process and across
// two processes.
#include "platform/sys/file_lock.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/sys/temp_dir.h"

namespace {

enum class TLock { Exclusive, Shared };

bool TryLock(int fd, TLock lock) { return lock == TLock::Exclusive ? TryLockFileExclusive(fd) : TryLockFileShared(fd); }

const char* Name(TLock lock) { return lock == TLock::Exclusive ? "exclusive" : "shared"; }

// A lock held first and one tried second: only two shared locks go together.
struct TLockCase {
  TLock first, second;
  bool secondTaken;
};

const TLockCase kLockCases[] = {
    {TLock::Exclusive, TLock::Exclusive, false},
    {TLock::Exclusive, TLock::Shared, false},
    {TLock::Shared, TLock::Exclusive, false},
    {TLock::Shared, TLock::Shared, true},
};

class FileLock : public testing::Test {
protected:
  // A fresh read-write open of the test file; closed with the fixture.
  int OpenFile() {
    int fd = open(FDir.File("db.edb").c_str(), O_RDWR | O_CREAT, 0644);
    EXPECT_GE(fd, 0);
    FOpen.push_back(fd);
    return fd;
  }
  void TearDown() override {
    for (int fd : FOpen) close(fd);
  }

  // Runs the attempt in a child process and returns whether it succeeded.
  static bool InChild(const std::function<bool()>& attempt) {
    pid_t pid = fork();
    if (pid == 0) _exit(attempt() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  TTempDir FDir;
  std::vector<int> FOpen;
};

}  // namespace

TEST_F(FileLock, TwoOpensInOneProcess) {
  for (const TLockCase& c : kLockCases) {
    SCOPED_TRACE(testing::Message() << Name(c.first) << " then " << Name(c.second));
    int holder = OpenFile(), other = OpenFile();
    ASSERT_TRUE(TryLock(holder, c.first));
    EXPECT_EQ(TryLock(other, c.second), c.secondTaken);
    UnlockFile(holder);
    UnlockFile(other);
  }
}

TEST_F(FileLock, TwoProcesses) {
  for (const TLockCase& c : kLockCases) {
    SCOPED_TRACE(testing::Message() << Name(c.first) << " then " << Name(c.second));
    int holder = OpenFile();
    ASSERT_TRUE(TryLock(holder, c.first));
    EXPECT_EQ(InChild([&] { return TryLock(OpenFile(), c.second); }), c.secondTaken);
    UnlockFile(holder);
  }
}

TEST_F(FileLock, ReleasedByUnlockAndByClose) {
  int holder = OpenFile(), other = OpenFile();
  ASSERT_TRUE(TryLockFileExclusive(holder));
  EXPECT_FALSE(InChild([&] { return TryLockFileExclusive(OpenFile()); }));
  UnlockFile(holder);
  EXPECT_TRUE(InChild([&] { return TryLockFileExclusive(OpenFile()); }));
  EXPECT_TRUE(TryLockFileExclusive(other));

  // The lock of a description ends with its last descriptor.
  close(other);
  FOpen.erase(std::find(FOpen.begin(), FOpen.end(), other));
  EXPECT_TRUE(InChild([&] { return TryLockFileExclusive(OpenFile()); }));
}

TEST_F(FileLock, ReLockingOneDescriptionSucceeds) {
  // The holder may change its own lock: a reader that becomes the writer.
  int fd = OpenFile();
  EXPECT_TRUE(TryLockFileShared(fd));
  EXPECT_TRUE(TryLockFileExclusive(fd));
  EXPECT_TRUE(TryLockFileExclusive(fd));
}

TEST_F(FileLock, UnusableDescriptor) {
  EXPECT_FALSE(TryLockFileExclusive(-1));
  EXPECT_FALSE(TryLockFileShared(-1));
  // An exclusive lock needs a descriptor open for writing.
  int readOnly = open(FDir.File("db.edb").c_str(), O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(readOnly, 0);
  FOpen.push_back(readOnly);
  EXPECT_FALSE(TryLockFileExclusive(readOnly));
  EXPECT_TRUE(TryLockFileShared(readOnly));
}
