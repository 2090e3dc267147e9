// Repairing a whole database: container, tables, container again.
#include "engine/storage/table/database_repair.h"

#include <vector>

#include "engine/storage/container/container_repair.h"
#include "engine/storage/container/single_file_system.h"
#include "engine/storage/files/esfs_plain_file_system.h"
#include "engine/storage/files/pfs_manager.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/table/table_repair.h"

namespace {

// Reports a percent and tells whether the caller asked to stop.
class TRepairProgress {
public:
  // Keeps a reference, so the options must outlive this object.
  explicit TRepairProgress(const TDatabaseRepairOptions& options) : FOptions(options) {}
  void Report(double percent) {
    // The callback receives the flag itself, already true if a stop was asked for earlier.
    if (FOptions.OnProgress) FOptions.OnProgress(percent, FCancelled);
  }
  bool Cancelled() const { return FCancelled; }
  void Cancel() { FCancelled = true; }

private:
  const TDatabaseRepairOptions& FOptions;
  bool FCancelled = false;
};

// Rebuilds the container with its progress mapped onto [from, to].
bool Rebuild(TESingleFileSystem& container, bool dropDamaged, TRepairProgress& progress, double from, double to,
             std::string& log) {
  // The callback captures this call's parameters by reference, so it is removed on both ways out,
  // return and exception. With a range of 0 to 45, the container's 50 percent is reported as 22.5.
  container.OnProgress = [&](int percent, bool& cancel) {
    progress.Report(from + (to - from) * percent / 100.0);
    cancel = progress.Cancelled();
  };
  bool done = false;
  try {
    done = container.Repair(log, dropDamaged);
  } catch (...) {
    container.OnProgress = nullptr;
    throw;
  }
  container.OnProgress = nullptr;
  return done;
}

// The password that opens the table: the database's, else one asked for
// until it fits; nothing when the caller gives none.
std::optional<std::string> TablePassword(TEasyDatabaseManager& database, const std::string& table,
                                         const std::string& password, const TDatabaseRepairOptions& options) {
  std::string candidate = password;
  // The database's password is tried first, so a table it opens never causes a question. Without
  // an OnTablePassword callback the first misfit ends the search.
  while (!TablePasswordFits(database, table, candidate)) {
    std::optional<std::string> typed = options.OnTablePassword ? options.OnTablePassword(table) : std::nullopt;
    if (!typed) return std::nullopt;
    candidate = std::move(*typed);
  }
  return candidate;
}

}  // namespace

TDatabaseRepairResult RepairDatabase(TEasyDatabaseManager& database, const std::string& password,
                                     const TDatabaseRepairOptions& options, std::string& log) {
  TDatabaseRepairResult result;
  TRepairProgress progress(options);
  progress.Report(0);
  // Null when the database has no such file system; both container rebuilds are then skipped and
  // the tables get the whole range of 0 to 100.
  auto* store = dynamic_cast<TESFSPlainFileSystem*>(database.Registry().FindPFS(database.DatabaseName(), fsmESFS));
  TESingleFileSystem* container = store ? &store->Container() : nullptr;
  if (container) {
    result.Done = Rebuild(*container, options.DropDamaged, progress, 0, 45, log);
    // The files the rebuild could not save are still in the untouched file.
    if (container->LastError() == kErrRepairUnsaved) {
      result.ContainerUnsaved = true;
      return result;
    }
  }
  progress.Report(container ? 45 : 0);
  const double tablesFrom = container ? 45 : 0;
  const double tablesTo = container ? 90 : 100;
  const std::vector<std::string> tables = database.GetNonTempTablesList();
  // A stop is noticed only between tables: the progress callback given to RepairTable has no way
  // to pass it on, so the table in hand is finished first.
  for (size_t done = 0; done < tables.size() && !progress.Cancelled(); ++done) {
    const std::string& table = tables[done];
    if (!database.aaFileExists(table + ".dat", fsmDefault)) continue;
    const std::optional<std::string> tablePassword = TablePassword(database, table, password, options);
    // No password counts as a stop by the caller, which also skips the second rebuild.
    if (!tablePassword) {
      progress.Cancel();
      break;
    }
    // With a container and 9 tables each share is 45 / 9 = 5, so the third table runs from 55 to
    // 60. The loop body needs at least one table, so the divisor is not zero.
    const double share = (tablesTo - tablesFrom) / static_cast<double>(tables.size());
    const double start = tablesFrom + share * static_cast<double>(done);
    std::string tableLog;
    const auto tableProgress = [&](int percent) { progress.Report(start + share * percent / 100.0); };
    if (!RepairTable(database, table, *tablePassword, tableLog, tableProgress)) {
      // One damaged table does not end the repair; the loop goes on and Done stays false.
      result.Done = false;
      log += "Table \"" + table + "\" repaired with errors. Error log:\r\n" + tableLog + "\r\n";
      if (options.DropDamaged) {
        TEasyDataManager(table, database).DeleteTable();
        log += "Table deleted.\r\n";
      }
    }
    progress.Report(start + share);
  }
  // Rebuild stands left of the && so that it runs even when a table has already made Done false.
  // It passes false for dropDamaged whatever the options say.
  if (container && !progress.Cancelled()) result.Done = Rebuild(*container, false, progress, 90, 100, log) && result.Done;
  progress.Report(100);
  if (progress.Cancelled()) {
    result.Cancelled = true;
    result.Done = false;
    log += "\r\nRepairDatabase cancelled. Original database file restored.";
  }
  return result;
}
