// A readable dump of a parsed SQL command: its class, its clauses and its
// expression trees as TestTree prints them. For diagnostics and tests.
#pragma once

#include <string>

#include "engine/sql/command/easy_sql_command.h"

// Lines of ANSI text, indented by two blanks per level.
std::string DumpCommand(const TEasySQLCommand& command);
