// The register's file locations.
#include "app/data_files.h"

#include "platform/sys/data_root.h"

// The three paths build on one another from DataRoot(); nothing is created or checked here.
std::filesystem::path ConfigFileName() { return DataRoot() / "SolvarisConfig.ini"; }
std::filesystem::path DataFolder() { return DataRoot() / "Dados"; }
std::filesystem::path LocalDatabaseFile() { return DataFolder() / "Solvaris.edb"; }
