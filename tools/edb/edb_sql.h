// edb sql: runs a query on a database file and shows its rows.
#pragma once

#include "tools/edb/commands.h"

// edb sql FILE [SQL] [--csv]
int EdbSql(const TCommandLine& line);
