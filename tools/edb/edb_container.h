// edb's commands on the database file's container: create it, show its
// header, list, copy in and out, delete, rename inner files and make folders.
#pragma once

#include "tools/edb/commands.h"

int EdbCreate(const TEdbArgs& args);
int EdbInfo(const TEdbArgs& args);
int EdbLs(const TEdbArgs& args);
int EdbPut(const TEdbArgs& args);
int EdbGet(const TEdbArgs& args);
int EdbRm(const TEdbArgs& args);
int EdbMv(const TEdbArgs& args);
int EdbMkdir(const TEdbArgs& args);
