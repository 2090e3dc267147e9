// Runs the edb program for tests: a fresh folder per test as its working
// folder, the password variables set only as asked, standard input never a
// terminal (unless run on a pseudo-terminal to answer its prompts); the exit
// status and the outputs come back.
#pragma once

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
  // and the new password in EDB_NEW_PASSWORD when they are not empty, and
  // standard input from the file input (in the test's folder).
  TRun Edb(const std::string& args, const std::string& password = {}, const std::string& newPassword = {},
           const std::string& input = "/dev/null") {
    const std::string err = FDir.File("stderr.txt");
    std::string command = "cd '" + FDir.Path().string() + "' && env -u EDB_PASSWORD -u EDB_NEW_PASSWORD ";
    if (!password.empty()) command += "EDB_PASSWORD='" + password + "' ";
    if (!newPassword.empty()) command += "EDB_NEW_PASSWORD='" + newPassword + "' ";
    command += std::string(EDB_PROGRAM) + " " + args + " <'" + input + "' 2>'" + err + "'";
    TRun run{-1, {}, {}};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.Out.append(buffer, n);
    const int status = pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Err = ReadFile(err);
    return run;
  }
  // Runs edb with the arguments (words without quotes) on a pseudo-terminal,
  // no password in the environment, with typed waiting as its input; what
  // it wrote to the terminal (both outputs) comes back in Out.
  TRun EdbOnTerminal(const std::string& args, const std::string& typed) {
    std::vector<std::string> words = {EDB_PROGRAM};
    std::istringstream in(args);
    for (std::string word; in >> word;) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (chdir(FDir.Path().c_str()) != 0) _exit(126);
      unsetenv("EDB_PASSWORD");
      unsetenv("EDB_NEW_PASSWORD");
      execv(argv[0], argv.data());
      _exit(127);
    }
    TRun run{-1, {}, {}};
    if (pid < 0) return run;
    if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) ADD_FAILURE() << "typing";
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) run.Out.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(FDir.File(name), std::ios::binary) << bytes;
  }

  TTempDir FDir;
};
