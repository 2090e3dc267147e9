// edb's data commands: filling a database with sample customers and writing
// a table out as CSV.
#pragma once

#include "tools/edb/commands.h"

// edb sample FILE [--customers N] [--seed S]
int EdbSample(const TCommandLine& line);
// edb export FILE TABLE [OUT.csv]
int EdbExport(const TCommandLine& line);
