// The index commands: CREATE [UNIQUE] INDEX and DROP INDEX.
#pragma once

#include <string>
#include <vector>

#include "engine/sql/command/easy_sql_command.h"

// Holds the parsed form of the index commands, filled by Parse from within the constructors and
// then read by the code that executes them.
struct TEasyIndexField {
  std::string FieldName;
  bool desc = false;
  bool nocase = false;
};

class TEasyDDLCreateIndex : public TEasySQLCommand {
public:
  explicit TEasyDDLCreateIndex(TEasyLexer* lex);

  bool Unique = false;
  std::string IndexName;
  std::string TableName;
  std::string Password;
  // In key order as written; a PASSWORD element of the list adds no entry here.
  std::vector<TEasyIndexField> TETIndexFields;

  void Parse() override;

private:
  void ParseColumns();
};

class TEasyDDLDropIndex : public TEasySQLCommand {
public:
  explicit TEasyDDLDropIndex(TEasyLexer* lex);

  std::string TableName;
  std::string IndexName;
  std::string Password;

  void Parse() override;
};
