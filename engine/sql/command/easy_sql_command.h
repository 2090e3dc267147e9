// TEasySQLCommand: the base of every parsed SQL command, and
// TEasySQLCursorCommand, the base of the commands that produce rows.
// Each concrete command parses its tokens in its constructor.
#pragma once

#include <string>

#include "engine/sql/lexer/easy_parser.h"

class TEasySQLCommand : public TEasyParser {
public:
  using TEasyParser::TEasyParser;

  bool IntoMemory = false;  // the command's table is an in-memory one
};

class TEasySQLCursorCommand : public TEasySQLCommand {
public:
  using TEasySQLCommand::TEasySQLCommand;

  // INTO [MEMORY] [database .] table: where the rows are to be stored.
  std::string IntoDatabase;
  std::string IntoTable;
};
