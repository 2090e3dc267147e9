// register_bench: the register window on generated customers against
// SQLite doing the same reading. The window runs offscreen in a child
// process of its own (so that its peak resident memory is its own) on a data
// root holding the customers, and times:
//   - start: building the window, opening the database and the register
//     query, and painting it with the grid's first rows;
//   - the letter filter "M" and the search of "SILVA" anywhere in NOME,
//     each with the grid painted;
//   - scrolling the whole register from the first row to the last, painted.
// SQLite, in a child too, opens the file and steps through the same SELECTs
// (the whole table for the start and for reaching the last row).
// Goals: each at most SQLite's time plus 150 ms of window setup.
// Prints the figures, "ratio NAME VALUE" lines and both peak memories.
//
//   register_bench [--customers N]   (default 100000)
#include <unistd.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <sqlite3.h>

#include "app/data_files.h"
#include "app/main_form.h"
#include "bench/bench_timing.h"
#include "bench/customer_files.h"
#include "engine/access/customer_table.h"
#include "platform/sys/temp_dir.h"
#include "platform/ui/application.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/ini_file.h"
#include "platform/ui/scripted_dialog_service.h"

namespace {

constexpr double kWindowSetup = 0.150;

// The child with the window: the data root is given by SOLVARIS_HOME.
int RunWindow(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  app.setApplicationName("Solvaris");
  TScriptedDialogService dialogs;  // nothing is asked; a message would be recorded
  SetDialogService(&dialogs);
  std::unique_ptr<TMainForm> form;
  auto paint = [&] { form->DBGrid1->viewport()->repaint(); };
  const double start = Seconds([&] {
    form = std::make_unique<TMainForm>();
    form->resize(1024, 768);
    form->show();
    form->repaint();
  });
  const int all = form->DBGrid1->Model().rowCount();
  const double letter = Seconds([&] {
    form->LetterClick('M');
    paint();
  });
  const int letterRows = form->DBGrid1->Model().rowCount();
  const double search = Seconds([&] {
    form->ComboBox1->setEditText("NOME");
    form->FilterCondition->setEditText("SILVA");
    form->Button6Click();
    paint();
  });
  const int searchRows = form->DBGrid1->Model().rowCount();
  form->Button10Click();
  paint();
  const double scroll = Seconds([&] {
    form->DBGrid1->scrollToBottom();
    paint();
  });
  const long long rowsRead = form->DBGrid1->Model().RowsRead();
  std::printf("start %.6f\nletter %.6f\nsearch %.6f\nscroll %.6f\nrows %d\nletter_rows %d\nsearch_rows %d\n"
              "rows_read %lld\nmessages %zu\nrss %lld\n",
              start, letter, search, scroll, all, letterRows, searchRows, rowsRead, dialogs.Shown().size(),
              static_cast<long long>(PeakResidentKB()));
  form.reset();
  SetDialogService(nullptr);
  return 0;
}

// Steps through a SELECT reading every column; the number of rows.
int64_t Step(sqlite3* db, const std::string& sql, int64_t& sum) {
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot prepare " + sql);
  int64_t rows = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    ++rows;
    for (int i = 0; i < sqlite3_column_count(select); ++i) {
      sqlite3_column_text(select, i);
      sum += sqlite3_column_bytes(select, i);
    }
  }
  sqlite3_finalize(select);
  return rows;
}

