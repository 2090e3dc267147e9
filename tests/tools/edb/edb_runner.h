// Runs the edb program for tests: a fresh folder per test as its working
// folder, the password variables set only as asked, standard input never a
// terminal; the exit status and both outputs come back.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/sys/temp_dir.h"

struct TRun {
  int Status;
  std::string Out;
  std::string Err;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class EdbTest : public ::testing::Test {
 protected:
  // Runs edb with the arguments (shell words), the password in EDB_PASSWORD
  // and the new password in EDB_NEW_PASSWORD when they are not empty.
  TRun Edb(const std::string& args, const std::string& password = {}, const std::string& newPassword = {}) {
    const std::string err = FDir.File("stderr.txt");
    std::string command = "cd '" + FDir.Path().string() + "' && env -u EDB_PASSWORD -u EDB_NEW_PASSWORD ";
    if (!password.empty()) command += "EDB_PASSWORD='" + password + "' ";
    if (!newPassword.empty()) command += "EDB_NEW_PASSWORD='" + newPassword + "' ";
    command += std::string(EDB_PROGRAM) + " " + args + " </dev/null 2>'" + err + "'";
    TRun run{-1, {}, {}};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.Out.append(buffer, n);
    const int status = pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Err = ReadFile(err);
    return run;
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(FDir.File(name), std::ios::binary) << bytes;
  }

  TTempDir FDir;
};
