// edb's commands on tables: list the tables of a database and show a table's
// columns.
#pragma once

#include "tools/edb/commands.h"

int EdbTables(const TCommandLine& line);
int EdbSchema(const TCommandLine& line);
