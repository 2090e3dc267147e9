// A database for tests that opens its files in a store registry of its own:
// everything it opened closes when it goes, so a test needs no clean-up and
// the next step (another process, a copy, a check of the bytes) finds the
// files closed.
#pragma once

#include <string>

#include "engine/storage/files/pfs_manager.h"
#include "engine/storage/table/easy_database_manager.h"

// The registry is a base so that it is made before the database and goes
// after it.
struct TOwnRegistry {
  TPFSManager OwnRegistry;
};

class TOwnDatabase : private TOwnRegistry, public TEasyDatabaseManager {
public:
  explicit TOwnDatabase(std::string databaseName, std::string password = {}, TDatabaseFileMode fileMode = dfmNormal,
                        bool inMemory = false, bool readOnly = false)
      : TEasyDatabaseManager(std::move(databaseName), std::move(password), fileMode, inMemory, readOnly, OwnRegistry) {}
};
