// edb parse: prints the lexer's dump of a script, then each parsed command
// with its class, its clauses and its expression trees. A script that does
// not parse prints the error's message and fails.
#include "tools/edb/edb_parse.h"

#include <iostream>
#include <iterator>

#include "engine/sql/command/sql_command_dump.h"
#include "engine/sql/command/sql_script_processor.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

int EdbParse(const TCommandLine& line) {
  std::string sql;
  const std::vector<std::string>& args = line.Positional;
  if (args.empty()) {
    sql.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    for (size_t i = 0; i < args.size(); ++i) sql += (i ? " " : "") + args[i];
  }
  const std::string script = Utf8ToAnsi(sql);
  try {
    // The dump comes from a lexer of its own: parsing rewrites the tokens of
    // UPDATE and DELETE.
    std::cout << AnsiToUtf8(TEasyLexer(script, nullptr).Test(true));
    TSQLScriptProcessor processor(script, nullptr);
    for (int i = 0; i < processor.QueryCount(); ++i)
      std::cout << "Command #" << i + 1 << ":\n" << AnsiToUtf8(DumpCommand(processor.Query(i)));
    return 0;
  } catch (const Exception& e) {
    std::cerr << AnsiToUtf8(e.Message()) << "\n";
    return 1;
  }
}
