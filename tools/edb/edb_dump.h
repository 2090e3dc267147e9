// edb dump: a database's tables as SQL text that rebuilds them through
// edb sql.
#pragma once

#include "tools/edb/commands.h"

// edb dump FILE [TABLE...] [--output FILE]
int EdbDump(const TCommandLine& line);
