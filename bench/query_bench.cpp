// query_bench: the register's queries through the engine's query component
// against SQLite on the same generated customers. Each query is opened,
// counted and walked reading every field of every row (SQLite: prepared and
// stepped reading every column); the median of three runs counts:
//   all        select * from SOLVARIS
//   letter_m   the letter filter for "M" (LIKE 'M%' on Nome)
//   contains   a search for a text in NOME, a common one and a rare one
//   group_city SELECT CIDADE, COUNT(*) ... GROUP BY CIDADE
//   order_nome select * ... ORDER BY NOME
//   locate     1 000 Locates by CPF on the open register query, through an
//              index on the CPF (SQLite: SELECT * by CPF through an index)
// Each side runs in a child process of its own, so that its peak resident
// memory is its own. Prints the figures, then "ratio NAME VALUE" lines and
// the resident memory of both sides.
//
//   query_bench [--customers N]   (default 100000)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench/bench_timing.h"
#include "bench/customer_files.h"
#include "bench/field_reads.h"
#include "bench/sqlite_customer_file.h"
#include "engine/access/easy_database.h"
#include "engine/query/easy_query.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/db/field.h"
#include "platform/sys/temp_dir.h"

namespace {

constexpr int kRuns = 3;
constexpr int kLocates = 1000;

struct TBenchQuery {
  const char* Name;
  const char* Sql;
  double Goal;
};

const TBenchQuery kQueries[] = {
    {"all", "select * from SOLVARIS", 1.0},
    {"letter_m", "select * from SOLVARIS where Nome like 'M%'", 1.0},
    {"contains_common", "select * from SOLVARIS where NOME like '%SILVA%'", 1.0},
    {"contains_rare", "select * from SOLVARIS where NOME like '%LUCAS BARBOSA%'", 1.0},
    {"group_city", "SELECT CIDADE, COUNT(*) FROM SOLVARIS GROUP BY CIDADE", 1.5},
    {"order_nome", "select * from SOLVARIS order by NOME", 1.5},
};

// The children: "name seconds" and "name_rows count" lines, and the peak
// memory.
int RunEngine(const std::string& fileName, int64_t customers) {
  TEasyDatabase database;
  database.SetDatabaseName("Bench");
  database.SetDatabaseFileName(fileName);
  database.Open();
  auto newQuery = [](const std::string& sql) {
    auto query = std::make_unique<TEasyQuery>();
    query->SetDatabaseName("Bench");
    query->RequestLive = true;
    query->SetParamCheck(false);
    query->SQL().Add(sql);
    return query;
  };
  int64_t sum = 0;
  for (const TBenchQuery& q : kQueries) {
    std::vector<double> times;
    int64_t rows = 0;
    for (int run = 0; run < kRuns; ++run) {
      times.push_back(Seconds([&] {
        auto query = newQuery(q.Sql);
        query->Open();
        rows = query->RecordCount();
        for (query->First(); !query->Eof(); query->Next())
          for (int i = 0; i < query->FieldCount(); ++i) sum += ReadField(query->Fields(i));
      }));
    }
    std::printf("%s %.6f\n%s_rows %lld\n", q.Name, Median(times), q.Name, static_cast<long long>(rows));
  }
  // Locate on the register's query, through an index on the CPF declared in
  // memory before the clock starts.
  auto query = newQuery("select * from SOLVARIS");
  query->Open();
  query->DataManager()->AddIndex("IX_CPF", "CPF", true, "", "", 0);
  const std::vector<std::string> cpfs = SpreadCpfs(customers, kLocates);
  size_t found = 0;
  const double locate = Seconds([&] {
    for (const std::string& cpf : cpfs)
      if (query->Locate("CPF", {cpf}, 0) && query->FieldByName("CPF").AsString() == cpf) ++found;
  });
  if (found != cpfs.size()) throw std::runtime_error("the engine did not locate every CPF");
  std::printf("locate %.6f\nsum %lld\nrss %lld\n", locate, static_cast<long long>(sum),
              static_cast<long long>(PeakResidentKB()));
  return 0;
}

int RunSqlite(const std::string& fileName, int64_t customers) {
  sqlite3* db = nullptr;
  if (sqlite3_open(fileName.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + fileName);
  // The engine's LIKE tells case apart.
  sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
  int64_t sum = 0;
  for (const TBenchQuery& q : kQueries) {
    std::vector<double> times;
    int64_t rows = 0;
    for (int run = 0; run < kRuns; ++run) {
      times.push_back(Seconds([&] {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, q.Sql, -1, &select, nullptr) != SQLITE_OK)
          throw std::runtime_error(sqlite3_errmsg(db));
        rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
          ++rows;
          sum += ReadSqliteRow(select);
        }
        sqlite3_finalize(select);
      }));
    }
    std::printf("%s %.6f\n%s_rows %lld\n", q.Name, Median(times), q.Name, static_cast<long long>(rows));
  }
  sqlite3_exec(db, "CREATE INDEX IF NOT EXISTS IX_CPF ON SOLVARIS (CPF)", nullptr, nullptr, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM SOLVARIS WHERE CPF = ?", -1, &select, nullptr);
  const std::vector<std::string> cpfs = SpreadCpfs(customers, kLocates);
  size_t found = 0;
  const double locate = Seconds([&] {
    for (const std::string& cpf : cpfs) {
      sqlite3_bind_text(select, 1, cpf.data(), static_cast<int>(cpf.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(select) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(select); ++i) sqlite3_column_text(select, i);
        ++found;
      }
      sqlite3_reset(select);
    }
  });
  sqlite3_finalize(select);
  sqlite3_close(db);
  if (found != cpfs.size()) throw std::runtime_error("SQLite did not find every CPF");
  std::printf("locate %.6f\nsum %lld\nrss %lld\n", locate, static_cast<long long>(sum),
              static_cast<long long>(PeakResidentKB()));
  return 0;
}

