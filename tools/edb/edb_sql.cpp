// edb sql: the SQL (the argument, or standard input) runs statement by
// statement through the query component on the database file: a query's
// rows are shown as an aligned table with a header and a row count, or with
// --csv as CSV in export's formats; changes run and show nothing. The whole
// script is parsed first, so a script with a mistake anywhere changes
// nothing; a statement that fails stops the script, and what the statements
// before it did stays. Without an argument and with a terminal on standard
// input, edb sql is an interactive shell instead.
#include "tools/edb/edb_sql.h"

#include <unistd.h>

#include <iostream>
#include <iterator>

#include "engine/sql/command/sql_script_processor.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "tools/edb/edb_line_editor.h"
#include "tools/edb/edb_options.h"
#include "tools/edb/edb_output.h"
#include "tools/edb/edb_session.h"
#include "tools/edb/edb_shell.h"
#include "tools/edb/edb_statements.h"

int EdbSql(const TCommandLine& line) {
  const std::string& fileName = line.Positional[0];
  RefuseStandardOutputOnto(fileName);
  const bool shell = line.Positional.size() == 1 && ::isatty(STDIN_FILENO);
  std::string sql;
  if (line.Positional.size() > 1) sql = line.Positional[1];
  else if (!shell) sql.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  if (!shell) TSQLScriptProcessor(Utf8ToAnsi(sql), nullptr);  // raises for a mistake anywhere in the script

  const std::string password = PasswordOfDatabase(line);
  TEdbSession session(fileName, password);
  const TEdbRowsMode mode = line.Has("--csv") ? TEdbRowsMode::Csv : TEdbRowsMode::Table;
  if (shell) {
    std::cout << "edb sql on " << fileName << "; statements end with \";\", .help for the shell's commands\n";
    TEdbLineEditor editor;
    TEdbShell shellOnTerminal(session, std::cout, std::cerr);
    shellOnTerminal.SetMode(mode);
    shellOnTerminal.Run(editor);
    return 0;
  }
  TSqlStatementReader reader;
  std::vector<std::string> statements = reader.Add(sql);
  if (std::string last = reader.Finish(); !last.empty()) statements.push_back(std::move(last));
  for (const std::string& statement : statements) session.Run(statement, std::cout, mode, false);
  std::cout.flush();
  if (!std::cout) throw Exception("cannot write the rows to standard output");
  return 0;
}
