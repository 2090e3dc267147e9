// Timing for the benchmarks.
#include "bench/bench_timing.h"

#include <sys/resource.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

// Times whole child processes on a steady clock and supplies the median, option and report helpers
// for the benchmarks. TimeSelf resolves the running executable and hands it to TimeProgram, which
// forks, executes, waits and turns any end other than exit status 0 into an exception. The
// functions share no state.
double TimeProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of all, which must stay unchanged until execv.
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Output still buffered here appears before anything the child prints.
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the exit handlers inherited from the parent, and
    // 127 makes the parent throw.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(program + " failed");
  return seconds;
}

double TimeSelf(const std::vector<std::string>& args) {
  return TimeProgram(std::filesystem::read_symlink("/proc/self/exe").string(), args);
}

double Median(std::vector<double> values) {
  // Only the middle position is put in order: {4, 1, 3, 2} takes index 2 and gives 3. The list
  // must not be empty.
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

int64_t CustomersOption(int argc, char** argv, int64_t fallback) {
  // Stops before the last argument so that argv[i + 1] is a real value; a trailing --customers
  // gives the fallback.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--customers") == 0) {
      const int64_t value = std::atoll(argv[i + 1]);
      if (value <= 0) throw std::runtime_error("--customers needs a number above 0");
      return value;
    }
  return fallback;
}

void PrintComparison(const char* what, double engineSeconds, double sqliteSeconds, double goal) {
  const double ratio = engineSeconds / sqliteSeconds;
  std::printf("%-28s engine %8.3f s   SQLite %8.3f s   ratio %6.2f (goal <= %.1f) %s\n", what, engineSeconds,
              sqliteSeconds, ratio, goal, ratio <= goal ? "met" : "MISSED");
}

int64_t PeakResidentKB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
