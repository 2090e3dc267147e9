// edb check: the integrity check of a database file, its container and its
// tables, printed one finding a line.
#pragma once

#include "tools/edb/commands.h"

int EdbCheck(const TCommandLine& line);
