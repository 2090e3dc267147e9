// DumpCommand: walks the parse results of every command class.
#include "engine/sql/command/sql_command_dump.h"

#include <sstream>

#include "engine/sql/command/easy_ddl_index.h"
#include "engine/sql/command/easy_ddl_table.h"
#include "engine/sql/command/easy_sql_delete.h"
#include "engine/sql/command/easy_sql_insert.h"
#include "engine/sql/command/easy_sql_union.h"
#include "engine/sql/command/easy_sql_update.h"
#include "engine/sql/lexer/type_names.h"

namespace {

// Writes indented lines of ANSI text.
class TDescriber {
public:
  std::string Text() const { return FOut.str(); }

  // The indent counts blanks, not levels, so callers add 2 for a nested part. It must not be
  // negative, as the cast would turn it into a huge length.
  void Line(int indent, const std::string& text) { FOut << std::string(static_cast<size_t>(indent), ' ') << text << "\n"; }

  // A null expression prints nothing, not even the title, so callers can pass an optional clause
  // such as WHERE without testing it.
  void Tree(int indent, const std::string& title, const TETblExpression* expression) {
    if (!expression) return;
    Line(indent, title);
    // TestTree may return several lines; they are split so that each one gets the indent and the
    // tree stays under its title.
    std::istringstream lines(expression->TestTree());
    for (std::string line; std::getline(lines, line);) Line(indent + 2, line);
  }

  void Names(int indent, const std::string& title, const std::vector<std::string>& names) {
    if (names.empty()) return;
    std::string text = title;
    // The first name follows the title after a blank and later ones after a comma, as in Using a,
    // b. An empty list prints no line.
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : " ") + names[i];
    Line(indent, text);
  }

  // Prints a join as a heading with its operands below, so the indent shows the nesting. For a
  // LEFT JOIN b the heading is Join ejtLeftOuter, followed by the lines for a and b and then the
  // ON tree.
  void Table(int indent, const TETblTableReference& table) {
    if (table.TableType == ettJoinedTable) {
      Line(indent, std::string("Join ") + JoinTypeName(table.JoinType) + (table.NaturalJoin ? " NATURAL" : ""));
      // Both operands are used without a null test: MakeJoin sets them, and the parser reports an
      // error when the right one is missing.
      Table(indent + 2, *table.LeftTable);
      Table(indent + 2, *table.RightTable);
      Names(indent + 2, "Using", table.UsingFields);
      Tree(indent + 2, "On", table.SearchCondition.get());
      return;
    }
    std::string text = "Table " + (table.DatabaseName.empty() ? "" : table.DatabaseName + ".") + table.TableName;
    if (table.InMemory) text += " MEMORY";
    if (!table.Pseudonym.empty()) text += " AS " + table.Pseudonym;
    if (!table.Password.empty()) text += " PASSWORD '" + table.Password + "'";
    Line(indent, text);
  }

  void Select(int indent, const TEasySQLSelect& select) {
    std::string head = "Select";
    if (select.Distinct) head += " DISTINCT";
    // The test is for 0 or more because -1 means absent; TOP 0 is a real clause and is shown.
    if (select.TopRowCount >= 0) head += " TOP " + std::to_string(select.TopRowCount);
    // The parser reads this number only after a row count, so the comma follows a TOP, as in TOP
    // 10, 5.
    if (select.FirstRowNo >= 0) head += ", " + std::to_string(select.FirstRowNo);
    // This flag stands for a bare star and leaves SelectList empty, so no column lines follow. The
    // flag of the same name on an item stands for t.* and is printed with the columns.
    if (select.AllFields) head += " *";
    if (!select.IntoTable.empty())
      head += std::string(" INTO") + (select.IntoMemory ? " MEMORY " : " ") +
              (select.IntoDatabase.empty() ? "" : select.IntoDatabase + ".") + select.IntoTable;
    Line(indent, head);
    for (const TETblSelectListItem& item : select.SelectList) {
      const std::string alias = item.Pseudonym.empty() ? "" : " AS " + item.Pseudonym;
      if (item.IsExpression) {
        Tree(indent + 2, "Expression" + alias, item.ValueExpr.get());
      } else {
        const std::string table = item.TableName.empty() ? "" : item.TableName + ".";
        Line(indent + 2, "Column " + table + (item.AllFields ? "*" : item.FieldName) + alias);
      }
    }
    // This heading has no condition, unlike the optional clauses around it, since a SELECT does
    // not parse without FROM.
    Line(indent, "From");
    for (const auto& table : select.FromTables) Table(indent + 2, *table);
    Tree(indent, "Where", select.SearchCondition.get());
    for (const TETblSelectListItem& item : select.GroupByFields.Items)
      Line(indent, "Group by " + (item.TableName.empty() ? "" : item.TableName + ".") + item.FieldName);
    Tree(indent, "Having", select.HavingCondition.get());
    for (const TETblSortSpecification& sortItem : select.OrderBySpecs)
      Line(indent, "Order by " + (sortItem.TableName.empty() ? "" : sortItem.TableName + ".") + sortItem.ColumnName +
                       (sortItem.Descending ? " DESC" : ""));
  }

  void QueryNode(int indent, const TETblQueryExprNode& node) {
    // The leaves of the tree are SELECTs, and here the recursion ends. Other nodes print their
    // operator, then the left and the right operand two blanks deeper.
    if (node.NodeType == qetSelect) return Select(indent, *node.SelectCommand);
    std::string head = QueryExprTypeName(node.NodeType);
    if (node.All) head += " ALL";
    if (node.Corresponding) head += " CORRESPONDING";
    Line(indent, head);
    Names(indent + 2, "By", node.CorrespondingFields);
    QueryNode(indent + 2, *node.Left);
    QueryNode(indent + 2, *node.Right);
  }

