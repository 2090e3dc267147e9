// CREATE, ALTER and DROP TABLE, CREATE and DROP INDEX: each sets up a table
// component for its table and uses its table operations. ALTER TABLE
// rebuilds the table through the component's restructure, which swaps the
// new table in only when every record came across.
#include <random>

#include "engine/access/rude_vivor.h"
#include "engine/errors/etbl_exception.h"
#include "engine/query/easy_query.h"
#include "engine/query/sql_change_commands.h"
#include "engine/sql/command/easy_ddl_index.h"
#include "engine/sql/command/easy_ddl_table.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/db/index_defs.h"
#include "platform/text/ansi.h"

namespace {

// Carries out parsed table and index commands on a TRudeVivor component. Each Exec function makes
// a local component, points it at the command's table through SetUpCommandTable and then creates,
// drops, restructures or indexes that table. The helpers turn the parsed columns and key into the
// field and index definitions the component takes, with Joined building the separated column
// lists. The table commands wrap a failure of their operation in a native code of their own, while
// the index commands let exceptions pass unchanged.
std::string Joined(const std::vector<std::string>& names, const char* separator) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : separator) + name;
  return text;
}

// The primary index on the key columns, named "PK_", the first key column
// and a random number no index of the table has.
TIndexDef PrimaryKeyDef(const std::vector<std::string>& keyFields, const TIndexDefs& indexes) {
  // Seeded on the first call only, so that later calls go on in the same number sequence.
  static std::minstd_rand generator(std::random_device{}());
  std::string name;
  // The suffix lies in 0..999999 and is drawn again while an index has the name: key columns Id
  // and Code may give "PK_Id4821" on "Id,Code". front() needs at least one key column, which both
  // callers check first.
  do name = "PK_" + keyFields.front() + std::to_string(generator() % 1000000);
  while (indexes.IndexOf(name) >= 0);
  return {name, Joined(keyFields, ","), ixPrimary};
}

TFieldDef FieldDefOf(const TEasyFieldDef& column) {
  // Only rtRequared makes the column required. An ALTER entry that names neither NULL nor NOT NULL
  // arrives as rtUndefined and is added as optional.
  return {column.FieldName, column.FieldType, column.Length, column.Required == rtRequared};
}

// The table's next auto-increment value becomes lastValue + 1.
void SetLastAutoInc(TRudeVivor& table, int32_t lastValue) {
  // The table must be open for its header to be reached through DataManager. With lastValue 100, a
  // header already holding 100 is left alone; otherwise 101 is set as the next value.
  table.Open();
  if (table.DataManager()->TableHeader().sequenceValue != lastValue) table.DataManager()->SetAutoIncValue(lastValue + 1);
  table.Close();
}

// The definitions an ALTER TABLE gives the columns of the open table.
std::vector<TFieldDef> AlteredFieldDefs(const TEasyDDLAlterTable& command, const std::vector<TFieldDef>& current) {
  std::vector<TFieldDef> defs = current;
  for (const TEasyFieldDef& column : command.TETFieldDefs) {
    // Searched anew for each entry, ignoring case, because push_back and erase invalidate
    // iterators and an earlier entry may have changed the list.
    auto named = std::find_if(defs.begin(), defs.end(),
                              [&](const TFieldDef& def) { return AnsiSameText(def.Name, column.FieldName); });
    switch (command.AlterType) {
      case atAdd:
        defs.push_back(FieldDefOf(column));
        break;
      case atDrop:
        if (named != defs.end()) defs.erase(named);
        break;
      case atModify:
        if (named == defs.end()) throw ETblException(2048, "", {column.FieldName});
        // ftUnknown means that the entry named no type, so MODIFY (Name NOT NULL) keeps the type
        // and size and changes only Required.
        if (column.FieldType != ftUnknown) {
          named->DataType = column.FieldType;
          named->Size = column.Length;
        }
        if (column.Required != rtUndefined) named->Required = column.Required == rtRequared;
        break;
    }
  }
  return defs;
}

}  // namespace

