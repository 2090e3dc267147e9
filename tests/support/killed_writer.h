// Crash tests of the table layer: a child process posts to a table with a
// flush after each post, reports every completed post through a pipe, and
// dies at a chosen post or when a write passes a file-size limit; and what
// the table then holds when the posts follow the usual pattern. For an
// operation of several writes, a child that dies before its n-th change of
// a file, or sees that change fail or come up short, so that a test can try
// every point of it.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "tests/support/own_database.h"

// The post each record holds after posts 1..completed when the writer
// changes an earlier record at every third post and appends at the others.
inline std::vector<int> PostsAfter(int completed) {
  std::vector<int> records;
  for (int post = 1; post <= completed; ++post) {
    if (post % 3 == 0) {
      records[post / 3 - 1] = post;
    } else {
      records.push_back(post);
    }
  }
  return records;
}

// Runs body in a child process; its wait status.
inline int InChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      body();
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The child opens table T of the database name, asks fileSizeLimit for the
// size no file may pass (0: none), then calls post for 1, 2, ... with a flush
// after each. At killAtPost (0: never) it dies: before that post's flush when
// it is odd, after reporting it when even. Returns the last completed post.
inline int RunKilledWriter(const std::string& name, int killAtPost, const std::function<int64_t()>& fileSizeLimit,
                           const std::function<void(TEasyDataManager&, int)>& post) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return 0;
  }
  const int status = InChild([&] {
    close(pipeFds[0]);
    TOwnDatabase db(name);
    TEasyDataManager table("T", db);
    if (table.OpenTable() != otOk) _exit(4);
    if (const int64_t size = fileSizeLimit(); size > 0) {
      const rlimit limit{static_cast<rlim_t>(size), static_cast<rlim_t>(size)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (int n = 1; n < 10000; ++n) {
      post(table, n);
      if (n == killAtPost && n % 2 == 1) raise(SIGKILL);
      table.FlushBuffers();
      if (write(pipeFds[1], &n, sizeof n) != sizeof n) _exit(5);
      if (n == killAtPost) raise(SIGKILL);
    }
    _exit(6);
  });
  close(pipeFds[1]);
  int completed = 0;
  for (int n = 0; read(pipeFds[0], &n, sizeof n) == sizeof n;) completed = n;
  close(pipeFds[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == SIGKILL || WTERMSIG(status) == SIGXFSZ)) << status;
  if (killAtPost) {
    EXPECT_EQ(completed, killAtPost - killAtPost % 2);
  }
  return completed;
}

// Whether a system call about to run changes a file: writes, syncs, cuts,
// renames, deletes, links and opens that create or truncate.
inline bool ChangesAFile(const __ptrace_syscall_info& call) {
  const uint64_t createOrTruncate = O_CREAT | O_TRUNC;
  switch (call.entry.nr) {
    case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev: case SYS_pwritev2:
    case SYS_fsync: case SYS_fdatasync:
    case SYS_ftruncate: case SYS_truncate: case SYS_fallocate: case SYS_creat:
    case SYS_rename: case SYS_renameat: case SYS_renameat2: case SYS_unlink: case SYS_unlinkat:
    case SYS_link: case SYS_linkat: case SYS_symlink: case SYS_symlinkat:
      return true;
    case SYS_open:
      return (call.entry.args[1] & createOrTruncate) != 0;
    case SYS_openat:
      return (call.entry.args[2] & createOrTruncate) != 0;
    default:
      return false;
  }
}

inline bool WritesData(const __ptrace_syscall_info& call) {
  switch (call.entry.nr) {
    case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev: case SYS_pwritev2:
      return true;
    default:
      return false;
  }
}

// What happens at the chosen change of a file: the process is killed before
// it, the call fails (a write with "no space left", any other change with an
// input/output error) without doing anything, or a write reports that only
// half of its bytes went out (all did; the caller must write the rest again).
enum class TFileChangeFault { Kill, Fail, ShortWrite };

// Runs setup and then body in a child process, and brings fault upon the
// changeNo-th system call of body that changes a file (counted from 1;
// ShortWrite counts only writes of data). True when the fault came; false
// when body finished with fewer changes (then the test has tried every
// point). A child that fails otherwise fails the test: body must handle the
// failures it is given itself. faultedWrite, when given, tells whether the
// call that took the fault wrote data.
inline bool RunWithFaultAtFileChange(int changeNo, TFileChangeFault fault, const std::function<void()>& setup,
                                     const std::function<void()>& body, bool* faultedWrite = nullptr) {
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      setup();
      ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
      raise(SIGSTOP);
      body();
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFSTOPPED(status)) {
    ADD_FAILURE() << "the child ended before its body: " << status;
    return false;
  }
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int changes = 0;
  bool injected = false;
  int signal = 0;  // the SIGSTOP that let us in is not passed on
  for (;;) {
    ptrace(PTRACE_SYSCALL, pid, nullptr, signal);
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    signal = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info call{};
    ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call);
    if (injected || call.op != PTRACE_SYSCALL_INFO_ENTRY || !ChangesAFile(call)) continue;
    if (fault == TFileChangeFault::ShortWrite && !WritesData(call)) continue;
    if (++changes != changeNo) continue;
    injected = true;
    if (faultedWrite) *faultedWrite = WritesData(call);
    if (fault == TFileChangeFault::Kill) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return true;
    }
    // Fail: the call is replaced by none, and its result set on the way out.
    user_regs_struct regs{};
    if (fault == TFileChangeFault::Fail) {
      ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
      regs.orig_rax = static_cast<uint64_t>(-1);
      ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
    }
    ptrace(PTRACE_SYSCALL, pid, nullptr, 0);
    waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status)) break;
    ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
    if (fault == TFileChangeFault::Fail) {
      regs.rax = static_cast<uint64_t>(-static_cast<int64_t>(WritesData(call) ? ENOSPC : EIO));
    } else if (static_cast<int64_t>(regs.rax) > 1) {
      regs.rax /= 2;
    }
    ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return injected;
}

inline bool RunKilledAtFileChange(int changeNo, const std::function<void()>& setup,
                                  const std::function<void()>& body) {
  return RunWithFaultAtFileChange(changeNo, TFileChangeFault::Kill, setup, body);
}
