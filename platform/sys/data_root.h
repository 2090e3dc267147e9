// The data root: the folder that holds the configuration file and the data
// folder `Dados`, `$SOLVARIS_HOME` when set, else `Solvaris` in the user's
// home folder.
#pragma once

#include <filesystem>

std::filesystem::path DataRoot();
