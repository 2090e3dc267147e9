// edb's maintenance commands on a database file's container: compact it,
// repair it (optionally dropping damaged inner files) and change its
// password, all by rebuilding the container into a fresh file.
#pragma once

#include "tools/edb/commands.h"

int EdbCompact(const TEdbArgs& args);
int EdbRepair(const TEdbArgs& args);
int EdbPasswd(const TEdbArgs& args);
