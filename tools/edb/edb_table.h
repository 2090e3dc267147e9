// edb's commands on tables: list the tables of a database and show a table's
// columns; the shell shows them the same way.
#pragma once

#include <ostream>
#include <string>

#include "tools/edb/commands.h"

class TEasyDatabaseManager;

int EdbTables(const TCommandLine& line);
int EdbSchema(const TCommandLine& line);
// The tables of the database, one name a line, in name order.
void PrintTableList(TEasyDatabaseManager& db, std::ostream& out);
// A table's header, columns and indexes; raises for a table the database
// (the file fileName) does not have.
void PrintSchema(TEasyDatabaseManager& db, const std::string& tableUtf8, const std::string& fileName, std::ostream& out);
