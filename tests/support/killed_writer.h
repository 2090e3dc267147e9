// Crash tests of the table layer: a child process posts to a table with a
// flush after each post, reports every completed post through a pipe, and
// dies at a chosen post or when a write passes a file-size limit; and what
// the table then holds when the posts follow the usual pattern.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"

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
    TEasyDatabaseManager db(name);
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
