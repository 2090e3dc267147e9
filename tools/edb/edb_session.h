// TEdbSession: a database file opened for SQL, as edb sql and its shell use
// it. Each statement runs through the query component: a query's rows are
// written as an aligned table with a row count, or as CSV in export's
// formats; a statement that changes data runs through ExecSQL and reports
// the rows it changed.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "engine/access/easy_database.h"
#include "engine/access/easy_session.h"
#include "engine/query/easy_query.h"

class TEasyDatabaseManager;

enum class TEdbRowsMode { Table, Csv };

class TEdbSession {
public:
  // Opens the file with the password (empty for none); raises as the
  // database component does.
  TEdbSession(const std::string& fileName, const std::string& password);
  ~TEdbSession();
  TEdbSession(const TEdbSession&) = delete;
  TEdbSession& operator=(const TEdbSession&) = delete;

  const std::string& FileName() const { return FFileName; }
  // The tables of the open file.
  TEasyDatabaseManager& Files();

  // Runs one statement (UTF-8 text): a query writes its rows to out in the
  // mode; a change writes "N rows affected" when reportChanges is set.
  void Run(const std::string& statement, std::ostream& out, TEdbRowsMode mode, bool reportChanges);

private:
  // Keeps a table open while INSERTs write to it: each INSERT opens and
  // closes the table, and while another dataset holds it the table stays
  // in memory instead of being written out and synced every time. A
  // statement that changes the structure lets go of every held table first.
  void Hold(const std::string& tableName, const std::string& password);

  std::string FFileName;
  // The database's files are opened in the session's own store registry,
  // so they close when the session goes.
  TEasySession FSession;
  TEasyDatabase FDatabase;
  TEasyQuery FQuery;
  std::map<std::string, std::unique_ptr<TEasyDataset>> FHeldTables;
};
