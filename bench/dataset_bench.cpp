// dataset_bench: browsing and editing the customer table through the
// engine's dataset against SQLite on the same generated customers:
//   1. opening the database and the table, Last, First, walking every row
//      reading every field, RecordCount (SQLite: opening and preparing
//      SELECT *, stepping it reading every column, SELECT count(*)), and the
//      walk once more with the table in memory; each side in a child
//      process of its own so that its peak resident memory is its own;
//   2. 1 000 edits of the name of customers spread over the table, each
//      posted (SQLite: the same UPDATEs in autocommit, synchronous off),
//      the engine's last writes included; once on a freshly opened table
//      and once after every record was read (the table in the data
//      manager's cache);
//   3. 1 000 Locates of customers by CPF through an index on the CPF
//      (SQLite: SELECT * by CPF through an index on it, reading one row).
// Prints the figures, then "ratio NAME VALUE" lines and the resident
// memory of both walks.
//
//   dataset_bench [--customers N]   (default 100000)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench/bench_timing.h"
#include "bench/customer_files.h"
#include "bench/field_reads.h"
#include "bench/sqlite_customer_file.h"
#include "engine/access/customer_table.h"
#include "engine/access/easy_database.h"
#include "engine/access/rude_vivor.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/sys/temp_dir.h"

namespace {

constexpr int kEdits = 1000;

// The children of step 1: print "name seconds" lines and the peak memory.
int WalkEngine(const std::string& fileName) {
  TEasyDatabase database;
  TRudeVivor table;
  int64_t sum = 0, count = 0;
  const double open = Seconds([&] {
    database.SetDatabaseName("Bench");
    database.SetDatabaseFileName(fileName);
    database.Open();
    table.SetDatabaseName("Bench");
    table.SetTableName(kCustomerTableName);
    table.Open();
  });
  const double last = Seconds([&] { table.Last(); });
  const double first = Seconds([&] { table.First(); });
  auto walkAll = [&] {
    for (table.First(); !table.Eof(); table.Next())
      for (int i = 0; i < table.FieldCount(); ++i) sum += ReadField(table.Fields(i));
  };
  const double walk = Seconds(walkAll);
  const double rss = static_cast<double>(PeakResidentKB());
  const double again = Seconds(walkAll);
  const double recordCount = Seconds([&] { count = table.RecordCount(); });
  std::printf("open %.6f\nlast %.6f\nfirst %.6f\nwalk %.6f\nagain %.6f\ncount %.6f\nrows %lld\nsum %lld\nrss %.0f\n",
              open, last, first, walk, again, recordCount, static_cast<long long>(count),
              static_cast<long long>(sum), rss);
  return 0;
}

int WalkSqlite(const std::string& fileName) {
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  int64_t sum = 0, rows = 0, count = 0;
  const double open = Seconds([&] {
    if (sqlite3_open(fileName.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + fileName);
    sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + kCustomerTableName).c_str(), -1, &select, nullptr);
  });
  auto walkAll = [&] {
    rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      ++rows;
      sum += ReadSqliteRow(select);
    }
    sqlite3_reset(select);
  };
  const double walk = Seconds(walkAll);
  const double rss = static_cast<double>(PeakResidentKB());
  const double again = Seconds(walkAll);
  sqlite3_finalize(select);
  const double recordCount = Seconds([&] {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM ") + kCustomerTableName).c_str(), -1, &statement,
                       nullptr);
    sqlite3_step(statement);
    count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
  });
  sqlite3_close(db);
  std::printf("open %.6f\nwalk %.6f\nagain %.6f\ncount %.6f\nrows %lld\nsum %lld\nrss %.0f\n", open, walk, again,
              recordCount, static_cast<long long>(count), static_cast<long long>(sum), rss);
  return rows == count ? 0 : 1;
}

