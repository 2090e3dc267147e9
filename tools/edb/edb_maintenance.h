// edb's maintenance commands: compact a database file's container and change
// its password, both by rebuilding the container into a fresh file; repair a
// database, rebuilding its container (optionally dropping damaged inner
// files) and then every table (optionally dropping those that lost records).
#pragma once

#include "tools/edb/commands.h"

int EdbCompact(const TCommandLine& line);
int EdbRepair(const TCommandLine& line);
int EdbPasswd(const TCommandLine& line);
