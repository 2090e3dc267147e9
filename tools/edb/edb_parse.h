// edb parse: shows how the SQL front end reads a script.
#pragma once

#include "tools/edb/commands.h"

// edb parse [SQL]: the SQL (UTF-8) from the arguments or standard input.
int EdbParse(const TCommandLine& line);
