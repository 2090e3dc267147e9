// TSQLScriptProcessor: choosing the command class of each command.
#include "engine/sql/command/sql_script_processor.h"

#include "engine/errors/etbl_exception.h"
#include "engine/sql/command/easy_ddl_index.h"
#include "engine/sql/command/easy_ddl_table.h"
#include "engine/sql/command/easy_sql_delete.h"
#include "engine/sql/command/easy_sql_insert.h"
#include "engine/sql/command/easy_sql_union.h"
#include "engine/sql/command/easy_sql_update.h"

// Drives the lexer through the script one command at a time and keeps the resulting command
// objects in script order. Building a command object parses it through the shared lexer, so the
// lexer's position afterwards shows whether the command's text was used up. ParseCommand picks the
// class and sets the error code for surplus text before parsing starts; the loop here makes the
// check and stores the command. An exception at any step ends the construction, so no partly
// parsed script is left behind.
TSQLScriptProcessor::TSQLScriptProcessor(std::string sqlScript, const TParams* params)
    : FLex(std::make_unique<TEasyLexer>(std::move(sqlScript), params)) {
  if (FLex->NumCommands() == 0) throw ETblException(1001, "");
  while (FLex->GetNextCommand()) {
    int32_t leftoverErrorCode = 0;
    std::unique_ptr<TEasySQLCommand> command = ParseCommand(leftoverErrorCode);
    TToken leftover;
    // A current token still present here is one that the command's parser did not consume, for
    // example a stray word after a complete DELETE, which raises 2067.
    if (FLex->GetCurrentToken(leftover)) TEasyParser::Error(leftoverErrorCode, leftover);
    FQueries.push_back(std::move(command));
  }
}

std::unique_ptr<TEasySQLCommand> TSQLScriptProcessor::ParseCommand(int32_t& leftoverErrorCode) {
  TToken first, second;
  if (!FLex->GetCurrentToken(first)) throw ETblException(1002, "");
  // This only looks ahead: the lexer stays on the first token, so the chosen class starts at its
  // own keyword. CREATE, DROP and ALTER must test hasSecond before they use second.
  const bool hasSecond = FLex->LookNextToken(second);
  if (first.Is(rwSELECT) || first.TokenType == tktLeftParenthesis) {
    leftoverErrorCode = 1006;
    return std::make_unique<TEasySQLUnion>(FLex.get());
  }
  if (first.Is(rwINSERT)) {
    leftoverErrorCode = 2068;
    return std::make_unique<TEasySQLInsert>(FLex.get());
  }
  if (first.Is(rwUPDATE)) {
    leftoverErrorCode = 2069;
    return std::make_unique<TEasySQLUpdate>(FLex.get());
  }
  if (first.Is(rwDELETE)) {
    leftoverErrorCode = 2067;
    return std::make_unique<TEasySQLDelete>(FLex.get());
  }
  if (first.Is(rwCREATE)) {
    if (!hasSecond) TEasyParser::Error(2001, first);
    if (second.Is(rwTABLE)) {
      leftoverErrorCode = 2003;
      return std::make_unique<TEasyDDLCreateTable>(FLex.get());
    }
    if (second.Is(rwUNIQUE) || second.Is(rwINDEX)) {
      leftoverErrorCode = 2049;
      return std::make_unique<TEasyDDLCreateIndex>(FLex.get());
    }
    TEasyParser::Error(2002, second);
  }
  if (first.Is(rwDROP) || first.Is(rwALTER)) {
    if (!hasSecond) TEasyParser::Error(2036, first);
    if (second.Is(rwTABLE)) {
      leftoverErrorCode = first.Is(rwDROP) ? 2034 : 2043;
      if (first.Is(rwDROP)) return std::make_unique<TEasyDDLDropTable>(FLex.get());
      return std::make_unique<TEasyDDLAlterTable>(FLex.get());
    }
    // Only DROP accepts INDEX; ALTER INDEX falls through to error 2035 at the second token.
    if (first.Is(rwDROP) && second.Is(rwINDEX)) {
      leftoverErrorCode = 2062;
      return std::make_unique<TEasyDDLDropIndex>(FLex.get());
    }
    TEasyParser::Error(2035, second);
  }
  // A reserved word that cannot start a command gives 1003, any other token 1059.
  TEasyParser::Error(first.TokenType == tktReservedWord ? 1003 : 1059, first);
}
