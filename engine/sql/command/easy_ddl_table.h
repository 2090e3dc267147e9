// The table definition commands: CREATE TABLE, ALTER TABLE and DROP TABLE,
// with the column and option elements they share.
#pragma once

#include <string>
#include <vector>

#include "engine/sql/command/easy_sql_command.h"
#include "platform/db/field_type.h"

enum TRequaredType { rtRequared = 0, rtNotRequared = 1, rtUndefined = 2 };

struct TEasyFieldDef {
  std::string FieldName;
  TFieldType FieldType = ftUnknown;
  int32_t Length = 0;
  TRequaredType Required = rtNotRequared;
};

class TEasyDDLTableManipulation : public TEasySQLCommand {
public:
  using TEasySQLCommand::TEasySQLCommand;

  std::string Password;
  int32_t BlobBlockSize = -1;         // -1: not given
  int32_t BlobCompressionLevel = -1;  // the BLOB compression code 0..3 (none, fastest, default, max); -1: not given
  int32_t LastAutoIncValue = -1;      // -1: not given
  std::string TableName;
  std::vector<TEasyFieldDef> TETFieldDefs;
  std::vector<std::string> PrimaryKey;
  bool UseAutoIndexes = true;

protected:
  // TABLE [MEMORY] name, from the command's first word; endErrorCode when
  // the command ends before the name.
  void ParseTableName(int32_t endErrorCode);
  // ( element, ... ): options and columns; alter allows NEW PASSWORD and
  // column entries without a type.
  void ParseElements(bool alter);

  // An element only ALTER TABLE knows (NEW PASSWORD); false when the token
  // starts none.
  virtual bool ParseAlterOption() { return false; }

private:
  // Reads one option element; false when the token starts no option.
  bool ParseOption(int32_t& separatorErrorCode);
  void ParseColumn(bool alter);
  // The type name at the token with its length; 2007 for an unknown name.
  void ParseType(TEasyFieldDef& def);
  void ParsePrimaryKey();
  int32_t ReadInteger(int32_t nativeErrorCode);
};

class TEasyDDLCreateTable : public TEasyDDLTableManipulation {
public:
  explicit TEasyDDLCreateTable(TEasyLexer* lex);
  void Parse() override;
};

class TEasyDDLDropTable : public TEasyDDLTableManipulation {
public:
  explicit TEasyDDLDropTable(TEasyLexer* lex);
  void Parse() override;
};

enum TAlterType { atAdd, atDrop, atModify };

class TEasyDDLAlterTable : public TEasyDDLTableManipulation {
public:
  explicit TEasyDDLAlterTable(TEasyLexer* lex);

  TAlterType AlterType = atAdd;
  std::string NewPassword;
  bool NewEncrypted = false;

  void Parse() override;

protected:
  bool ParseAlterOption() override;
};
