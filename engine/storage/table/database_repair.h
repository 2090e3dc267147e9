// Repairing a whole database: the container of a database file is rebuilt
// first (dropping damaged inner files only when asked), then every table is
// repaired by copying it into a fresh one, and then, for a container, a
// second rebuild gives the pages of the originals back to the volume instead
// of leaving a file twice the size. The database component and edb both
// repair through here.
#pragma once

#include <functional>
#include <optional>
#include <string>

class TEasyDatabaseManager;

struct TDatabaseRepairOptions {
  bool DropDamaged = false;
  // Percent of the whole repair; setting cancel stops it before the next
  // table (a container rebuild in progress restores the original file).
  std::function<void(double percent, bool& cancel)> OnProgress;
  // A password for an enciphered table the database's password does not
  // open; nothing cancels the repair.
  std::function<std::optional<std::string>(const std::string& tableName)> OnTablePassword;
};

struct TDatabaseRepairResult {
  bool Done = true;        // nothing was lost or left damaged
  bool Cancelled = false;  // the log says the original was restored
  // The container would have lost inner files it could not read: it was
  // left as it was and no table was touched.
  bool ContainerUnsaved = false;
};

// Repairs the open database, appending the findings to log. Raises when the
// container cannot be rebuilt at all.
TDatabaseRepairResult RepairDatabase(TEasyDatabaseManager& database, const std::string& password,
                                     const TDatabaseRepairOptions& options, std::string& log);
