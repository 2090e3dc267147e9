// TEasySQLDelete: DELETE FROM table [WHERE condition]. The rows to delete
// are found by the internal SELECT * FROM table [WHERE condition].
#pragma once

#include <memory>
#include <string>

#include "engine/sql/command/easy_sql_command.h"
#include "engine/sql/command/easy_sql_select.h"

class TEasySQLDelete : public TEasySQLCommand {
public:
  explicit TEasySQLDelete(TEasyLexer* lex);

  std::unique_ptr<TEasySQLSelect> InternalSelecter;
  std::string TableName;
  bool FullDelete = false;  // no WHERE clause: every row goes

  void Parse() override;
};
