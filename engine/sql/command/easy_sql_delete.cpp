// TEasySQLDelete: rewriting a DELETE into its internal SELECT.
#include "engine/sql/command/easy_sql_delete.h"

TEasySQLDelete::TEasySQLDelete(TEasyLexer* lex) : TEasySQLCommand(lex) { Parse(); }

void TEasySQLDelete::Parse() {
  TSQLCommand& command = FLex->CurrentCommand();
  if (command.NumTokens() < 2) Error(2081);
  // DELETE becomes "select *", so the rest reads as the SELECT's FROM and WHERE.
  TToken select = command.Tokens[0];
  select.ReservedWord = rwSELECT;
  select.Text = "select";
  TToken star = select;
  star.TokenType = tktString;
  star.ReservedWord = rwNone;
  star.Text = "*";
  command.Tokens[0] = star;
  command.Tokens.insert(command.Tokens.begin(), select);
  SetCurrentTokenNo(0);
  InternalSelecter = std::make_unique<TEasySQLSelect>(FLex);
  GetCurrentToken();
  const TETblTableReference& table = *InternalSelecter->FromTables.front();
  TableName = table.TableName;
  IntoMemory = table.InMemory;
  FullDelete = !InternalSelecter->SearchCondition;
}