// Runs this program with the mode and the file and reads its "name value"
// lines.
std::map<std::string, double> RunChild(const char* mode, const std::string& fileName) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) throw std::runtime_error("cannot find this program");
  self[length] = '\0';
  const std::string command = std::string("'") + self + "' " + mode + " '" + fileName + "'";
  FILE* child = popen(command.c_str(), "r");
  if (!child) throw std::runtime_error("cannot run " + command);
  std::map<std::string, double> figures;
  char name[64];
  double value = 0;
  while (std::fscanf(child, "%63s %lf", name, &value) == 2) figures[name] = value;
  if (pclose(child) != 0) throw std::runtime_error(std::string("the child ") + mode + " failed");
  return figures;
}

// The customer table of a database file, open through a database component.
struct TOpenCustomers {
  TEasyDatabase Database;
  TRudeVivor Table;

  explicit TOpenCustomers(const std::string& fileName) {
    Database.SetDatabaseName("Bench");
    Database.SetDatabaseFileName(fileName);
    Database.Open();
    Table.SetDatabaseName("Bench");
    Table.SetTableName(kCustomerTableName);
    Table.Open();
  }
};

// With warm set, every record is read once before the clock starts, so
// that only the dataset's and the data manager's own work is timed.
double EditEngine(const std::string& fileName, int64_t customers, bool warm) {
  TOpenCustomers open(fileName);
  TRudeVivor& table = open.Table;
  if (warm)
    for (table.First(); !table.Eof(); table.Next()) {
    }
  const int64_t step = std::max<int64_t>(customers / kEdits, 1);
  return Seconds([&] {
    for (int i = 0; i < kEdits; ++i) {
      table.SetRecNo(static_cast<int>(1 + (i * step) % customers));
      table.Edit();
      table.FieldByName("NOME").SetAsString("EDITADO " + std::to_string(i));
      table.Post();
    }
    table.DataManager()->FlushBuffers();
  });
}

// The index on the CPF is declared in memory and every record read once (as
// the register's grid has them) before the clock starts.
double LocateEngine(const std::string& fileName, const std::vector<std::string>& cpfs) {
  TOpenCustomers open(fileName);
  TRudeVivor& table = open.Table;
  table.DataManager()->AddIndex("IX_CPF", "CPF", true, "", "", 0);
  for (table.First(); !table.Eof(); table.Next()) {
  }
  size_t found = 0;
  const double seconds = Seconds([&] {
    for (const std::string& cpf : cpfs)
      if (table.Locate("CPF", {cpf}, 0) && table.FieldByName("CPF").AsString() == cpf) ++found;
  });
  if (found != cpfs.size()) throw std::runtime_error("the engine did not locate every CPF");
  return seconds;
}

double LocateSqlite(const std::string& fileName, const std::vector<std::string>& cpfs) {
  sqlite3* db = nullptr;
  sqlite3_open(fileName.c_str(), &db);
  sqlite3_exec(db, (std::string("CREATE INDEX IF NOT EXISTS IX_CPF ON ") + kCustomerTableName + " (CPF)").c_str(),
               nullptr, nullptr, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + kCustomerTableName + " WHERE CPF = ?").c_str(), -1,
                     &select, nullptr);
  size_t found = 0;
  const double seconds = Seconds([&] {
    for (const std::string& cpf : cpfs) {
      sqlite3_bind_text(select, 1, cpf.data(), static_cast<int>(cpf.size()), SQLITE_STATIC);
      if (sqlite3_step(select) == SQLITE_ROW && sqlite3_column_bytes(select, 0) >= 0) ++found;
      sqlite3_reset(select);
    }
  });
  sqlite3_finalize(select);
  sqlite3_close(db);
  if (found != cpfs.size()) throw std::runtime_error("SQLite did not find every CPF");
  return seconds;
}

