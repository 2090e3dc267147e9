// TEasySQLUpdate: UPDATE table SET column = value, ... [WHERE condition].
// The rows to change are found by an internal SELECT of the assigned
// columns from the table with the same WHERE clause.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/command/easy_sql_command.h"
#include "engine/sql/command/easy_sql_select.h"
#include "engine/sql/expr/etbl_expression.h"

class TEasySQLUpdate : public TEasySQLCommand {
public:
  explicit TEasySQLUpdate(TEasyLexer* lex);

  std::string TableName;
  std::string Password;
  std::vector<std::string> FieldNames;
  std::vector<std::unique_ptr<TETblExpression>> FieldValues;
  std::unique_ptr<TEasySQLSelect> InternalSelecter;

  void Parse() override;

private:
  // Rewrites the command's tokens into the internal SELECT; whereTokenNo is
  // where the WHERE clause starts (the end when there is none).
  void RewriteAsSelect(const TToken& tableToken, int32_t whereTokenNo);
};