void ExecCreateTable(TEasyDDLCreateTable& command, TEasyQuery& query) {
  TRudeVivor table(query.Owner());
  SetUpCommandTable(table, query, command.TableName, command.Password, command.IntoMemory);
  // Tested outside the try block, so that 2117 reaches the caller instead of being wrapped in
  // 2014.
  if (table.Exists()) throw ETblException(2117, "", {command.TableName});
  try {
    table.Encrypted = !command.Password.empty();
    table.SetAutoIndexes(command.UseAutoIndexes);
    // A negative level or block size means "not given" and leaves the component's own setting in
    // place; 0 counts as given.
    if (command.BlobCompressionLevel >= 0) table.BLOBCompression = static_cast<TCompressionLevel>(command.BlobCompressionLevel);
    if (command.BlobBlockSize >= 0) table.BLOBBlockSize = command.BlobBlockSize;
    for (const TEasyFieldDef& column : command.TETFieldDefs) {
      const TFieldDef def = FieldDefOf(column);
      table.FieldDefs().Add(def.Name, def.DataType, def.Size, def.Required);
    }
    if (!command.PrimaryKey.empty()) table.IndexDefs().Add(PrimaryKeyDef(command.PrimaryKey, table.IndexDefs()));
    table.CreateTable();
    // Has to follow CreateTable, since the value is written by opening the finished table.
    if (command.LastAutoIncValue >= 0) SetLastAutoInc(table, command.LastAutoIncValue);
  } catch (const std::exception& e) {
    throw ETblException(2014, "", {std::string(e.what())});
  }
}

void ExecDropTable(TEasyDDLDropTable& command, TEasyQuery& query) {
  TRudeVivor table(query.Owner());
  SetUpCommandTable(table, query, command.TableName, command.Password, command.IntoMemory);
  try {
    table.DeleteTable();
  } catch (const std::exception& e) {
    throw ETblException(2033, "", {std::string(e.what())});
  }
}

void ExecAlterTable(TEasyDDLAlterTable& command, TEasyQuery& query) {
  TRudeVivor table(query.Owner());
  SetUpCommandTable(table, query, command.TableName, command.Password, command.IntoMemory);
  try {
    table.Open();
    table.UpdateIndexDefs();
    // A changed copy, so the component's own list can be cleared and refilled from it further
    // down.
    const std::vector<TFieldDef> fields = AlteredFieldDefs(command, table.FieldDefs().Items());
    TIndexDefs indexes;
    // A new primary key replaces the old one: the existing primary index is left out here and the
    // new one added after the loop. Without a new key every index is carried over.
    for (const TIndexDef& def : table.IndexDefs().Items())
      if (command.PrimaryKey.empty() || !(def.Options & ixPrimary)) indexes.Add(def);
    if (!command.PrimaryKey.empty()) indexes.Add(PrimaryKeyDef(command.PrimaryKey, indexes));
    const TEasyDataManager& current = *table.DataManager();
    // Block size and compression fall back to the table's present values when the command gives
    // none. They are copied before Close because they are read from the open table's data manager.
    const int32_t blockSize = command.BlobBlockSize >= 0 ? command.BlobBlockSize : current.BlobBlockSize();
    const auto compression = static_cast<TCompressionLevel>(
        command.BlobCompressionLevel >= 0 ? command.BlobCompressionLevel : current.TableHeader().blobCompressed);
    const std::string newPassword = command.NewEncrypted ? command.NewPassword : command.Password;
    table.Close();
    table.FieldDefs().Clear();
    for (const TFieldDef& def : fields) table.FieldDefs().Add(def.Name, def.DataType, def.Size, def.Required);
    table.IndexDefs() = indexes;
    table.SetAutoIndexes(command.UseAutoIndexes);
    table.RestructureTable(!newPassword.empty(), newPassword, blockSize, compression);
    if (command.LastAutoIncValue >= 0) SetLastAutoInc(table, command.LastAutoIncValue);
  } catch (const ETblException& e) {
    // AlteredFieldDefs reports an unknown column as 2048, which keeps its code; every other
    // failure becomes 2047.
    if (e.NativeError() == 2048) throw;
    throw ETblException(2047, "", {std::string(e.what())});
  } catch (const std::exception& e) {
    throw ETblException(2047, "", {std::string(e.what())});
  }
}

void ExecCreateIndex(TEasyDDLCreateIndex& command, TEasyQuery& query) {
  std::vector<std::string> fields, descFields, caseInsFields;
  // All columns go into fields in key order, and the other two lists repeat those with a modifier:
  // (A DESC, B NOCASE) gives "A;B", "A" and "B".
  for (const TEasyIndexField& field : command.TETIndexFields) {
    fields.push_back(field.FieldName);
    if (field.desc) descFields.push_back(field.FieldName);
    if (field.nocase) caseInsFields.push_back(field.FieldName);
  }
  TRudeVivor table(query.Owner());
  SetUpCommandTable(table, query, command.TableName, command.Password, command.IntoMemory);
  table.Open();
  table.AddIndex(command.IndexName, Joined(fields, ";"), command.Unique ? ixUnique : 0, Joined(descFields, ";"),
                 Joined(caseInsFields, ";"));
  table.Close();
}

void ExecDropIndex(TEasyDDLDropIndex& command, TEasyQuery& query) {
  TRudeVivor table(query.Owner());
  SetUpCommandTable(table, query, command.TableName, command.Password, command.IntoMemory);
  table.Open();
  table.DeleteIndex(command.IndexName);
  table.Close();
}
