// CREATE TABLE, ALTER TABLE and DROP TABLE: parsing the table name and the
// element list.
#include "engine/sql/command/easy_ddl_table.h"

#include <charconv>

#include "engine/sql/lexer/type_names.h"
#include "platform/text/ansi.h"

namespace {

// Parses the table commands into the fields of their command objects. Each Parse begins with
// ParseTableName, and CREATE and ALTER go on to ParseElements, which offers an element to
// ParseOption, then to ParseAlterOption, and takes it as a column if both decline. Each of these
// leaves Token just after its element, where ParseElements checks the separator.
bool IsTypeToken(const TToken& token) {
  return TEasyParser::IsWord(token) || token.TokenType == tktBracketedString || token.TokenType == tktReservedWord;
}

}  // namespace

void TEasyDDLTableManipulation::ParseTableName(int32_t endErrorCode) {
  GetNextToken();  // TABLE, checked by the script processor
  GetNextToken(endErrorCode);
  if (Token.Is(rwMEMORY)) {
    IntoMemory = true;
    GetNextToken(endErrorCode);
  }
  if (!IsTypeToken(Token)) Error(IntoMemory ? 2152 : 2003);
  TableName = Token.Text;
  // Read without an error code because DROP TABLE may end after the name.
  GetNextToken();
}

int32_t TEasyDDLTableManipulation::ReadInteger(int32_t nativeErrorCode) {
  int32_t value = 0;
  const char* last = Token.Text.data() + Token.Text.size();
  auto [end, error] = std::from_chars(Token.Text.data(), last, value);
  // The whole text must be a number that fits 32 bits: 99999999999 is out of range and ends in the
  // caller's code, as does text with anything left after the digits.
  if (Token.TokenType != tktInt || error != std::errc() || end != last) Error(nativeErrorCode);
  return value;
}

void TEasyDDLTableManipulation::ParseElements(bool alter) {
  if (Token.TokenType != tktLeftParenthesis) Error(2004);
  for (;;) {
    GetNextToken(2018);
    // The code for a missing comma; an option may replace it with its own, such as 2024 after a
    // block size.
    int32_t separatorErrorCode = 2017;
    // Options are tried first, so an element starting with PASSWORD or PRIMARY is read as an
    // option and not as a column of that name.
    if (!ParseOption(separatorErrorCode) && !ParseAlterOption()) ParseColumn(alter);
    if (Token.TokenType == tktNone) Error(2018);
    if (Token.TokenType == tktRightParenthesis) break;
    if (Token.TokenType != tktComma) Error(separatorErrorCode);
  }
  GetNextToken();
}

bool TEasyDDLTableManipulation::ParseOption(int32_t& separatorErrorCode) {
  if (Token.Is(rwPASSWORD)) {
    GetNextToken(2018);
    if (Token.TokenType != tktQuotedString) Error(2016);
    Password = Token.Text;
  } else if (Token.Is(rwBLOB_COMPRESSION_LEVEL)) {
    static const char* const kLevels[] = {"NONE", "FASTEST", "DEFAULT", "MAX"};
    GetNextToken(2022);
    if (!IsWord(Token) && Token.TokenType != tktReservedWord) Error(2019);
    const std::string level = AnsiUpperCase(Token.Text);
    // Reset so that an unknown level in a repeated option is reported instead of passing with the
    // earlier value. The index of the match is the code: MAX gives 3.
    BlobCompressionLevel = -1;
    for (int32_t i = 0; i < 4; ++i)
      if (level == kLevels[i]) BlobCompressionLevel = i;
    if (BlobCompressionLevel < 0) Error(2020);
    separatorErrorCode = 2021;
  } else if (Token.Is(rwBLOB_BLOCK_SIZE)) {
    GetNextToken(2025);
    BlobBlockSize = ReadInteger(2023);
    separatorErrorCode = 2024;
  } else if (Token.Is(rwLAST_AUTOINC)) {
    GetNextToken(2028);
    LastAutoIncValue = ReadInteger(2026);
    separatorErrorCode = 2027;
  } else if (Token.Is(rwPRIMARY)) {
    ParsePrimaryKey();
  } else if (Token.Is(rwAUTOINDEXES) || Token.Is(rwNOAUTOINDEXES)) {
    UseAutoIndexes = Token.Is(rwAUTOINDEXES);
  } else {
    return false;
  }
  // Every branch stops on its option's last token, for a primary key the closing ")", and this one
  // step moves past it.
  GetNextToken();
  return true;
}

