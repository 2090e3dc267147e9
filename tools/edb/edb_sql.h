// edb sql: runs SQL on a database file: a script (the argument, or standard
// input) or, with a terminal on standard input and no argument, the
// interactive shell.
#pragma once

#include "tools/edb/commands.h"

// edb sql FILE [SQL] [--csv]
int EdbSql(const TCommandLine& line);
