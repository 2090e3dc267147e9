// edb's commands on the database file's container: create it, show its
// header, list, copy in and out, delete, rename inner files and make folders.
#pragma once

#include "tools/edb/commands.h"

int EdbCreate(const TCommandLine& line);
int EdbInfo(const TCommandLine& line);
int EdbLs(const TCommandLine& line);
int EdbPut(const TCommandLine& line);
int EdbGet(const TCommandLine& line);
int EdbRm(const TCommandLine& line);
int EdbMv(const TCommandLine& line);
int EdbMkdir(const TCommandLine& line);
