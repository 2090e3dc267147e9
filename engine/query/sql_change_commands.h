// Running the SQL commands that change data or structure for the query that
// runs the script: INSERT, UPDATE and DELETE (sql_row_changes.cpp), and
// CREATE, ALTER and DROP TABLE, CREATE and DROP INDEX
// (sql_table_definitions.cpp). Each opens the datasets it needs on the
// query's session and database and closes them again, also on failure.
#pragma once

#include <string>

class TEasyQuery;
class TEasySQLCommand;
class TEasySQLInsert;
class TEasySQLUpdate;
class TEasySQLDelete;
class TEasyDDLCreateTable;
class TEasyDDLAlterTable;
class TEasyDDLDropTable;
class TEasyDDLCreateIndex;
class TEasyDDLDropIndex;
class TRudeVivor;

// Runs a command that changes data or structure; false when command is none
// of them (a SELECT). rowsAffected gets the count of changed rows of INSERT,
// UPDATE and DELETE as it grows, so that a failure leaves the count reached.
bool ExecChangeCommand(TEasySQLCommand& command, TEasyQuery& query, int& rowsAffected);

// Native 2158 (VALUES) or 2159 (SELECT) when a row's auto-increment value is
// taken already; the table is left as it was.
void ExecInsert(TEasySQLInsert& command, TEasyQuery& query, int& rowsAffected);
// Native 2157 (and rowsAffected -1) when a new auto-increment value is taken.
void ExecUpdate(TEasySQLUpdate& command, TEasyQuery& query, int& rowsAffected);
void ExecDelete(TEasySQLDelete& command, TEasyQuery& query, int& rowsAffected);

// Native 2117 for a table that exists; any other failure becomes 2014.
void ExecCreateTable(TEasyDDLCreateTable& command, TEasyQuery& query);
// Native 2048 for MODIFY of an unknown column; any other failure becomes 2047.
void ExecAlterTable(TEasyDDLAlterTable& command, TEasyQuery& query);
// Any failure becomes 2033.
void ExecDropTable(TEasyDDLDropTable& command, TEasyQuery& query);
void ExecCreateIndex(TEasyDDLCreateIndex& command, TEasyQuery& query);
void ExecDropIndex(TEasyDDLDropIndex& command, TEasyQuery& query);

// Sets up table for tableName of the query's session and database, with the
// password; in memory when inMemory or the query is (the database then being
// "memory").
void SetUpCommandTable(TRudeVivor& table, TEasyQuery& query, const std::string& tableName,
                       const std::string& password, bool inMemory);