int RunSqlite(const std::string& fileName) {
  sqlite3* db = nullptr;
  int64_t sum = 0, all = 0, letterRows = 0, searchRows = 0;
  const std::string select = std::string("SELECT * FROM ") + kCustomerTableName;
  const double start = Seconds([&] {
    if (sqlite3_open(fileName.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + fileName);
    all = Step(db, select, sum);
  });
  const double letter = Seconds([&] { letterRows = Step(db, select + " WHERE NOME LIKE 'M%'", sum); });
  const double search = Seconds([&] { searchRows = Step(db, select + " WHERE NOME LIKE '%SILVA%'", sum); });
  const double scroll = Seconds([&] { Step(db, select, sum); });
  sqlite3_close(db);
  std::printf("start %.6f\nletter %.6f\nsearch %.6f\nscroll %.6f\nrows %lld\nletter_rows %lld\nsearch_rows %lld\n"
              "sum %lld\nrss %lld\n",
              start, letter, search, scroll, static_cast<long long>(all), static_cast<long long>(letterRows),
              static_cast<long long>(searchRows), static_cast<long long>(sum),
              static_cast<long long>(PeakResidentKB()));
  return 0;
}

// Runs this program with the arguments and reads its "name value" lines.
std::map<std::string, double> RunChild(const std::string& arguments) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) throw std::runtime_error("cannot find this program");
  self[length] = '\0';
  const std::string command = std::string("'") + self + "' " + arguments;
  FILE* child = popen(command.c_str(), "r");
  if (!child) throw std::runtime_error("cannot run " + command);
  std::map<std::string, double> figures;
  char name[64];
  double value = 0;
  while (std::fscanf(child, "%63s %lf", name, &value) == 2) figures[name] = value;
  if (pclose(child) != 0) throw std::runtime_error("the child " + arguments + " failed");
  return figures;
}

void Compare(const char* what, const char* name, double window, double sqlite) {
  const bool met = window <= sqlite + kWindowSetup;
  std::printf("%-28s window %.3f s, SQLite %.3f s (goal <= SQLite + %.3f s) %s\n", what, window, sqlite,
              kWindowSetup, met ? "met" : "MISSED");
  std::printf("ratio %s %.3f\n", name, window / sqlite);
}

int Run(int64_t customers) {
  TTempDir dir;
  const std::filesystem::path home = dir.Path() / "home";
  std::filesystem::create_directories(home / "Dados");
  const std::string engineFile = (home / "Dados" / "Solvaris.edb").string();
  const std::string sqliteFile = dir.File("customers.sqlite");
  std::printf("register_bench: %lld customers in %s\n", static_cast<long long>(customers), dir.Path().c_str());
  WriteCustomerFiles(engineFile, sqliteFile, customers);
  TIniFile config(home / "SolvarisConfig.ini");
  config.WriteString(kConfigSection, "Servidor", engineFile);
  config.WriteString(kConfigSection, "Base", kLocal);

  setenv("SOLVARIS_HOME", home.c_str(), 1);
  const std::map<std::string, double> window = RunChild("--window");
  const std::map<std::string, double> sqlite = RunChild("--sqlite '" + sqliteFile + "'");
  for (const char* rows : {"rows", "letter_rows", "search_rows"})
    if (window.at(rows) != sqlite.at(rows)) throw std::runtime_error(std::string("the sides differ in ") + rows);
  if (window.at("messages") != 0) throw std::runtime_error("the window showed a message");
  std::printf("rows: %.0f, letter M %.0f, SILVA %.0f; rows the grid read: %.0f\n", window.at("rows"),
              window.at("letter_rows"), window.at("search_rows"), window.at("rows_read"));
  Compare("start to shown", "start", window.at("start"), sqlite.at("start"));
  Compare("letter filter M", "letter_m", window.at("letter"), sqlite.at("letter"));
  Compare("search SILVA in NOME", "search", window.at("search"), sqlite.at("search"));
  Compare("scroll first to last row", "scroll", window.at("scroll"), sqlite.at("scroll"));
  std::printf("peak resident memory: window %.0f KB, SQLite %.0f KB\n", window.at("rss"), sqlite.at("rss"));
  std::printf("rss_kb window %.0f\nrss_kb sqlite %.0f\n", window.at("rss"), sqlite.at("rss"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--window") return RunWindow(argc, argv);
    if (argc == 3 && mode == "--sqlite") return RunSqlite(argv[2]);
    return Run(CustomersOption(argc, argv, 100000));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "register_bench: %s\n", e.what());
    return 1;
  }
}
