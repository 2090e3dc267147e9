// TSQLScriptProcessor: turns an SQL script into its list of parsed
// commands: the lexer cuts the script, and the first token of each command
// picks the command class that parses the rest. The whole script is parsed
// before anything runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/lexer/easy_lexer.h"
#include "engine/sql/command/easy_sql_command.h"
#include "platform/db/params.h"

class TSQLScriptProcessor {
public:
  // Raises ETblException for a script without commands (1001), an unknown
  // command, any parse error, or a token left after a command.
  TSQLScriptProcessor(std::string sqlScript, const TParams* params);

  const TEasyLexer& Lexer() const { return *FLex; }
  int QueryCount() const { return static_cast<int>(FQueries.size()); }
  TEasySQLCommand& Query(int index) const { return *FQueries.at(static_cast<size_t>(index)); }

private:
  // Parses the lexer's current command; returns it with the native code
  // that a token left over after it raises.
  std::unique_ptr<TEasySQLCommand> ParseCommand(int32_t& leftoverErrorCode);

  std::unique_ptr<TEasyLexer> FLex;  // declared first: the commands point to it
  std::vector<std::unique_ptr<TEasySQLCommand>> FQueries;
};
