// table_bench: the customer table against SQLite on the same generated
// customers, in one run:
//   1. appending them one at a time with a flush after each, as posting a
//      record does (SQLite: one INSERT per row in autocommit, synchronous
//      off), also showing the bytes written per post early and late;
//   2. opening the table cold in a new process and counting its records
//      (SQLite: SELECT count(*) in a new process), timed from fork to exit,
//      the median of five children each;
//   3. declaring an index on NOME (SQLite: CREATE INDEX).
//
//   table_bench [--customers N]   (default 100000)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/customer_workload.h"
#include "bench/engine_customer_file.h"
#include "bench/process_io.h"
#include "bench/sqlite_customer_file.h"
#include "engine/storage/table/easy_data_manager.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int64_t kPostSample = 1000;  // posts whose written bytes are shown

// The child of step 2: prints the count and fails unless it is expected.
int CountEngine(const std::string& fileName, int64_t expected) {
  TEngineCustomerFile file(fileName, false);
  const int64_t count = file.Table().RecordCount();
  file.Close();
  return count == expected ? 0 : 1;
}

int CountSqlite(const std::string& fileName, int64_t expected) {
  TSqliteCustomerFile file(fileName);
  return file.QueryInteger(std::string("SELECT count(*) FROM ") + kCustomerTableName) == expected ? 0 : 1;
}

// Written bytes per post over the first and the last posts of the run.
struct TPostWrites {
  double First = 0;
  double Last = 0;
};

double AppendEngine(const std::string& fileName, int64_t customers, TPostWrites& writes) {
  TStopwatch watch;
  TEngineCustomerFile file(fileName, true);
  TCustomerGenerator generator(kBenchSeed);
  const int64_t sample = std::min(kPostSample, customers);
  int64_t sampleStart = 0;
  for (int64_t n = 1; n <= customers; ++n) {
    const TCustomer customer = generator.Next();
    if (n == 1 || n == customers - sample + 1) sampleStart = BytesWrittenByProcess();
    watch.Time([&] {
      file.Append(customer, static_cast<uint32_t>(n));
      file.Table().FlushBuffers();
    });
    if (n == sample) writes.First = double(BytesWrittenByProcess() - sampleStart) / sample;
    if (n == customers) writes.Last = double(BytesWrittenByProcess() - sampleStart) / sample;
  }
  watch.Time([&] { file.Close(); });
  return watch.Seconds();
}

double AppendSqlite(const std::string& fileName, int64_t customers) {
  TStopwatch watch;
  TSqliteCustomerFile file(fileName);
  file.CreateTable();
  TCustomerGenerator generator(kBenchSeed);
  for (int64_t n = 1; n <= customers; ++n) {
    const TCustomer customer = generator.Next();
    watch.Time([&] { file.Append(customer, static_cast<uint32_t>(n)); });
  }
  return watch.Seconds();
}

double IndexEngine(const std::string& fileName) {
  TStopwatch watch;
  TEngineCustomerFile file(fileName, false);
  watch.Time([&] { file.Table().AddIndex("IX_NOME", "NOME", false, "", "", 0); });
  file.Close();
  return watch.Seconds();
}

double IndexSqlite(const std::string& fileName) {
  TStopwatch watch;
  TSqliteCustomerFile file(fileName);
  watch.Time([&] { file.Exec(std::string("CREATE INDEX IX_NOME ON ") + kCustomerTableName + " (NOME)"); });
  return watch.Seconds();
}

int Run(int64_t customers) {
  TTempDir dir;
  const std::string engineFile = dir.File("customers.edb"), sqliteFile = dir.File("customers.sqlite");
  const std::string count = std::to_string(customers);
  std::printf("table_bench: %lld customers in %s\n", static_cast<long long>(customers), dir.Path().c_str());

  TPostWrites writes;
  const double engineAppend = AppendEngine(engineFile, customers, writes);
  const double sqliteAppend = AppendSqlite(sqliteFile, customers);
  PrintComparison("1. append + flush per row", engineAppend, sqliteAppend, 2.0);
  std::printf("   bytes written per post: %.0f over the first %lld posts, %.0f over the last\n", writes.First,
              static_cast<long long>(std::min(kPostSample, customers)), writes.Last);

  // Five children each, taken in turn, so that neither side alone pays for
  // loading the program's libraries the first time; the median of each.
  std::vector<double> engineCounts, sqliteCounts;
  for (int run = 0; run < 5; ++run) {
    engineCounts.push_back(TimeSelf({"--count-engine", engineFile, count}));
    sqliteCounts.push_back(TimeSelf({"--count-sqlite", sqliteFile, count}));
  }
  PrintComparison("2. cold open + count", Median(engineCounts), Median(sqliteCounts), 1.0);

  const double engineIndex = IndexEngine(engineFile);
  const double sqliteIndex = IndexSqlite(sqliteFile);
  PrintComparison("3. index on NOME", engineIndex, sqliteIndex, 1.5);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "--count-engine") return CountEngine(argv[2], std::atoll(argv[3]));
    if (argc == 4 && mode == "--count-sqlite") return CountSqlite(argv[2], std::atoll(argv[3]));
    return Run(CustomersOption(argc, argv, 100000));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "table_bench: %s\n", e.what());
    return 1;
  }
}
