// edb import: appends the rows of a CSV file to a table.
#pragma once

#include "tools/edb/commands.h"

// edb import FILE TABLE FILE.csv
int EdbImport(const TCommandLine& line);
