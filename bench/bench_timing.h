// Timing for the benchmarks: a stopwatch that sums the timed parts of a
// loop, a child run of the benchmark itself measured from fork to exit, the
// --customers option, and the line that compares the engine with SQLite.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class TStopwatch {
public:
  // Adds the time that fn takes.
  template <class F>
  void Time(F&& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    FSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  double Seconds() const { return FSeconds; }

private:
  double FSeconds = 0;
};

// The seconds fn takes.
template <class F>
double Seconds(F&& fn) {
  TStopwatch watch;
  watch.Time(fn);
  return watch.Seconds();
}

// The peak resident memory of this process so far, in KB.
int64_t PeakResidentKB();

// Runs this program again with args and returns the seconds from fork to
// its exit; raises when it fails.
double TimeSelf(const std::vector<std::string>& args);
// Runs program with args and returns the seconds from fork to its exit;
// raises when it fails.
double TimeProgram(const std::string& program, const std::vector<std::string>& args);

// The middle value (of an odd count; the upper middle of an even one).
double Median(std::vector<double> values);

// The value of --customers N among the arguments, else fallback.
int64_t CustomersOption(int argc, char** argv, int64_t fallback);

// Prints "what: engine s, SQLite s, ratio r (goal <= g) met|MISSED".
void PrintComparison(const char* what, double engineSeconds, double sqliteSeconds, double goal);
