// The integrity check of a database container, beyond what opening it
// verifies: every page in use read back against its checksum, the directory
// chain, every inner file's page-map chain, every page used exactly once and
// marked in use in the free-space maps, and no page in use that nothing
// references; the directory's fields for what they can hold (flags, names,
// page maps only for files, every table's files together). The file is
// opened read-only and never changed; damage of any kind becomes a finding,
// never a crash, and the work is bounded by the file's size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/environment.h"

enum TCheckSeverity {
  csDamage,  // data is lost or at risk: the file cannot be trusted as it is
  csLeak,    // space that nothing uses is held; no data is lost
  csWarning, // a value no program stores (a date of day 0): the data is readable, but suspect
};

// One thing the check found wrong: where (a page, a file, a table) and what.
// Both texts are Windows-1252, as the names inside the file are.
struct TCheckFinding {
  TCheckSeverity Severity;
  std::string Place;
  std::string Text;
};

struct TContainerCheckResult {
  bool Opened = false;           // the header was read and the password accepted
  bool PasswordRefused = false;  // the container is encrypted and the password does not unlock it
  int64_t PagesChecked = 0;      // pages read back against their checksums
  int32_t FilesChecked = 0;      // inner files whose page maps were followed
  std::vector<TCheckFinding> Findings;
};

// The check of the container file in env (the operating system's files
// unless a test gives another environment).
TContainerCheckResult CheckContainer(const std::string& fileName, std::string_view password,
                                     TEnvironment& env = SystemEnvironment());
