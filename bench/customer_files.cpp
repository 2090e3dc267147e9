// The customer files of a comparison and the CPFs to search for.
#include "bench/customer_files.h"

#include <algorithm>

#include "bench/customer_workload.h"
#include "bench/engine_customer_file.h"
#include "bench/sqlite_customer_file.h"
#include "engine/access/customer_table.h"
#include "sample/customer_generator.h"

// Writes one generated sequence of customers to both files, numbering records from 1. SpreadCpfs
// replays that sequence from the same seed, so with the same customer count its CPFs occur in both
// files without reading either.
void WriteCustomerFiles(const std::string& engineFile, const std::string& sqliteFile, int64_t customers) {
  TEngineCustomerFile engine(engineFile, true);
  TSqliteCustomerFile sqlite(sqliteFile);
  sqlite.CreateTable();
  sqlite.Exec("BEGIN");
  TCustomerGenerator generator(kBenchSeed);
  for (int64_t n = 1; n <= customers; ++n) {
    const TCustomer customer = generator.Next();
    engine.Append(customer, static_cast<uint32_t>(n));
    sqlite.Append(customer, static_cast<uint32_t>(n));
  }
  sqlite.Exec("COMMIT");
  engine.Close();
}

std::vector<std::string> SpreadCpfs(int64_t customers, int count) {
  const std::vector<TFieldDef>& columns = CustomerColumns();
  size_t cpfColumn = 0;
  while (columns[cpfColumn].Name != "CPF") ++cpfColumn;
  // For 2500 customers and a count of 1000 the step is 2, and picking ends at n = 1998. With fewer
  // customers than count, the step is 1 and every CPF is returned.
  const int64_t step = std::max<int64_t>(customers / count, 1);
  std::vector<std::string> cpfs;
  TCustomerGenerator generator(kBenchSeed);
  for (int64_t n = 0; n < customers && static_cast<int>(cpfs.size()) < count; ++n) {
    const TCustomer customer = generator.Next();
    if (n % step == 0) cpfs.push_back(std::get<std::string>(customer[cpfColumn]));
  }
  return cpfs;
}
