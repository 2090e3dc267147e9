// Tests of the script processor and the command parsers: the class chosen
// for each command, the parse results of every clause, and the errors.
#include "engine/sql/command/sql_script_processor.h"

#include <gtest/gtest.h>

#include "engine/sql/command/easy_ddl_index.h"
#include "engine/sql/command/easy_ddl_table.h"
#include "engine/sql/command/easy_sql_delete.h"
#include "engine/sql/command/easy_sql_insert.h"
#include "engine/sql/command/easy_sql_union.h"
#include "engine/sql/command/easy_sql_update.h"
#include "engine/sql/command/sql_command_dump.h"
#include "tests/engine/sql/sql_test_support.h"

namespace {

// The single command of a script, as the class the test expects.
template <class TCommand>
const TCommand& OnlyCommand(const TSQLScriptProcessor& processor) {
  // A function that returns a value cannot use the ASSERT macros, which return void, so a wrong
  // count is recorded here as a failure and the helper goes on to the first command.
  EXPECT_EQ(processor.QueryCount(), 1);
  // The pointer form of dynamic_cast yields null on a mismatch, which lets the helper raise its
  // own readable message instead of std::bad_cast.
  const auto* command = dynamic_cast<const TCommand*>(&processor.Query(0));
  // With no object to refer to, throwing is the way out; GoogleTest turns the exception into a
  // failure of the running test.
  if (!command) throw std::runtime_error("the command has another class");
  // The reference points at a command reached through the processor, so callers keep the processor
  // in a named variable for as long as they read the result.
  return *command;
}

// The SELECT of a script made of one plain SELECT.
const TEasySQLSelect& OnlySelect(const TSQLScriptProcessor& processor) {
  // A plain SELECT also arrives as a TEasySQLUnion: its tree is a single qetSelect node, and the
  // SELECT itself hangs on that node's SelectCommand.
  const TETblQueryExprNode& root = *OnlyCommand<TEasySQLUnion>(processor).FRootNode;
  EXPECT_EQ(root.NodeType, qetSelect);
  return *root.SelectCommand;
}

std::string TreeOf(const std::unique_ptr<TETblExpression>& expression) {
  return expression ? expression->TestTree() : "<none>";
}

// Joins with a bare comma, so the names k and l become "k,l"; a whole list can then be checked, in
// order, by one string comparison.
std::string Names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

// Three statements on one table: without a condition, with a simple LIKE pattern, and with a
// pattern holding a doubled quote and bytes above 0x7F. Table and column names must keep the case
// they were typed in, so SOLVARIS and Solvaris stay different texts here.
TEST(RegisterQueries, ParseIntoOneSelectOfTheCustomerTable) {
  TSQLScriptProcessor all("select * from SOLVARIS", nullptr);
  const TEasySQLSelect& plain = OnlySelect(all);
  EXPECT_TRUE(plain.AllFields);
  ASSERT_EQ(plain.FromTables.size(), 1u);
  EXPECT_EQ(plain.FromTables[0]->TableType, ettTable);
  EXPECT_EQ(plain.FromTables[0]->TableName, "SOLVARIS");
  // Without a WHERE the condition pointer stays null, rather than pointing to an expression that
  // accepts each row.
  EXPECT_FALSE(plain.SearchCondition);

  TSQLScriptProcessor letter("Select * from Solvaris Where Nome Like 'E%'", nullptr);
  EXPECT_EQ(TreeOf(OnlySelect(letter).SearchCondition),
            "Boolean doLIKE\n  (Nome)  [field]\n  Const 'E%' : String\n");

  // The literal is split before "A%'" because A is a hex digit: written together, the compiler
  // would read \xc7A as one escape that is too large for a char. The doubled quote in D''ALIAN is
  // SQL escaping and comes back as one quote in the constant, while the high bytes must pass
  // through unchanged.
  TSQLScriptProcessor search("Select * from Solvaris Where Cidade Like '%S\xc3O JO\xc3O D''ALIAN\xc7" "A%'", nullptr);
  EXPECT_EQ(TreeOf(OnlySelect(search).SearchCondition),
            "Boolean doLIKE\n  (Cidade)  [field]\n  Const '%S\xc3O JO\xc3O D'ALIAN\xc7" "A%' : String\n");
}

// Runs eleven commands through one script and checks the class built for each position. The
// semicolon after the last command ends it and adds no empty twelfth one.
TEST(ScriptProcessor, ParsesEveryCommandInOrder) {
  TSQLScriptProcessor processor(
      "SELECT 1 FROM t; INSERT INTO t VALUES (1); UPDATE t SET a = 1; DELETE FROM t; CREATE TABLE t (a INTEGER);"
      "ALTER TABLE t DROP (a); DROP TABLE t; CREATE INDEX i ON t (a); CREATE UNIQUE INDEX i ON t (a);"
      "DROP INDEX t.i; (SELECT 1 FROM t);",
      nullptr);
  // This has to be an ASSERT: the lines below index up to 10, which is meaningful only if the
  // count is right.
  ASSERT_EQ(processor.QueryCount(), 11);
  EXPECT_TRUE(dynamic_cast<const TEasySQLUnion*>(&processor.Query(0)));
  EXPECT_TRUE(dynamic_cast<const TEasySQLInsert*>(&processor.Query(1)));
  EXPECT_TRUE(dynamic_cast<const TEasySQLUpdate*>(&processor.Query(2)));
  EXPECT_TRUE(dynamic_cast<const TEasySQLDelete*>(&processor.Query(3)));
  EXPECT_TRUE(dynamic_cast<const TEasyDDLCreateTable*>(&processor.Query(4)));
  EXPECT_TRUE(dynamic_cast<const TEasyDDLAlterTable*>(&processor.Query(5)));
  EXPECT_TRUE(dynamic_cast<const TEasyDDLDropTable*>(&processor.Query(6)));
  EXPECT_TRUE(dynamic_cast<const TEasyDDLCreateIndex*>(&processor.Query(7)));
  // UNIQUE does not select another class; it is a flag on the same create index command, as the
  // index test further down reads it.
  EXPECT_TRUE(dynamic_cast<const TEasyDDLCreateIndex*>(&processor.Query(8)));
  EXPECT_TRUE(dynamic_cast<const TEasyDDLDropIndex*>(&processor.Query(9)));
  // Parentheses around a SELECT lead to the same class as the bare SELECT at position 0.
  EXPECT_TRUE(dynamic_cast<const TEasySQLUnion*>(&processor.Query(10)));
}

// One statement carries nearly all the clauses of a SELECT at once, so that a clause which reads
// too much or too little of the text also upsets the checks of its neighbours.
TEST(SelectCommand, ReadsEveryClause) {
  TSQLScriptProcessor processor(
      "SELECT DISTINCT TOP 10, 5 a AS x, t.b y, [c d] \"z\", t.*, a + 1 AS s INTO MEMORY db.res "
      "FROM db1.t AS t1 PASSWORD 'pw', MEMORY u v WHERE x = 1 GROUP BY a, t.b HAVING COUNT(*) > 1 "
      "ORDER BY a DESC, t.b ASC, [c]",
      nullptr);
  const TEasySQLSelect& select = OnlySelect(processor);
  EXPECT_TRUE(select.Distinct);
  // In TOP 10, 5 the first number is how many rows to return and the second is the number of the
  // first row, so swapping them would give 5 and 10 here.
  EXPECT_EQ(select.TopRowCount, 10);
  EXPECT_EQ(select.FirstRowNo, 5);
  // The t.* in the list does not count as a bare star: AllFields of the SELECT stays false, and
  // the flag is set on the fourth item instead, together with its table name.
  EXPECT_FALSE(select.AllFields);
  ASSERT_EQ(select.SelectList.size(), 5u);
  EXPECT_EQ(select.SelectList[0].FieldName, "a");
  EXPECT_EQ(select.SelectList[0].Pseudonym, "x");
  // A plain column is stored by name and not as an expression; a + 1 below is the contrasting
  // case, where ValueExpr holds the tree.
  EXPECT_FALSE(select.SelectList[0].IsExpression);
  EXPECT_EQ(select.SelectList[1].TableName, "t");
  EXPECT_EQ(select.SelectList[1].Pseudonym, "y");
  // Brackets let a name contain a space and are removed from the stored name, as are the double
  // quotes around the alias z.
  EXPECT_EQ(select.SelectList[2].FieldName, "c d");
  EXPECT_EQ(select.SelectList[2].Pseudonym, "z");
  EXPECT_TRUE(select.SelectList[3].AllFields);
  EXPECT_EQ(select.SelectList[3].TableName, "t");
  EXPECT_TRUE(select.SelectList[4].IsExpression);
  EXPECT_EQ(select.SelectList[4].ValueExpr->TestTree(), "Arithmetic doADD\n  (a)  [field]\n  Const 1 : Integer\n");
  // INTO MEMORY db.res is split into three parts: the memory flag, the database before the dot and
  // the table after it.
  EXPECT_TRUE(select.IntoMemory);
  EXPECT_EQ(select.IntoDatabase, "db");
  EXPECT_EQ(select.IntoTable, "res");
  const auto& query = OnlyCommand<TEasySQLUnion>(processor);
  EXPECT_EQ(query.IntoTable, "res");  // a plain SELECT gives the command its INTO
  ASSERT_EQ(select.FromTables.size(), 2u);
  EXPECT_EQ(select.FromTables[0]->DatabaseName, "db1");
  EXPECT_EQ(select.FromTables[0]->TableName, "t");
  EXPECT_EQ(select.FromTables[0]->Pseudonym, "t1");
  EXPECT_EQ(select.FromTables[0]->Password, "pw");
  // MEMORY applies to the one table it precedes. For u v the second word is an alias given without
  // AS, while the first table spells AS out.
  EXPECT_TRUE(select.FromTables[1]->InMemory);
  EXPECT_EQ(select.FromTables[1]->Pseudonym, "v");
  // The alias x in WHERE stands for the column a.
  EXPECT_EQ(TreeOf(select.SearchCondition), "Comparison doEQ\n  (a)  [field]\n  Const 1 : Integer\n");
  ASSERT_EQ(select.GroupByFields.ItemCount(), 2);
  EXPECT_EQ(select.GroupByFields.Items[1].TableName + "." + select.GroupByFields.Items[1].FieldName, "t.b");
  // COUNT(*) has an aggregate node of its own with no operand beneath it, which is why the
  // constant 1 follows directly as the other side of the comparison.
  EXPECT_EQ(TreeOf(select.HavingCondition),
            "Comparison doGT\n  Aggregated doCOUNTALL\n  Const 1 : Integer\n");
  // The three sort items cover an explicit DESC, a table-qualified name with an explicit ASC, and
  // a bracketed name with no direction.
  ASSERT_EQ(select.OrderBySpecs.size(), 3u);
  EXPECT_TRUE(select.OrderBySpecs[0].Descending);
  EXPECT_EQ(select.OrderBySpecs[1].TableName, "t");
  EXPECT_FALSE(select.OrderBySpecs[1].Descending);
  EXPECT_EQ(select.OrderBySpecs[2].ColumnName, "c");
}

// Here x is the alias of the table and not of a select list column, so there is nothing to replace
// it with and the condition keeps a field called x. In the test above, x was the alias of column a
// and became a.
TEST(SelectCommand, KeepsAliasesInConditionsOfSelectStar) {
  TSQLScriptProcessor processor("SELECT * FROM t x WHERE x = 1", nullptr);
  EXPECT_EQ(TreeOf(OnlySelect(processor).SearchCondition), "Comparison doEQ\n  (x)  [field]\n  Const 1 : Integer\n");
}

// Joins are read from left to right, and each new join takes what was read so far as its left
// side. The last join written, the FULL OUTER one, is therefore the root, and the test walks down
// LeftTable from g back to a.
TEST(SelectCommand, NestsJoinsToTheLeft) {
  TSQLScriptProcessor processor(
      "SELECT a.k AS kk FROM a NATURAL LEFT OUTER JOIN b USING (k, [l]) CROSS JOIN c "
      "INNER JOIN (d JOIN e ON d.x = e.x) ON kk = d.k RIGHT JOIN f FULL OUTER JOIN g ON 1 = 1",
      nullptr);
  const TEasySQLSelect& select = OnlySelect(processor);
  // Seven tables are named, but joins fold them into one tree; only a comma in FROM would add a
  // second entry.
  ASSERT_EQ(select.FromTables.size(), 1u);
  const TETblTableReference& full = *select.FromTables[0];
  EXPECT_EQ(full.TableType, ettJoinedTable);
  EXPECT_EQ(full.JoinType, ejtFullOuter);
  EXPECT_EQ(full.RightTable->TableName, "g");
  const TETblTableReference& right = *full.LeftTable;
  EXPECT_EQ(right.JoinType, ejtRightOuter);
  // The RIGHT JOIN has no ON, which the parser accepts, leaving a null condition.
  EXPECT_FALSE(right.SearchCondition);
  const TETblTableReference& inner = *right.LeftTable;
  EXPECT_EQ(inner.JoinType, ejtInner);
  // The ON condition has the select list's alias replaced.
  EXPECT_EQ(TreeOf(inner.SearchCondition), "Comparison doEQ\n  (a.k)  [field]\n  (d.k)  [field]\n");
  // The parentheses make d JOIN e a join of its own, so it sits whole on the right side instead of
  // being folded into the left chain.
  EXPECT_EQ(inner.RightTable->TableType, ettJoinedTable);
  EXPECT_EQ(inner.RightTable->LeftTable->TableName, "d");
  const TETblTableReference& cross = *inner.LeftTable;
  EXPECT_EQ(cross.JoinType, ejtCross);
  EXPECT_EQ(cross.RightTable->TableName, "c");
  const TETblTableReference& natural = *cross.LeftTable;
  EXPECT_EQ(natural.JoinType, ejtLeftOuter);
  // NATURAL and USING appear on the same join, and both are kept: the flag is set and the column
  // list is filled.
  EXPECT_TRUE(natural.NaturalJoin);
  EXPECT_EQ(Names(natural.UsingFields), "k,l");
  EXPECT_EQ(natural.LeftTable->TableName, "a");
  EXPECT_EQ(natural.RightTable->TableName, "b");
}

// The expected grouping is ((t UNION ALL (u INTERSECT v)) EXCEPT w) MINUS x. INTERSECT takes its
// neighbours first, and the other operators group from the left, so the last one written is the
// root.
TEST(QueryExpression, BindsIntersectTighterAndAssociatesLeft) {
  TSQLScriptProcessor processor(
      "SELECT a FROM t UNION ALL SELECT a FROM u INTERSECT SELECT a FROM v EXCEPT SELECT a FROM w "
      "MINUS CORRESPONDING BY (a, b) (SELECT a FROM x)",
      nullptr);
  const TETblQueryExprNode& root = *OnlyCommand<TEasySQLUnion>(processor).FRootNode;
  // The root comes from MINUS, which shares the node type of EXCEPT; the CORRESPONDING list below
  // shows that this is the last operator and not the EXCEPT before it.
  EXPECT_EQ(root.NodeType, qetExcept);
  EXPECT_TRUE(root.Corresponding);
  EXPECT_EQ(Names(root.CorrespondingFields), "a,b");
  // The parentheses around the last SELECT add no node: the right side is directly the SELECT from
  // x.
  EXPECT_EQ(root.Right->SelectCommand->FromTables[0]->TableName, "x");
  const TETblQueryExprNode& except = *root.Left;
  EXPECT_EQ(except.NodeType, qetExcept);
  // ALL belongs to the operator it follows. It was written after UNION, so it must not leak to the
  // EXCEPT above that node in the tree.
  EXPECT_FALSE(except.All);
  EXPECT_EQ(except.Right->SelectCommand->FromTables[0]->TableName, "w");
  const TETblQueryExprNode& unionNode = *except.Left;
  EXPECT_EQ(unionNode.NodeType, qetUnion);
  EXPECT_TRUE(unionNode.All);
  EXPECT_EQ(unionNode.Left->SelectCommand->FromTables[0]->TableName, "t");
  EXPECT_EQ(unionNode.Right->NodeType, qetIntersect);
  EXPECT_EQ(unionNode.Right->Right->SelectCommand->FromTables[0]->TableName, "v");
  EXPECT_TRUE(OnlyCommand<TEasySQLUnion>(processor).IntoTable.empty());
  // The first SELECT's INTO takes the whole expression.
  TSQLScriptProcessor into("SELECT a INTO MEMORY db.r FROM t UNION SELECT a FROM u EXCEPT SELECT a FROM v", nullptr);
  // The SELECT holding the INTO is the leftmost leaf, two operators below the root, yet its target
  // is given to the command as a whole.
  const auto& command = OnlyCommand<TEasySQLUnion>(into);
  EXPECT_EQ(command.IntoTable, "r");
  EXPECT_EQ(command.IntoDatabase, "db");
  EXPECT_TRUE(command.IntoMemory);
}

// Three columns are named but two values given, and the statement still parses: the parser does
// not compare the two counts.
TEST(InsertCommand, ReadsValuesOrASelect) {
  TSQLScriptProcessor values("INSERT INTO MEMORY t PASSWORD 'p' (a, [b c], date) VALUES (1, 'x')", nullptr);
  const auto& insert = OnlyCommand<TEasySQLInsert>(values);
  EXPECT_TRUE(insert.IntoMemory);
  EXPECT_EQ(insert.TableName, "t");
  EXPECT_EQ(insert.Password, "p");
  // The word date is accepted without brackets in this column list, whereas b c needs them because
  // of the space.
  EXPECT_EQ(Names(insert.FieldNames), "a,b c,date");
  ASSERT_EQ(insert.FieldValues.size(), 2u);
  EXPECT_EQ(insert.FieldValues[1]->TestTree(), "Const 'x' : String\n");
  // VALUES and SELECT are alternatives, so with a value list there is no inner SELECT; the next
  // test checks the reverse.
  EXPECT_FALSE(insert.InternalSelecter);
}

TEST(InsertCommand, ReadsASelectAsItsRows) {
  TSQLScriptProcessor processor("INSERT INTO t (a) SELECT b FROM u WHERE c > 1", nullptr);
  const auto& insert = OnlyCommand<TEasySQLInsert>(processor);
  // Later lines dereference this pointer, so its absence has to end the test.
  ASSERT_TRUE(insert.InternalSelecter);
  EXPECT_EQ(insert.InternalSelecter->FromTables[0]->TableName, "u");
  EXPECT_TRUE(insert.InternalSelecter->SearchCondition);
  EXPECT_TRUE(insert.FieldValues.empty());
}

// An UPDATE keeps its assignments as two parallel lists, where FieldValues[i] belongs to
// FieldNames[i], and also builds an inner SELECT of the assigned columns that carries the table
// and the WHERE condition.
TEST(UpdateCommand, BecomesASelectOfTheAssignedColumns) {
  TSQLScriptProcessor processor("UPDATE MEMORY t PASSWORD 'p' SET a = 1, [order] = b + 1 WHERE c = 2", nullptr);
  const auto& update = OnlyCommand<TEasySQLUpdate>(processor);
  EXPECT_EQ(update.TableName, "t");
  EXPECT_EQ(update.Password, "p");
  EXPECT_EQ(Names(update.FieldNames), "a,order");
  ASSERT_EQ(update.FieldValues.size(), 2u);
  EXPECT_EQ(update.FieldValues[1]->TestTree(), "Arithmetic doADD\n  (b)  [field]\n  Const 1 : Integer\n");
  const TEasySQLSelect& select = *update.InternalSelecter;
  ASSERT_EQ(select.SelectList.size(), 2u);
  EXPECT_EQ(select.SelectList[1].FieldName, "order");
  EXPECT_TRUE(select.FromTables[0]->InMemory);
  EXPECT_EQ(select.FromTables[0]->TableName, "t");
  // The password is held by the UPDATE command and is not copied to the table reference of the
  // inner SELECT.
  EXPECT_TRUE(select.FromTables[0]->Password.empty());
  EXPECT_EQ(TreeOf(select.SearchCondition), "Comparison doEQ\n  (c)  [field]\n  Const 2 : Integer\n");
}

TEST(DeleteCommand, BecomesASelectStar) {
  TSQLScriptProcessor processor("DELETE FROM t WHERE a = 1; delete from memory u", nullptr);
  ASSERT_EQ(processor.QueryCount(), 2);
  // The script has two commands, so OnlyCommand does not fit. A cast to a reference throws
  // std::bad_cast if the class is wrong, which fails the test without a null check.
  const auto& some = dynamic_cast<const TEasySQLDelete&>(processor.Query(0));
  EXPECT_EQ(some.TableName, "t");
  // FullDelete separates the two forms: false here because there is a WHERE, true for the second
  // command, which has none.
  EXPECT_FALSE(some.FullDelete);
  EXPECT_TRUE(some.InternalSelecter->AllFields);
  EXPECT_EQ(TreeOf(some.InternalSelecter->SearchCondition),
            "Comparison doEQ\n  (a)  [field]\n  Const 1 : Integer\n");
  const auto& all = dynamic_cast<const TEasySQLDelete&>(processor.Query(1));
  EXPECT_EQ(all.TableName, "u");
  EXPECT_TRUE(all.IntoMemory);
  EXPECT_TRUE(all.FullDelete);
}

// Columns and table options share one parenthesised list. The options must land in their own
// members and not be taken for columns, so nine column definitions are expected from a list with
// more entries.
TEST(CreateTableCommand, ReadsColumnsAndOptions) {
  TSQLScriptProcessor processor(
      "CREATE TABLE MEMORY t (id AUTOINC, name STRING(20) DEFAULT 'x' NOT NULL, price CURRENCY NULL CHECK, "
      "flag BOOLEAN, v VARCHAR(10), w CHAR(3), b BYTES(4), x WIDESTRING(5), d [DATE], PASSWORD 'pw', "
      "BLOBCOMPRESSIONLEVEL FASTEST, BLOBBLOCKSIZE 1024, LASTAUTOINC 7, PRIMARY KEY (id, name), NOAUTOINDEXES)",
      nullptr);
  const auto& create = OnlyCommand<TEasyDDLCreateTable>(processor);
  EXPECT_TRUE(create.IntoMemory);
  EXPECT_EQ(create.TableName, "t");
  EXPECT_EQ(create.Password, "pw");
  // The level is given as a word and stored as a number; FASTEST becomes 1.
  EXPECT_EQ(create.BlobCompressionLevel, 1);
  EXPECT_EQ(create.BlobBlockSize, 1024);
  EXPECT_EQ(create.LastAutoIncValue, 7);
  EXPECT_EQ(Names(create.PrimaryKey), "id,name");
  // This option works by its presence: NOAUTOINDEXES turns the flag off.
  EXPECT_FALSE(create.UseAutoIndexes);
  struct TExpected {
    const char* Name;
    TFieldType Type;
    int32_t Length;
    TRequaredType Required;
  };
  // STRING, VARCHAR and CHAR all become ftString with their own length, and a type written without
  // a length gets 0. A column with no NULL or NOT NULL reads the same as one marked NULL, as id
  // and price show.
  const TExpected expected[] = {
      {"id", ftAutoInc, 0, rtNotRequared},   {"name", ftString, 20, rtRequared},
      {"price", ftCurrency, 0, rtNotRequared}, {"flag", ftBoolean, 0, rtNotRequared},
      {"v", ftString, 10, rtNotRequared},    {"w", ftString, 3, rtNotRequared},
      {"b", ftBytes, 4, rtNotRequared},      {"x", ftWideString, 5, rtNotRequared},
      {"d", ftDate, 0, rtNotRequared},
  };
  // The loop indexes both lists together, so a different size has to stop the test before it.
  ASSERT_EQ(create.TETFieldDefs.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const TEasyFieldDef& def = create.TETFieldDefs[i];
    EXPECT_EQ(def.FieldName, expected[i].Name);
    // The column name is added to the message because a failure inside the loop would otherwise
    // not tell which column it concerns.
    EXPECT_EQ(def.FieldType, expected[i].Type) << def.FieldName;
    EXPECT_EQ(def.Length, expected[i].Length) << def.FieldName;
    EXPECT_EQ(def.Required, expected[i].Required) << def.FieldName;
  }
}

// In MODIFY, what is left out stays recognisable as left out: b has no type and gets ftUnknown,
// and c has no NULL clause and gets rtUndefined. CREATE TABLE, by contrast, fills in rtNotRequared
// for the latter.
TEST(AlterTableCommand, ReadsColumnEntriesWithoutDefaults) {
  TSQLScriptProcessor processor(
      "ALTER TABLE t MODIFY (a STRING(5) NULL, b NOT NULL, c, NEW PASSWORD 'n', PASSWORD 'o'); "
      "ALTER TABLE MEMORY u DROP (x)",
      nullptr);
  ASSERT_EQ(processor.QueryCount(), 2);
  const auto& modify = dynamic_cast<const TEasyDDLAlterTable&>(processor.Query(0));
  EXPECT_EQ(modify.AlterType, atModify);
  // NEW PASSWORD and PASSWORD may stand side by side and go to different members, neither adding a
  // column, so three definitions remain.
  EXPECT_EQ(modify.NewPassword, "n");
  EXPECT_TRUE(modify.NewEncrypted);
  EXPECT_EQ(modify.Password, "o");
  ASSERT_EQ(modify.TETFieldDefs.size(), 3u);
  EXPECT_EQ(modify.TETFieldDefs[0].FieldType, ftString);
  EXPECT_EQ(modify.TETFieldDefs[0].Length, 5);
  EXPECT_EQ(modify.TETFieldDefs[0].Required, rtNotRequared);
  EXPECT_EQ(modify.TETFieldDefs[1].FieldType, ftUnknown);
  EXPECT_EQ(modify.TETFieldDefs[1].Required, rtRequared);
  EXPECT_EQ(modify.TETFieldDefs[2].Required, rtUndefined);
  const auto& drop = dynamic_cast<const TEasyDDLAlterTable&>(processor.Query(1));
  EXPECT_EQ(drop.AlterType, atDrop);
  EXPECT_TRUE(drop.IntoMemory);
  // at(0) throws when the list is empty, so a DROP that read no column fails the test instead of
  // reading past the end.
  EXPECT_EQ(drop.TETFieldDefs.at(0).FieldName, "x");
}

// Covers the flags of index columns and the placing of the password, which is an entry inside the
// list for CREATE INDEX but follows the name for DROP INDEX.
TEST(IndexCommands, ReadNameTableColumnsAndPassword) {
  TSQLScriptProcessor processor(
      "CREATE UNIQUE INDEX ix ON MEMORY t (a DESC NOCASE, b NOCASE ASC CASE, PASSWORD 'p'); "
      "DROP INDEX MEMORY t.ix PASSWORD 'q'; DROP TABLE MEMORY t",
      nullptr);
  ASSERT_EQ(processor.QueryCount(), 3);
  const auto& create = dynamic_cast<const TEasyDDLCreateIndex&>(processor.Query(0));
  EXPECT_TRUE(create.Unique);
  EXPECT_EQ(create.IndexName, "ix");
  EXPECT_EQ(create.TableName, "t");
  EXPECT_TRUE(create.IntoMemory);
  EXPECT_EQ(create.Password, "p");
  ASSERT_EQ(create.TETIndexFields.size(), 2u);
  EXPECT_TRUE(create.TETIndexFields[0].desc);
  EXPECT_TRUE(create.TETIndexFields[0].nocase);
  EXPECT_FALSE(create.TETIndexFields[1].desc);
  // Column b says NOCASE and later CASE; the later word wins, so the flag ends up false.
  EXPECT_FALSE(create.TETIndexFields[1].nocase);
  const auto& drop = dynamic_cast<const TEasyDDLDropIndex&>(processor.Query(1));
  // In t.ix the part before the dot is the table and the part after it the index.
  EXPECT_EQ(drop.TableName, "t");
  EXPECT_EQ(drop.IndexName, "ix");
  EXPECT_EQ(drop.Password, "q");
  EXPECT_TRUE(drop.IntoMemory);
  const auto& dropTable = dynamic_cast<const TEasyDDLDropTable&>(processor.Query(2));
  EXPECT_EQ(dropTable.TableName, "t");
  EXPECT_TRUE(dropTable.IntoMemory);
}

// A statement that must be refused, paired with the native error code it must raise.
struct TCommandErrorCase {
  const char* Sql;
  int32_t NativeError;
};

class CommandErrors : public testing::TestWithParam<TCommandErrorCase> {};

// Constructing the processor is enough to provoke the error, since parsing takes place in the
// constructor. The lambda needs no capture because GetParam is static.
TEST_P(CommandErrors, RaiseTheirNativeCode) {
  std::string message;
  EXPECT_EQ(NativeErrorOf([] { TSQLScriptProcessor(GetParam().Sql, nullptr); }, &message), GetParam().NativeError)
      << GetParam().Sql << "\n" << message;
}

// The suite is instantiated four times, and the first argument keeps the generated test names
// apart. Text holding nothing but blanks, semicolons or comments counts as blank and gives 1001,
// the same as an empty string.
INSTANTIATE_TEST_SUITE_P(
    Script, CommandErrors,
    testing::Values(TCommandErrorCase{"", 1001}, TCommandErrorCase{" ;; ;", 1001},
                    TCommandErrorCase{"-- nothing\n/* at all */", 1001}, TCommandErrorCase{"COMMIT", 1003},
                    TCommandErrorCase{"foo bar", 1059}, TCommandErrorCase{"42", 1059},
                    TCommandErrorCase{"CREATE", 2001}, TCommandErrorCase{"CREATE VIEW v", 2002},
                    TCommandErrorCase{"DROP", 2036}, TCommandErrorCase{"ALTER", 2036},
                    TCommandErrorCase{"DROP VIEW v", 2035}, TCommandErrorCase{"ALTER INDEX i", 2035},
                    // A bad command anywhere stops the whole script.
                    TCommandErrorCase{"SELECT * FROM t; SELECT FROM", 1090}));

// The same mistake can have different codes depending on its place: a number for a table name is
// 1015 right after FROM but 1016 after a comma, and 1019 or 1020 when MEMORY precedes it. TOP
// 99999999999 does not fit in 32 bits and is refused with 1091, just like the word x in that
// place.
INSTANTIATE_TEST_SUITE_P(
    Select, CommandErrors,
    testing::Values(
        TCommandErrorCase{"SELECT * FROM t x y", 1006}, TCommandErrorCase{"SELECT order FROM t", 1090}, TCommandErrorCase{"SELECT a FROM", 1015},
        TCommandErrorCase{"SELECT a FROM 5", 1015}, TCommandErrorCase{"SELECT a FROM t, 5", 1016},
        TCommandErrorCase{"SELECT a FROM MEMORY 5", 1019}, TCommandErrorCase{"SELECT a FROM t, MEMORY 5", 1020},
        TCommandErrorCase{"SELECT a FROM (t x y)", 1022}, TCommandErrorCase{"SELECT a b c FROM t", 1014},
        TCommandErrorCase{"SELECT TOP", 1008}, TCommandErrorCase{"SELECT a AS", 1008},
        TCommandErrorCase{"SELECT a FROM t PASSWORD", 1008}, TCommandErrorCase{"SELECT TOP x a FROM t", 1091}, TCommandErrorCase{"SELECT TOP 1, x a FROM t", 1092},
        TCommandErrorCase{"SELECT TOP 99999999999 a FROM t", 1091}, TCommandErrorCase{"SELECT a AS 5 FROM t", 1010},
        TCommandErrorCase{"SELECT a INTO 5 FROM t", 1012}, TCommandErrorCase{"SELECT a INTO d. 5 FROM t", 1012},
        TCommandErrorCase{"SELECT a FROM t AS 5", 1018}, TCommandErrorCase{"SELECT a FROM t PASSWORD x", 1058},
        TCommandErrorCase{"SELECT a FROM t NATURAL u", 1025}, TCommandErrorCase{"SELECT a FROM t INNER u", 1026},
        TCommandErrorCase{"SELECT a FROM t LEFT u", 1027}, TCommandErrorCase{"SELECT a FROM t RIGHT u", 1028},
        TCommandErrorCase{"SELECT a FROM t FULL u", 1029}, TCommandErrorCase{"SELECT a FROM t LEFT OUTER u", 1030},
        TCommandErrorCase{"SELECT a FROM t CROSS u", 1031}, TCommandErrorCase{"SELECT a FROM t INNER WHERE", 1024},
        TCommandErrorCase{"SELECT a FROM t JOIN", 1032}, TCommandErrorCase{"SELECT a FROM t JOIN u USING k", 1033},
        TCommandErrorCase{"SELECT a FROM t JOIN u USING (k l)", 1034},
        TCommandErrorCase{"SELECT a FROM t JOIN u USING (5)", 1035},
        TCommandErrorCase{"SELECT a FROM t JOIN u USING (k, 5)", 1036},
        TCommandErrorCase{"SELECT a FROM t GROUP a", 1063}, TCommandErrorCase{"SELECT a FROM t GROUP BY a + 1", 1066},
        TCommandErrorCase{"SELECT a FROM t GROUP BY a, 5", 1046}, TCommandErrorCase{"SELECT a FROM t ORDER a", 1045},
        TCommandErrorCase{"SELECT a FROM t ORDER BY 1", 1049}, TCommandErrorCase{"SELECT a FROM t ORDER BY t. 5", 1050},
        TCommandErrorCase{"SELECT a FROM t ORDER BY a, 2", 1046},
        TCommandErrorCase{"SELECT a FROM t UNION", 1061}, TCommandErrorCase{"SELECT a FROM t UNION t", 1061},
        TCommandErrorCase{"SELECT a FROM t UNION CORRESPONDING BY a SELECT a FROM u", 1060},
        TCommandErrorCase{"SELECT a FROM t UNION CORRESPONDING BY (5) SELECT a FROM u", 1060},
        TCommandErrorCase{"(SELECT a FROM t) x", 1006}, TCommandErrorCase{"(x)", 1061}));

// A stray word after a complete statement has a code per command: 2068 for INSERT, 2069 for UPDATE
// and 2067 for DELETE. DELETE t, without FROM, raises 1014, a code that the SELECT cases above
// also produce. Two adjacent strings in VALUES are not joined, so the missing comma is an error.
INSTANTIATE_TEST_SUITE_P(
    Modification, CommandErrors,
    testing::Values(
        TCommandErrorCase{"INSERT", 2070}, TCommandErrorCase{"INSERT t", 2071}, TCommandErrorCase{"INSERT INTO", 2073},
        TCommandErrorCase{"INSERT INTO 5", 2072}, TCommandErrorCase{"INSERT INTO MEMORY 5", 2150},
        TCommandErrorCase{"INSERT INTO t PASSWORD x", 2080}, TCommandErrorCase{"INSERT INTO t (a b)", 2074},
        TCommandErrorCase{"INSERT INTO t (5)", 2156}, TCommandErrorCase{"INSERT INTO t", 2076},
        TCommandErrorCase{"INSERT INTO t VALUES 1", 2077}, TCommandErrorCase{"INSERT INTO t VALUES", 2079},
        TCommandErrorCase{"INSERT INTO t VALUES (1 2)", 2074}, TCommandErrorCase{"INSERT INTO t VALUES ('x' 'y')", 2074}, TCommandErrorCase{"INSERT INTO t VALUES (,)", 1090},
        TCommandErrorCase{"INSERT INTO t VALUES (1) x", 2068}, TCommandErrorCase{"INSERT INTO t FOO", 2068},
        TCommandErrorCase{"UPDATE", 2082}, TCommandErrorCase{"UPDATE 5", 2083},
        TCommandErrorCase{"UPDATE MEMORY 5", 2151}, TCommandErrorCase{"UPDATE t PASSWORD 5", 2084},
        TCommandErrorCase{"UPDATE t a = 1", 2085}, TCommandErrorCase{"UPDATE t SET a 1", 2086},
        TCommandErrorCase{"UPDATE t SET a = 1 b = 2", 2088}, TCommandErrorCase{"UPDATE t SET a =", 2087},
        TCommandErrorCase{"UPDATE t SET a = 1 WHERE a = 1 x", 2069}, TCommandErrorCase{"DELETE", 2081},
        TCommandErrorCase{"DELETE FROM t WHERE a = 1 b", 2067}, TCommandErrorCase{"DELETE t", 1014}));

// Several options distinguish a wrong kind of token from an unknown word: BLOBCOMPRESSIONLEVEL 5
// gives 2019, while HIGH gives 2020. An unknown table name form shares 2003 between CREATE TABLE
// and DROP TABLE, but leftover text after the command has separate codes.
INSTANTIATE_TEST_SUITE_P(
    Definition, CommandErrors,
    testing::Values(
        TCommandErrorCase{"CREATE TABLE", 2012}, TCommandErrorCase{"CREATE TABLE 'x' (a INTEGER)", 2003},
        TCommandErrorCase{"CREATE TABLE MEMORY 5 (a INTEGER)", 2152}, TCommandErrorCase{"CREATE TABLE t a", 2004},
        TCommandErrorCase{"CREATE TABLE t (5 INTEGER)", 2005}, TCommandErrorCase{"CREATE TABLE t (a 5)", 2006},
        TCommandErrorCase{"CREATE TABLE t (a FOO)", 2007}, TCommandErrorCase{"CREATE TABLE t (a STRING)", 2008},
        TCommandErrorCase{"CREATE TABLE t (a STRING(x))", 2009}, TCommandErrorCase{"CREATE TABLE t (a STRING(5 6))", 2010},
        TCommandErrorCase{"CREATE TABLE t (a INTEGER NOT 5)", 2011},
        TCommandErrorCase{"CREATE TABLE t (a INTEGER DEFAULT 5)", 2044},
        TCommandErrorCase{"CREATE TABLE t (a INTEGER) x", 2015}, TCommandErrorCase{"CREATE TABLE t (PASSWORD x)", 2016},
        TCommandErrorCase{"CREATE TABLE t (PASSWORD 'x' y)", 2017},
        TCommandErrorCase{"CREATE TABLE t (BLOBCOMPRESSIONLEVEL 5)", 2019},
        TCommandErrorCase{"CREATE TABLE t (BLOBCOMPRESSIONLEVEL HIGH)", 2020},
        TCommandErrorCase{"CREATE TABLE t (BLOBCOMPRESSIONLEVEL MAX y)", 2021},
        TCommandErrorCase{"CREATE TABLE t (BLOBBLOCKSIZE x)", 2023},
        TCommandErrorCase{"CREATE TABLE t (BLOBBLOCKSIZE 5 y)", 2024},
        TCommandErrorCase{"CREATE TABLE t (LASTAUTOINC x)", 2026},
        TCommandErrorCase{"CREATE TABLE t (LASTAUTOINC 5 y)", 2027},
        TCommandErrorCase{"CREATE TABLE t (PRIMARY KEY (5))", 2119},
        TCommandErrorCase{"CREATE TABLE t (PRIMARY KEY (a b))", 2120},
        TCommandErrorCase{"ALTER TABLE t FOO (a)", 2041}, TCommandErrorCase{"ALTER TABLE t SELECT (a)", 2040},
        TCommandErrorCase{"ALTER TABLE t", 2042}, TCommandErrorCase{"ALTER TABLE t ADD a", 2004},
        TCommandErrorCase{"ALTER TABLE t ADD (NEW x)", 2046}, TCommandErrorCase{"ALTER TABLE t ADD (a) x", 2043},
        TCommandErrorCase{"DROP TABLE", 2037}, TCommandErrorCase{"DROP TABLE 5", 2003},
        TCommandErrorCase{"DROP TABLE t x", 2034}, TCommandErrorCase{"CREATE UNIQUE TABLE t", 2052},
        TCommandErrorCase{"CREATE INDEX", 2058}, TCommandErrorCase{"CREATE INDEX 5 ON t (a)", 2053},
        TCommandErrorCase{"CREATE INDEX i t (a)", 2054}, TCommandErrorCase{"CREATE INDEX i ON 5 (a)", 2055},
        TCommandErrorCase{"CREATE INDEX i ON MEMORY 5 (a)", 2160}, TCommandErrorCase{"CREATE INDEX i ON t a", 2056},
        TCommandErrorCase{"CREATE INDEX i ON t (5)", 2057}, TCommandErrorCase{"CREATE INDEX i ON t (PASSWORD x)", 2059},
        TCommandErrorCase{"CREATE INDEX i ON t (a) x", 2050}, TCommandErrorCase{"DROP INDEX", 2060},
        TCommandErrorCase{"DROP INDEX MEMORY", 2161}, TCommandErrorCase{"DROP INDEX t", 2063},
        TCommandErrorCase{"DROP INDEX t x", 2064}, TCommandErrorCase{"DROP INDEX t.", 2065},
        TCommandErrorCase{"DROP INDEX t.i PASSWORD x", 2066}, TCommandErrorCase{"DROP INDEX t.i x", 2061}));

// Pairs a faulty statement with its complete message, where the cases above check the number
// alone.
struct TCommandMessageCase {
  const char* Sql;
  const char* Message;
};

class CommandMessages : public testing::TestWithParam<TCommandMessageCase> {};

TEST_P(CommandMessages, GiveTextLineAndColumn) {
  std::string message;
  // The returned code is ignored on purpose: the message compared next already ends with it,
  // padded to five digits, so 1001 appears as 01001.
  NativeErrorOf([] { TSQLScriptProcessor(GetParam().Sql, nullptr); }, &message);
  EXPECT_EQ(message, GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandMessages,
    testing::Values(
        TCommandMessageCase{"", "Blank SQL command - Native error: 01001"},
        TCommandMessageCase{"SELECT a FROM t INNER WHERE",
                            "Token 'JOIN' expected, but 'WHERE' found at line 1, column 23 - Native error: 01024"},
        TCommandMessageCase{"SELECT a\nFROM t ORDER BY 1",
                            "Field name expected, but '1' found at line 2, column 17 - Native error: 01049"},
        TCommandMessageCase{"SELECT * FROM t x y",
                            "Unexpected token 'y' found at line 1, column 19 - Native error: 01006"},
        TCommandMessageCase{"CREATE VIEW v",
                            "'TABLE' or 'INDEX' keyword expected, but 'VIEW' found at line 1, column 8 - Native error: "
                            "02002"},
        TCommandMessageCase{"INSERT INTO", "Unexpected end of SQL command found at line 1 - Native error: 02073"}));

// Pairs a statement with the full text that DumpCommand must produce for it, line breaks and
// indentation included.
struct TDumpCase {
  const char* Sql;
  const char* Dump;
};

class CommandDumps : public testing::TestWithParam<TDumpCase> {};

// One comparison covers the entire parse result, so a change to the dump format means updating
// these texts even if parsing is unchanged.
TEST_P(CommandDumps, ShowEveryParseResult) {
  TSQLScriptProcessor processor(GetParam().Sql, nullptr);
  ASSERT_EQ(processor.QueryCount(), 1);
  EXPECT_EQ(DumpCommand(processor.Query(0)), GetParam().Dump);
}

// The TOP 3 case shows that ORDER BY keeps the alias x as written, unlike WHERE, where an alias is
// replaced by its column. In the INSERT case the values are labelled with the column in the same
// place, and in the CREATE TABLE case a column without a length or NULL clause prints as Memo(0)
// NULL.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandDumps,
    testing::Values(
        TDumpCase{"select * from SOLVARIS", "TEasySQLUnion\n  Select *\n  From\n    Table SOLVARIS\n"},
        TDumpCase{"Select * from Solvaris Where Nome Like 'E%'",
                  "TEasySQLUnion\n  Select *\n  From\n    Table Solvaris\n  Where\n    Boolean doLIKE\n"
                  "      (Nome)  [field]\n      Const 'E%' : String\n"},
        TDumpCase{"SELECT TOP 3 a x, COUNT(*) n FROM t LEFT JOIN u USING (k) GROUP BY a ORDER BY x DESC",
                  "TEasySQLUnion\n  Select TOP 3\n    Column a AS x\n    Expression AS n\n      Aggregated doCOUNTALL\n"
                  "  From\n    Join ejtLeftOuter\n      Table t\n      Table u\n      Using k\n"
                  "  Group by a\n  Order by x DESC\n"},
        TDumpCase{"INSERT INTO t (a, b) VALUES (1, 'x')",
                  "TEasySQLInsert t\n  Columns a, b\n  Value a\n    Const 1 : Integer\n  Value b\n"
                  "    Const 'x' : String\n"},
        TDumpCase{"DELETE FROM t WHERE a IS NULL",
                  "TEasySQLDelete t\n  Select *\n  From\n    Table t\n  Where\n    Boolean doISNULL\n"
                  "      (a)  [field]\n"},
        TDumpCase{"CREATE TABLE t (a STRING(20) NOT NULL, b MEMO, LASTAUTOINC 5)",
                  "TEasyDDLCreateTable t\n  LastAutoInc 5\n  Column a String(20) NOT NULL\n  Column b Memo(0) NULL\n"},
        TDumpCase{"CREATE INDEX i ON t (a DESC)", "TEasyDDLCreateIndex i ON t\n  Column a DESC\n"},
        // Reserved words serve as names only in brackets.
        TDumpCase{"SELECT [date], t.[order] FROM t",
                  "TEasySQLUnion\n  Select\n    Column date\n    Column t.order\n  From\n    Table t\n"}));

}  // namespace
