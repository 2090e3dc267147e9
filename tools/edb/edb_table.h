// edb's commands on tables: list the tables of a database and show a table's
// columns.
#pragma once

#include "tools/edb/commands.h"

int EdbTables(const TEdbArgs& args);
int EdbSchema(const TEdbArgs& args);
