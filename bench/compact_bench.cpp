// compact_bench: compacting the database file (what `edb compact` does)
// against copying it with /bin/cp and against SQLite's VACUUM of the same
// data, in one run. Both sides first get the same generated customers, then
// lose every third one and have their observations made longer, so that the
// engine's file holds freed records and freed BLOB blocks. Prints the times,
// the ratios and the file sizes before and after.
//
//   compact_bench [--customers N]   (default 100000)
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/customer_workload.h"
#include "bench/engine_customer_file.h"
#include "bench/sqlite_customer_file.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/container/page_file_manager.h"
#include "engine/storage/container/single_file_system.h"
#include "tests/support/temp_dir.h"

namespace {

// Fills the engine's file, deletes every third customer and lengthens the
// observations; returns the customers left.
int64_t PrepareEngine(const std::string& fileName, int64_t customers) {
  TEngineCustomerFile file(fileName, true);
  TEasyDataManager& table = file.Table();
  TCustomerGenerator generator(kBenchSeed);
  for (int64_t n = 1; n <= customers; ++n) file.Append(generator.Next(), static_cast<uint32_t>(n));
  table.FlushBuffers();
  std::vector<uint8_t> record(table.Layout().recInfoBufferSize);
  // From the end, so that the last record moved into a gap has been seen.
  for (int64_t recNo = table.RecordCount() - 1; recNo >= 0; --recNo) {
    table.ReadRecord(recNo, record.data());
    if (IsDeletedCustomer(table.Layout().RecordID(record.data()))) table.aaDeleteRecord(-1, recNo);
  }
  const int obs = table.InternalGetFieldNo("OBS", true);
  for (int64_t recNo = 0; recNo < table.RecordCount(); ++recNo) {
    const std::string before = table.aaReadBLOBValue(obs, recNo);
    if (before.empty()) continue;
    table.ReadRecord(recNo, record.data());
    table.aaWriteBLOBValue(LongerObservation(before, table.Layout().RecordID(record.data())), obs, recNo);
  }
  const int64_t left = table.RecordCount();
  file.Close();
  return left;
}

void PrepareSqlite(const std::string& fileName, int64_t customers) {
  TSqliteCustomerFile file(fileName);
  file.CreateTable();
  file.Exec("BEGIN");
  TCustomerGenerator generator(kBenchSeed);
  for (int64_t n = 1; n <= customers; ++n) file.Append(generator.Next(), static_cast<uint32_t>(n));
  file.Exec("COMMIT");
  file.Exec("BEGIN");
  file.Exec(std::string("DELETE FROM ") + kCustomerTableName + " WHERE ID % 3 = 0");
  TCustomerGenerator again(kBenchSeed);
  const int obs = static_cast<int>(std::find_if(CustomerColumns().begin(), CustomerColumns().end(),
                                                [](const TFieldDef& c) { return c.Name == "OBS"; }) -
                                   CustomerColumns().begin());
  for (int64_t n = 1; n <= customers; ++n) {
    const TCustomer customer = again.Next();
    const uint32_t id = static_cast<uint32_t>(n);
    if (const std::string* before = std::get_if<std::string>(&customer[obs]); before && !IsDeletedCustomer(id))
      file.SetObservation(id, LongerObservation(*before, id));
  }
  file.Exec("COMMIT");
}

double CompactEngine(const std::string& fileName) {
  TStopwatch watch;
  std::string log;
  bool done = false;
  watch.Time([&] {
    TESingleFileSystem fs(fileName, kOpenReadWrite);
    done = fs.Repair(log, false);
  });
  if (!done) throw std::runtime_error("compaction failed:\n" + log);
  return watch.Seconds();
}

double VacuumSqlite(const std::string& fileName) {
  TStopwatch watch;
  watch.Time([&] {
    TSqliteCustomerFile file(fileName);
    file.Exec("VACUUM");
  });
  return watch.Seconds();
}

double MiB(const std::string& fileName) { return double(std::filesystem::file_size(fileName)) / (1024 * 1024); }

int Run(int64_t customers) {
  TTempDir dir;
  const std::string engineFile = dir.File("customers.edb"), sqliteFile = dir.File("customers.sqlite");
  std::printf("compact_bench: %lld customers in %s\n", static_cast<long long>(customers), dir.Path().c_str());
  const int64_t left = PrepareEngine(engineFile, customers);
  PrepareSqlite(sqliteFile, customers);
  const double engineBefore = MiB(engineFile), sqliteBefore = MiB(sqliteFile);

  const double copy = TimeProgram("/bin/cp", {engineFile, dir.File("copy.edb")});
  std::filesystem::remove(dir.File("copy.edb"));
  const double engine = CompactEngine(engineFile);
  const double sqlite = VacuumSqlite(sqliteFile);

  {
    TEngineCustomerFile check(engineFile, false);
    if (check.Table().RecordCount() != left) throw std::runtime_error("the compacted table lost customers");
  }
  PrintComparison("compaction vs VACUUM", engine, sqlite, 1.5);
  std::printf("%-28s engine %8.3f s   cp     %8.3f s   ratio %6.2f\n", "compaction vs cp", engine, copy, engine / copy);
  std::printf("file sizes (MiB): engine %.2f -> %.2f   SQLite %.2f -> %.2f   (%lld customers left)\n", engineBefore,
              MiB(engineFile), sqliteBefore, MiB(sqliteFile), static_cast<long long>(left));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(CustomersOption(argc, argv, 100000));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "compact_bench: %s\n", e.what());
    return 1;
  }
}