void TEasyDDLTableManipulation::ParsePrimaryKey() {
  GetNextToken(2029);
  // The word KEY is optional: PRIMARY (Id) and PRIMARY KEY (Id) read the same.
  if (Token.Is(rwKEY)) GetNextToken(2029);
  if (Token.TokenType != tktLeftParenthesis) Error(2119);
  for (;;) {
    GetNextToken(2029);
    if (!IsWord(Token) && Token.TokenType != tktReservedWord) Error(2119);
    PrimaryKey.push_back(Token.Text);
    GetNextToken(2029);
    if (Token.TokenType == tktRightParenthesis) return;
    if (Token.TokenType != tktComma) Error(2120);
  }
}

void TEasyDDLTableManipulation::ParseType(TEasyFieldDef& def) {
  const TSQLTypeName* type = FindSQLTypeName(Token.Text);
  if (!type) Error(2007);
  def.FieldType = type->FieldType;
  def.Length = 0;
  // Only types marked TakesLength read a length in parentheses, so "(20)" gives Length 20; the
  // others keep 0. Either way Token ends up after the type.
  if (type->TakesLength) {
    GetNextToken(2013);
    if (Token.TokenType != tktLeftParenthesis) Error(2008);
    GetNextToken(2013);
    def.Length = ReadInteger(2009);
    GetNextToken(2013);
    if (Token.TokenType != tktRightParenthesis) Error(2010);
  }
  GetNextToken();
}

void TEasyDDLTableManipulation::ParseColumn(bool alter) {
  TEasyFieldDef def;
  if (!IsName(Token, true)) Error(2005);
  def.FieldName = Token.Text;
  GetNextToken(2012);
  if (alter) {
    // AlteredFieldDefs leaves a modified column's Required as it was when this value remains.
    def.Required = rtUndefined;  // an ALTER entry changes only what it names
  } else {
    if (!IsTypeToken(Token)) Error(2006);
    ParseType(def);
  }
  // The rest up to "," or ")": NULL and NOT NULL count, other words
  // (DEFAULT 'x', CHECK ...) are skipped.
  while (Token.TokenType != tktComma && Token.TokenType != tktRightParenthesis) {
    if (Token.TokenType == tktNone) Error(2013);
    if (Token.Is(rwNULL)) {
      def.Required = rtNotRequared;
    } else if (Token.Is(rwNOT)) {
      GetNextToken(2013);
      if (!Token.Is(rwNULL)) Error(2011);
      def.Required = rtRequared;
    } else if (alter && def.FieldType == ftUnknown && IsTypeToken(Token) && FindSQLTypeName(Token.Text)) {
      // ALTER columns may omit the type, so it is picked up here, once, while FieldType is still
      // ftUnknown. ParseType has already moved past it; without the continue, the step below would
      // skip the next token, perhaps the closing "," or ")".
      ParseType(def);
      continue;
    } else if (!IsName(Token, true)) {
      Error(2044);
    }
    GetNextToken();
  }
  TETFieldDefs.push_back(std::move(def));
}

TEasyDDLCreateTable::TEasyDDLCreateTable(TEasyLexer* lex) : TEasyDDLTableManipulation(lex) { Parse(); }

void TEasyDDLCreateTable::Parse() {
  ParseTableName(2012);
  ParseElements(false);
  if (Token.TokenType != tktNone) Error(2015);
}

TEasyDDLDropTable::TEasyDDLDropTable(TEasyLexer* lex) : TEasyDDLTableManipulation(lex) { Parse(); }

void TEasyDDLDropTable::Parse() { ParseTableName(2037); }

// Parse must run from this constructor and not from the base's: only now are this class's fields
// initialised and does the virtual ParseAlterOption reach its override.
TEasyDDLAlterTable::TEasyDDLAlterTable(TEasyLexer* lex) : TEasyDDLTableManipulation(lex) { Parse(); }

void TEasyDDLAlterTable::Parse() {
  ParseTableName(2042);
  if (Token.TokenType == tktNone) Error(2042);
  if (Token.Is(rwADD)) AlterType = atAdd;
  else if (Token.Is(rwDROP)) AlterType = atDrop;
  else if (Token.Is(rwMODIFY)) AlterType = atModify;
  else Error(Token.TokenType == tktReservedWord ? 2040 : 2041);
  // Moves from ADD, DROP or MODIFY to the "(" that ParseElements expects.
  GetNextToken(2042);
  ParseElements(true);
}

bool TEasyDDLAlterTable::ParseAlterOption() {
  // Token is not moved when declining, so ParseColumn can still read it as a column name.
  if (!Token.Is(rwNEW)) return false;
  GetNextToken(2018);
  if (!Token.Is(rwPASSWORD)) Error(2046);
  GetNextToken(2018);
  if (Token.TokenType != tktQuotedString) Error(2016);
  NewPassword = Token.Text;
  NewEncrypted = !NewPassword.empty();
  GetNextToken();
  return true;
}