// Runs this program with the mode, the file and the count and reads its
// "name value" lines.
std::map<std::string, double> RunChild(const char* mode, const std::string& fileName, int64_t customers) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) throw std::runtime_error("cannot find this program");
  self[length] = '\0';
  const std::string command =
      std::string("'") + self + "' " + mode + " '" + fileName + "' " + std::to_string(customers);
  FILE* child = popen(command.c_str(), "r");
  if (!child) throw std::runtime_error("cannot run " + command);
  std::map<std::string, double> figures;
  char name[64];
  double value = 0;
  while (std::fscanf(child, "%63s %lf", name, &value) == 2) figures[name] = value;
  if (pclose(child) != 0) throw std::runtime_error(std::string("the child ") + mode + " failed");
  return figures;
}

int Run(int64_t customers) {
  TTempDir dir;
  const std::string engineFile = dir.File("customers.edb"), sqliteFile = dir.File("customers.sqlite");
  std::printf("query_bench: %lld customers in %s\n", static_cast<long long>(customers), dir.Path().c_str());
  WriteCustomerFiles(engineFile, sqliteFile, customers);

  const std::map<std::string, double> engine = RunChild("--engine", engineFile, customers);
  const std::map<std::string, double> sqlite = RunChild("--sqlite", sqliteFile, customers);
  for (const TBenchQuery& q : kQueries) {
    const std::string rows = std::string(q.Name) + "_rows";
    if (engine.at(rows) != sqlite.at(rows))
      throw std::runtime_error(std::string("the sides disagree on the rows of ") + q.Name);
    const std::string what = std::string(q.Name) + " (" + std::to_string(static_cast<long long>(engine.at(rows))) +
                             " rows, open + count + walk)";
    PrintComparison(what.c_str(), engine.at(q.Name), sqlite.at(q.Name), q.Goal);
  }
  PrintComparison("locate: 1000 Locates by an indexed CPF", engine.at("locate"), sqlite.at("locate"), 1.0);
  std::printf("peak resident memory: engine %.0f KB, SQLite %.0f KB\n", engine.at("rss"), sqlite.at("rss"));
  for (const TBenchQuery& q : kQueries) std::printf("ratio %s %.3f\n", q.Name, engine.at(q.Name) / sqlite.at(q.Name));
  std::printf("ratio locate %.3f\n", engine.at("locate") / sqlite.at("locate"));
  std::printf("rss_kb engine %.0f\nrss_kb sqlite %.0f\n", engine.at("rss"), sqlite.at("rss"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "--engine") return RunEngine(argv[2], std::stoll(argv[3]));
    if (argc == 4 && mode == "--sqlite") return RunSqlite(argv[2], std::stoll(argv[3]));
    return Run(CustomersOption(argc, argv, 100000));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "query_bench: %s\n", e.what());
    return 1;
  }
}
