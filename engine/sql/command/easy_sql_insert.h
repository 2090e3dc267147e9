// TEasySQLInsert: INSERT INTO table [( columns )] VALUES ( values ) or
// INSERT INTO table [( columns )] SELECT ...
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/command/easy_sql_command.h"
#include "engine/sql/command/easy_sql_select.h"
#include "engine/sql/expr/etbl_expression.h"

class TEasySQLInsert : public TEasySQLCommand {
public:
  explicit TEasySQLInsert(TEasyLexer* lex);

  std::string TableName;
  std::string Password;
  std::vector<std::string> FieldNames;
  std::vector<std::unique_ptr<TETblExpression>> FieldValues;
  std::unique_ptr<TEasySQLSelect> InternalSelecter;  // the SELECT form

  void Parse() override;

private:
  void ParseColumns();
  void ParseValues();
};
