// edb's data commands: filling a database with sample customers and writing
// a table out as CSV.
#pragma once

#include "tools/edb/commands.h"

// edb sample FILE [--customers N] [--seed S]
int EdbSample(const TEdbArgs& args);
// edb export FILE TABLE [OUT.csv]
int EdbExport(const TEdbArgs& args);