double EditSqlite(const std::string& fileName, int64_t customers) {
  const int64_t step = std::max<int64_t>(customers / kEdits, 1);
  sqlite3* db = nullptr;
  sqlite3_open(fileName.c_str(), &db);
  sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(db, (std::string("UPDATE ") + kCustomerTableName + " SET NOME = ? WHERE ID = ?").c_str(), -1,
                     &update, nullptr);
  const double seconds = Seconds([&] {
    for (int i = 0; i < kEdits; ++i) {
      const std::string name = "EDITADO " + std::to_string(i);
      sqlite3_bind_text(update, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(update, 2, 1 + (i * step) % customers);
      if (sqlite3_step(update) != SQLITE_DONE) throw std::runtime_error("UPDATE failed");
      sqlite3_reset(update);
    }
  });
  sqlite3_finalize(update);
  sqlite3_close(db);
  return seconds;
}

int Run(int64_t customers) {
  TTempDir dir;
  const std::string engineFile = dir.File("customers.edb"), sqliteFile = dir.File("customers.sqlite");
  std::printf("dataset_bench: %lld customers in %s\n", static_cast<long long>(customers), dir.Path().c_str());
  WriteCustomerFiles(engineFile, sqliteFile, customers);
  // The CPFs of customers spread over the table, for step 3.
  const std::vector<std::string> cpfs = SpreadCpfs(customers, kEdits);

  const std::map<std::string, double> engine = RunChild("--walk-engine", engineFile);
  const std::map<std::string, double> sqlite = RunChild("--walk-sqlite", sqliteFile);
  if (engine.at("rows") != static_cast<double>(customers) || sqlite.at("rows") != static_cast<double>(customers))
    throw std::runtime_error("a side did not see every customer");
  std::printf("1. engine: open %.3f s, Last %.3f s, First %.3f s, RecordCount %.6f s\n", engine.at("open"),
              engine.at("last"), engine.at("first"), engine.at("count"));
  std::printf("   SQLite: open and prepare %.3f s, count(*) %.6f s\n", sqlite.at("open"), sqlite.at("count"));
  PrintComparison("1. walk reading every field", engine.at("walk"), sqlite.at("walk"), 1.0);
  PrintComparison("   walking again", engine.at("again"), sqlite.at("again"), 1.0);
  std::printf("   peak resident memory of the first walk: engine %.0f KB, SQLite %.0f KB\n", engine.at("rss"),
              sqlite.at("rss"));

  const double engineEdits = EditEngine(engineFile, customers, false);
  const double sqliteEdits = EditSqlite(sqliteFile, customers);
  PrintComparison("2. 1000 edits posted", engineEdits, sqliteEdits, 2.0);
  const double warmEdits = EditEngine(engineFile, customers, true);
  const double sqliteAgain = EditSqlite(sqliteFile, customers);
  PrintComparison("   the same, table cached", warmEdits, sqliteAgain, 2.0);
  const double engineLocates = LocateEngine(engineFile, cpfs);
  const double sqliteLocates = LocateSqlite(sqliteFile, cpfs);
  PrintComparison("3. 1000 Locates by an indexed CPF", engineLocates, sqliteLocates, 2.0);

  std::printf("ratio walk %.3f\n", engine.at("walk") / sqlite.at("walk"));
  std::printf("ratio walk_again %.3f\n", engine.at("again") / sqlite.at("again"));
  std::printf("ratio edits %.3f\n", engineEdits / sqliteEdits);
  std::printf("ratio edits_cached %.3f\n", warmEdits / sqliteAgain);
  std::printf("ratio locate %.3f\n", engineLocates / sqliteLocates);
  std::printf("rss_kb engine_walk %.0f\nrss_kb sqlite_walk %.0f\n", engine.at("rss"), sqlite.at("rss"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 3 && mode == "--walk-engine") return WalkEngine(argv[2]);
    if (argc == 3 && mode == "--walk-sqlite") return WalkSqlite(argv[2]);
    return Run(CustomersOption(argc, argv, 100000));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dataset_bench: %s\n", e.what());
    return 1;
  }
}
