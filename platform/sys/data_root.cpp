// The data root from the environment.
#include "platform/sys/data_root.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

// Takes the first non-empty of SOLVARIS_HOME, HOME and the password entry's folder, else "/"; only
// SOLVARIS_HOME gets no `Solvaris` appended.
std::filesystem::path DataRoot() {
  if (const char* home = std::getenv("SOLVARIS_HOME"); home && *home) return home;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : "/";
  }
  return std::filesystem::path(home) / "Solvaris";
}