  void Assignments(int indent, const std::vector<std::string>& names,
                   const std::vector<std::unique_ptr<TETblExpression>>& values) {
    // The loop follows the values, because an INSERT may give no column names. The index is
    // checked before names is read, and such a value gets the plain title Value.
    for (size_t i = 0; i < values.size(); ++i)
      Tree(indent, "Value" + (i < names.size() ? " " + names[i] : std::string()), values[i].get());
  }

  void TableDefinition(int indent, const TEasyDDLTableManipulation& table) {
    if (!table.Password.empty()) Line(indent, "Password '" + table.Password + "'");
    // For these numbers a negative value means not given and prints nothing, while 0 is printed.
    if (table.BlobBlockSize >= 0) Line(indent, "BlobBlockSize " + std::to_string(table.BlobBlockSize));
    if (table.BlobCompressionLevel >= 0)
      Line(indent, "BlobCompressionLevel " + std::to_string(table.BlobCompressionLevel));
    if (table.LastAutoIncValue >= 0) Line(indent, "LastAutoInc " + std::to_string(table.LastAutoIncValue));
    if (!table.UseAutoIndexes) Line(indent, "NoAutoIndexes");
    // Indexed by def.Required, so the texts must keep the order of its values: 0 is NOT NULL, 1 is
    // NULL, and 2 means the definition said neither.
    static const char* const kRequired[] = {"NOT NULL", "NULL", "nullability not given"};
    for (const TEasyFieldDef& def : table.TETFieldDefs)
      Line(indent, "Column " + def.FieldName + " " + FieldTypeDisplayName(def.FieldType) + "(" +
                       std::to_string(def.Length) + ") " + kRequired[def.Required]);
    Names(indent, "Primary key", table.PrimaryKey);
  }

  // Finds the class by trying one cast after another and stops at the first match. A command class
  // without a branch here prints nothing, so a new one needs its own. A class derived from another
  // one tested here would have to come before it.
  void Command(const TEasySQLCommand& command) {
    const std::string memory = command.IntoMemory ? " MEMORY" : "";
    // The heading leaves out MEMORY, because the INTO of the first SELECT is printed with that
    // SELECT.
    if (const auto* query = dynamic_cast<const TEasySQLUnion*>(&command)) {
      Line(0, "TEasySQLUnion");
      QueryNode(2, *query->FRootNode);
    } else if (const auto* insert = dynamic_cast<const TEasySQLInsert*>(&command)) {
      Line(0, "TEasySQLInsert" + memory + " " + insert->TableName);
      Names(2, "Columns", insert->FieldNames);
      Assignments(2, insert->FieldNames, insert->FieldValues);
      // Set for the SELECT form of INSERT, so it is tested here. The selecter of an UPDATE is used
      // without a test, since its Parse builds one whenever it completes.
      if (insert->InternalSelecter) Select(2, *insert->InternalSelecter);
    } else if (const auto* update = dynamic_cast<const TEasySQLUpdate*>(&command)) {
      Line(0, "TEasySQLUpdate" + memory + " " + update->TableName);
      Assignments(2, update->FieldNames, update->FieldValues);
      Select(2, *update->InternalSelecter);
    } else if (const auto* erase = dynamic_cast<const TEasySQLDelete*>(&command)) {
      Line(0, "TEasySQLDelete" + memory + " " + erase->TableName + (erase->FullDelete ? " (all rows)" : ""));
      Select(2, *erase->InternalSelecter);
    } else if (const auto* create = dynamic_cast<const TEasyDDLCreateTable*>(&command)) {
      Line(0, "TEasyDDLCreateTable" + memory + " " + create->TableName);
      TableDefinition(2, *create);
    } else if (const auto* alter = dynamic_cast<const TEasyDDLAlterTable*>(&command)) {
      // Indexed by AlterType, so the words must keep the order of that enum.
      static const char* const kAlter[] = {"ADD", "DROP", "MODIFY"};
      Line(0, "TEasyDDLAlterTable" + memory + " " + alter->TableName + " " + kAlter[alter->AlterType]);
      if (alter->NewEncrypted) Line(2, "New password '" + alter->NewPassword + "'");
      TableDefinition(2, *alter);
    } else if (const auto* drop = dynamic_cast<const TEasyDDLDropTable*>(&command)) {
      Line(0, "TEasyDDLDropTable" + memory + " " + drop->TableName);
    } else if (const auto* index = dynamic_cast<const TEasyDDLCreateIndex*>(&command)) {
      Line(0, std::string("TEasyDDLCreateIndex") + (index->Unique ? " UNIQUE " : " ") + index->IndexName + " ON" +
                  memory + " " + index->TableName);
      for (const TEasyIndexField& field : index->TETIndexFields)
        Line(2, "Column " + field.FieldName + (field.desc ? " DESC" : "") + (field.nocase ? " NOCASE" : ""));
    } else if (const auto* dropIndex = dynamic_cast<const TEasyDDLDropIndex*>(&command)) {
      Line(0, "TEasyDDLDropIndex" + memory + " " + dropIndex->TableName + "." + dropIndex->IndexName);
    }
  }

private:
  // Collects the lines of one dump in the order they are written; Text returns a copy of them.
  std::ostringstream FOut;
};

}  // namespace

std::string DumpCommand(const TEasySQLCommand& command) {
  // A new describer per call, so no text is carried over from an earlier dump.
  TDescriber describer;
  describer.Command(command);
  return describer.Text();
}
