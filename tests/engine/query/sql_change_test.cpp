// Tests of the commands that change data or structure, run through
// TEasyQuery::ExecSQL on the small CUSTOMERS and ORDERS tables: the rows
// each command changes and the count it reports, auto-increment clashes,
// BLOB parameters, the table definition commands and their native errors,
// and scripts that stop at a failing command.
#include <regex>

#include <gtest/gtest.h>

#include "engine/access/record_value.h"
#include "engine/errors/etbl_exception.h"
#include "engine/storage/table/easy_data_manager.h"
#include "tests/engine/query/query_fixture.h"

namespace {

// ---------------------------------------------------------------- row changes

struct TRowChangeCase {
  // May hold several commands separated by semicolons. They run in one ExecSQL, and RowsAffected
  // is read once, after all of them.
  const char* Script;
  int RowsAffected;
  const char* Check;  // a SELECT whose rows show the change
  // Compared as a list, so the order of the rows counts too. Cells are joined by "|" and a NULL is
  // spelled NULL. A check without ORDER BY relies on the order in which the engine walks the
  // table.
  std::vector<std::string> Rows;
};

// GoogleTest builds a new fixture object for every case, and the expected rows of each case start
// from the unchanged sample tables. A case must therefore not count on what an earlier one left.
class TRowChangeTest : public TQueryTest, public ::testing::WithParamInterface<TRowChangeCase> {};

TEST_P(TRowChangeTest, ChangesTheSelectedRowsAndCountsThem) {
  // The count comes from the query object that ran the script, while the rows are read by a
  // separate SELECT. A wrong count and a wrong change thus fail independently.
  const TRowChangeCase& c = GetParam();
  auto query = NewQuery(c.Script);
  query->ExecSQL();
  EXPECT_EQ(query->RowsAffected(), c.RowsAffected);
  EXPECT_EQ(Rows(c.Check), c.Rows);
}

// The expected rows follow from ORDERS holding, as CODIGO, ITEM, QTD, 1 caneta 2, 1 lapis 1, 3
// borracha 5 and 9 orfao 1, and from CUSTOMERS 1 to 5 being Ana, Bruno, Carla, Marta and Mario.
// Doubling QTD where it is below 3 turns 2, 1, 5, 1 into 4, 2, 5, 2. If a changed row were visited
// again, a 1 would become 2 and then 4.
const TRowChangeCase kRowChangeCases[] = {
    // DELETE without WHERE empties the table and reports its former count.
    {"delete from CUSTOMERS", 5, "select count(*) from CUSTOMERS", {"0"}},
    {"delete from CUSTOMERS where CIDADE = 'Natal'", 2, "select NOME from CUSTOMERS", {"Ana", "Carla", "Marta"}},
    {"delete from ORDERS where QTD > 100", 0, "select count(*) from ORDERS", {"4"}},
    // Each updated row leaves the selection, and still every row is updated once.
    {"update CUSTOMERS set CIDADE = 'X' where CIDADE = 'Recife'", 2, "select NOME, CIDADE from CUSTOMERS",
     {"Ana|X", "Bruno|Natal", "Carla|X", "Marta|NULL", "Mario|Natal"}},
    // Rows are chosen before the first change: a row that stays in the
    // selection is not changed twice, also as the last one, and a condition
    // on the table itself is not tested again after each change.
    {"update ORDERS set QTD = QTD * 2 where QTD < 3", 3, "select QTD from ORDERS", {"4", "2", "5", "2"}},
    {"update ORDERS set QTD = 10 where QTD < (select max(QTD) from ORDERS)", 3, "select QTD from ORDERS",
     {"10", "10", "5", "10"}},
    {"delete from ORDERS where QTD = (select max(QTD) from ORDERS)", 1, "select ITEM from ORDERS",
     {"caneta", "lapis", "orfao"}},
    // The new value is computed from the old one, once per row.
    {"update ORDERS set QTD = QTD + 1", 4, "select QTD from ORDERS", {"3", "2", "6", "2"}},
    // Every assignment reads the row as it was.
    {"update ORDERS set QTD = CODIGO, CODIGO = QTD where ITEM = 'borracha'", 1,
     "select CODIGO, QTD from ORDERS where ITEM = 'borracha'", {"5|3"}},
    // A change of the key of the current index moves rows past the walk.
    {"update CUSTOMERS set CODIGO = CODIGO + 10 where CODIGO > 2", 3, "select CODIGO from CUSTOMERS order by CODIGO",
     {"1", "2", "13", "14", "15"}},
    {"update CUSTOMERS set VALOR = 1 where CODIGO = 99", 0, "select count(*) from CUSTOMERS where VALOR = 1", {"0"}},
    // A SET expression may read columns it does not assign, and convert.
    {"update CUSTOMERS set NOME = CIDADE where CODIGO = 1", 1, "select NOME from CUSTOMERS where CODIGO = 1",
     {"Recife"}},
    {"update ORDERS set ITEM = QTD * 10 where CODIGO = 3", 1, "select ITEM from ORDERS where CODIGO = 3", {"50"}},
    // With a column list the named columns are filled; without, the first ones.
    {"insert into ORDERS (QTD, ITEM) values (7, 'clipe')", 1, "select CODIGO, ITEM, QTD from ORDERS where QTD = 7",
     {"NULL|clipe|7"}},
    {"insert into ORDERS values (4, 'cola')", 1, "select CODIGO, ITEM, QTD from ORDERS where CODIGO = 4",
     {"4|cola|NULL"}},
    {"insert into ORDERS values ('6', 'cola', 2 + 3)", 1, "select CODIGO, QTD from ORDERS where CODIGO = 6", {"6|5"}},
    {"insert into ORDERS (CODIGO, ITEM, QTD) select CODIGO, NOME, 1 from CUSTOMERS where CIDADE = 'Natal'", 2,
     "select CODIGO, ITEM from ORDERS where QTD = 1 and CODIGO < 9", {"1|lapis", "2|Bruno", "5|Mario"}},
    // A SELECT of the target reads the table as it was before the insert.
    {"insert into ORDERS select * from ORDERS", 4, "select count(*) from ORDERS", {"8"}},
    {"insert into ORDERS (ITEM) select NOME from CUSTOMERS where CODIGO = 0", 0, "select count(*) from ORDERS", {"4"}},
    {"insert into ORDERS (ITEM, CODIGO) select max(NOME), count(*) from CUSTOMERS", 1,
     "select CODIGO, ITEM from ORDERS where CODIGO = 5", {"5|Marta"}},
    // A script's commands run in order; the count is the last command's.
    {"delete from ORDERS where CODIGO = 1; insert into ORDERS values (2, 'x', 1)", 1,
     "select CODIGO, ITEM from ORDERS", {"3|borracha", "9|orfao", "2|x"}},
};

// ValuesIn numbers the cases from 0 and the number becomes part of the test name, so a case
// inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Commands, TRowChangeTest, ::testing::ValuesIn(kRowChangeCases));

// ---------------------------------------------------------------- auto-increment values

class TAutoIncTest : public TQueryTest {
protected:
  // The base SetUp runs first, because the script below needs the database it prepares. Neither
  // INSERT names ID, so the engine numbers the rows itself: a gets 1 and b gets 2, the values the
  // tests below collide with.
  void SetUp() override {
    TQueryTest::SetUp();
    auto query = NewQuery("create table NUMBERED (ID autoinc, NOME string(20)); "
                          "insert into NUMBERED (NOME) values ('a'); insert into NUMBERED (NOME) values ('b')");
    query->ExecSQL();
  }
};

TEST_F(TAutoIncTest, AValueAlreadyTakenLeavesTheTableAsItWas) {
  // The same kind of clash carries a different code on each path: 2158 for an INSERT with VALUES,
  // 2159 for an INSERT from a SELECT and 2157 for an UPDATE.
  const struct {
    const char* Sql;
    int32_t Native;
  } cases[] = {
      {"insert into NUMBERED (ID, NOME) values (1, 'c')", 2158},
      {"insert into NUMBERED (ID, NOME) select 2, NOME from CUSTOMERS where CODIGO = 1", 2159},
      {"update NUMBERED set ID = 2 where ID = 1", 2157},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    auto query = NewQuery(c.Sql);
    EXPECT_EQ(NativeErrorOf([&] { query->ExecSQL(); }), c.Native);
    // Checked after each failure, not once at the end, because the next case needs rows 1 and 2 in
    // place for its own clash.
    EXPECT_EQ(Rows("select ID, NOME from NUMBERED"), (std::vector<std::string>{"1|a", "2|b"}));
  }
  auto update = NewQuery("update NUMBERED set ID = 2 where ID = 1");
  EXPECT_THROW(update->ExecSQL(), ETblException);
  // A failed command reports -1. This differs from 0, which a command reports when it succeeds and
  // finds no row to change.
  EXPECT_EQ(update->RowsAffected(), -1);
}

TEST_F(TAutoIncTest, AFreeValueIsStoredAndARowMayKeepItsOwn) {
  // Setting ID to 1 on the row that already holds 1 must not count as a clash with itself. Row b
  // then moves from 2 to the free 9, so ordering by ID puts c, stored as 7, in front of it.
  auto query = NewQuery("insert into NUMBERED (ID, NOME) values (7, 'c'); update NUMBERED set ID = 1 where ID = 1; "
                        "update NUMBERED set ID = 9 where ID = 2");
  query->ExecSQL();
  EXPECT_EQ(Rows("select ID, NOME from NUMBERED order by ID"), (std::vector<std::string>{"1|a", "7|c", "9|b"}));
}

// ---------------------------------------------------------------- BLOB parameters

TEST_F(TQueryTest, BlobParametersWriteTheirBytes) {
  auto create = NewQuery("create table NOTES (N integer, BODY memo, DATA blob)");
  create->ExecSQL();
  // The length is passed because the bytes begin with a zero: without it the constructor would
  // stop there and give an empty string. Three escaped bytes and the five characters of " zero"
  // make 8.
  const std::string bytes("\x00\x01\xff zero", 8);
  auto insert = NewQuery("insert into NOTES values (1, :BODY, :DATA)");
  // Parameters are filled by position, in the order they appear in the text. The literal 1 takes
  // no place, so :BODY is 0 and :DATA is 1.
  insert->Params().Items(0) = TParam("BODY", ftMemo, std::string("long text"));
  insert->Params().Items(1) = TParam("DATA", ftBlob, bytes);
  insert->ExecSQL();
  EXPECT_EQ(Rows("select N, BODY from NOTES"), (std::vector<std::string>{"1|long text"}));
  TETblDataValue value;
  // The BLOB is fetched as a raw value and compared byte for byte, so that the zero byte and the
  // 0xFF are covered as well.
  auto read = Open("select DATA from NOTES");
  read->GetResultFieldValue(0, value);
  EXPECT_EQ(BlobBytesOf(value), bytes);
  read->Close();

  auto clear = NewQuery("update NOTES set DATA = :DATA where N = 1");
  // An empty string as BLOB parameter leaves the column NULL and not an empty value, which the
  // count of rows with DATA null then shows.
  clear->Params().Items(0) = TParam("DATA", ftBlob, std::string());
  clear->ExecSQL();
  EXPECT_EQ(Rows("select count(*) from NOTES where DATA is null"), (std::vector<std::string>{"1"}));
}

TEST_F(TQueryTest, ALiteralKeepsItsLineBreaksAsWritten) {
  NewQuery("create table NOTES (N integer, BODY memo)")->ExecSQL();
  auto insert = NewQuery("");
  // The literal mixes "\r\n" with a lone "\n". Turning either kind into the other, or splitting
  // the text into lines and joining them again, would change the bytes compared below.
  insert->SQL().SetText("insert into NOTES values (1, 'a\r\nb\nc')");
  insert->ExecSQL();
  TETblDataValue value;
  auto read = Open("select BODY from NOTES");
  read->GetResultFieldValue(0, value);
  EXPECT_EQ(BlobBytesOf(value), "a\r\nb\nc");
}

// ---------------------------------------------------------------- table definitions

class TDefinitionTest : public TQueryTest {
protected:
  // An exception from ExecSQL passes through to the caller. The tests that wrap Exec in
  // NativeErrorOf depend on that.
  void Exec(const std::string& sql) { NewQuery(sql)->ExecSQL(); }

  // The definitions of table name as the table reports them.
  void Definitions(const std::string& name, TFieldDefs& fields, TIndexDefs& indexes) {
    // The table object lives only inside this call, so the definitions are assigned to the
    // caller's objects before it goes out of scope. Call it again after each change of structure:
    // earlier results do not follow the table.
    TRudeVivor table;
    table.SetDatabaseName("Test");
    table.SetTableName(name);
    table.Open();
    table.UpdateIndexDefs();
    fields = table.FieldDefs();
    indexes = table.IndexDefs();
  }
};

TEST_F(TDefinitionTest, CreateTableWithAPrimaryKeyAndSettings) {
  Exec("create table PEOPLE (ID integer not null, NOME string(30), NOTA memo, primary key (ID), "
       "blobblocksize 1024, blobcompressionlevel fastest, lastautoinc 41, noautoindexes)");
  TFieldDefs fields;
  TIndexDefs indexes;
  Definitions("PEOPLE", fields, indexes);
  // An ASSERT, since the lines below index the fields and would read past the end of a shorter
  // list.
  ASSERT_EQ(fields.Count(), 3);
  EXPECT_TRUE(fields[0].Required);
  EXPECT_EQ(fields[1].Size, 30);
  EXPECT_FALSE(fields[1].Required);
  // The primary index is found by its option bit, because its name ends in generated digits. Only
  // the PK_ID prefix and the digits after it can be checked.
  const auto primary = std::find_if(indexes.Items().begin(), indexes.Items().end(),
                                    [](const TIndexDef& def) { return (def.Options & ixPrimary) != 0; });
  ASSERT_NE(primary, indexes.Items().end());
  EXPECT_TRUE(std::regex_match(primary->Name, std::regex("PK_ID[0-9]+")));
  EXPECT_EQ(primary->Fields, "ID");

  TRudeVivor table;
  table.SetDatabaseName("Test");
  table.SetTableName("PEOPLE");
  table.Open();
  // The settings are not part of the field or index definitions, so they are read from the open
  // table's data manager and header. ID is a plain integer here, yet the 41 given as lastautoinc
  // is still stored.
  EXPECT_EQ(table.DataManager()->BlobBlockSize(), 1024);
  EXPECT_EQ(table.DataManager()->TableHeader().blobCompressed, clFastest);
  EXPECT_EQ(table.DataManager()->TableHeader().sequenceValue, 41);
}

TEST_F(TDefinitionTest, AlterTableAddsDropsAndModifiesKeepingTheRows) {
  Exec("alter table CUSTOMERS add (UF string(2), DESDE date)");
  // NOPE does not exist. DROP passes over an unknown column and still drops VALOR, whereas MODIFY
  // of an unknown column fails with 2048, as FailuresCarryTheirNativeCodes shows.
  Exec("alter table CUSTOMERS drop (VALOR, NOPE)");
  // MODIFY with a type keeps the column's nullability.
  Exec("alter table CUSTOMERS modify (CODIGO smallint, NOME string(80))");
  TFieldDefs fields;
  TIndexDefs indexes;
  Definitions("CUSTOMERS", fields, indexes);
  std::vector<std::string> names;
  for (const TFieldDef& def : fields.Items()) names.push_back(def.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"CODIGO", "NOME", "CIDADE", "UF", "DESDE"}));
  EXPECT_EQ(fields[0].DataType, ftSmallint);
  EXPECT_TRUE(fields[0].Required);
  EXPECT_EQ(fields[1].Size, 80);
  EXPECT_FALSE(fields[1].Required);
  // This index was there before the three restructures and must come through them, just as the
  // rows do: customer 5 keeps its values and has NULL in the added UF.
  EXPECT_GE(indexes.IndexOf("ByCode"), 0);
  EXPECT_EQ(Rows("select CODIGO, NOME, UF from CUSTOMERS where CODIGO = 5"), (std::vector<std::string>{"5|Mario|NULL"}));

  // Without a type, MODIFY changes only the nullability. NOME must keep the size of 80 that the
  // previous statement gave it.
  Exec("alter table CUSTOMERS modify (NOME not null, CIDADE null)");
  Definitions("CUSTOMERS", fields, indexes);
  EXPECT_TRUE(fields[1].Required);
  EXPECT_EQ(fields[1].Size, 80);
}

TEST_F(TDefinitionTest, AlterTablePrimaryKeyReplacesTheOldOne) {
  Exec("create table K (A integer, B integer, primary key (A))");
  Exec("alter table K add (C string(5), primary key (B, A))");
  TFieldDefs fields;
  TIndexDefs indexes;
  Definitions("K", fields, indexes);
  std::vector<std::string> primaries;
  // All primary indexes are collected, so that an old key on A left beside the new one would show
  // up as a second entry.
  for (const TIndexDef& def : indexes.Items())
    if (def.Options & ixPrimary) primaries.push_back(def.Fields);
  ASSERT_EQ(primaries.size(), 1u);
  EXPECT_TRUE(primaries[0] == "B;A" || primaries[0] == "B,A") << primaries[0];
}

TEST_F(TDefinitionTest, NewPasswordEnciphersTheTable) {
  Exec("alter table ORDERS modify (new password 'segredo')");
  auto plain = NewQuery("select * from ORDERS");
  // Opening a dropped table gives the same code 4, so the code alone does not prove that the table
  // is still there. The count taken with the password does.
  EXPECT_EQ(NativeErrorOf([&] { plain->Open(); }), 4);
  EXPECT_EQ(Rows("select count(*) from ORDERS password 'segredo'"), (std::vector<std::string>{"4"}));
}

TEST_F(TDefinitionTest, CreateIndexTakesUniqueDescendingAndCaseInsensitiveColumns) {
  Exec("create unique index BYNAME on CUSTOMERS (CIDADE desc, NOME nocase)");
  TFieldDefs fields;
  TIndexDefs indexes;
  Definitions("CUSTOMERS", fields, indexes);
  const int at = indexes.IndexOf("BYNAME");
  ASSERT_GE(at, 0);
  // Fields lists the columns without their modifiers. DESC and NOCASE are kept apart, each in a
  // list that names only the columns it applies to.
  EXPECT_EQ(indexes[at].Fields, "CIDADE;NOME");
  EXPECT_TRUE(indexes[at].Options & ixUnique);
  EXPECT_EQ(indexes[at].DescFields, "CIDADE");
  EXPECT_EQ(indexes[at].CaseInsFields, "NOME");
  // The unique index refuses a second row of the same city and name, case ignored.
  auto twin = NewQuery("insert into CUSTOMERS (CODIGO, NOME, CIDADE) values (6, 'ANA', 'Recife')");
  // Customer 1 is Ana in Recife, so ANA in Recife differs only in case. CODIGO 6 is new, which
  // leaves the name and city as the clash.
  EXPECT_THROW(twin->ExecSQL(), Exception);

  Exec("drop index CUSTOMERS.BYNAME");
  Definitions("CUSTOMERS", fields, indexes);
  EXPECT_LT(indexes.IndexOf("BYNAME"), 0);
  // The very row refused above goes in once the index is dropped, so it was BYNAME that refused
  // it.
  Exec("insert into CUSTOMERS (CODIGO, NOME, CIDADE) values (6, 'ANA', 'Recife')");
}

TEST_F(TDefinitionTest, FailuresCarryTheirNativeCodes) {
  // Code 2047 stands for two situations here: a table that does not exist, and a DROP that would
  // leave CUSTOMERS without a column.
  const struct {
    const char* Sql;
    int32_t Native;
  } cases[] = {
      {"create table CUSTOMERS (A integer)", 2117},
      {"create table TWICE (A autoinc, B autoinc)", 2014},
      {"alter table CUSTOMERS modify (NOPE string(3))", 2048},
      {"alter table NOTABLE add (A integer)", 2047},
      {"alter table CUSTOMERS drop (CODIGO, NOME, CIDADE, VALOR)", 2047},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(NativeErrorOf([&] { Exec(c.Sql); }), c.Native);
  }
  EXPECT_EQ(Rows("select count(*) from CUSTOMERS"), (std::vector<std::string>{"5"}));
}

TEST_F(TDefinitionTest, DropTableRemovesItAndAnOpenTableStays) {
  Exec("drop table ORDERS");
  auto gone = NewQuery("select * from ORDERS");
  EXPECT_EQ(NativeErrorOf([&] { gone->Open(); }), 4);
  // Held in a variable so that the table stays open while the DROP runs. The DROP is then refused
  // with 2033, and after Close all five rows are still readable.
  auto open = Open("select * from CUSTOMERS");
  EXPECT_EQ(NativeErrorOf([&] { Exec("drop table CUSTOMERS"); }), 2033);
  open->Close();
  EXPECT_EQ(Rows("select count(*) from CUSTOMERS"), (std::vector<std::string>{"5"}));
}

// ---------------------------------------------------------------- scripts

TEST_F(TQueryTest, AFailingCommandStopsTheScriptAndEarlierOnesStay) {
  auto query = NewQuery("insert into ORDERS values (5, 'a', 1); update ORDERS set NOPE = 1; "
                        "insert into ORDERS values (6, 'b', 1)");
  EXPECT_THROW(query->ExecSQL(), Exception);
  // Code 5 comes from the command before the failure, and 6 would come from the one after it. The
  // range leaves out the sample rows, whose codes are 1, 1, 3 and 9.
  EXPECT_EQ(Rows("select CODIGO from ORDERS where CODIGO > 4 and CODIGO < 9"), (std::vector<std::string>{"5"}));
}

TEST_F(TQueryTest, OpeningAScriptRunsItsCommandsAndShowsTheLastSelect) {
  // Bruno shows that the UPDATE ran before the SELECT: his VALOR was NULL, which is not below 10,
  // and he appears only because it has become 0.
  auto query = Open("update CUSTOMERS set VALOR = 0 where VALOR is null; select NOME, VALOR from CUSTOMERS "
                    "where VALOR < 10");
  EXPECT_EQ(Rows(*query), (std::vector<std::string>{"Bruno|0", "Marta|5"}));
  EXPECT_TRUE(query->CanModify());
  auto noRows = NewQuery("select * from CUSTOMERS; delete from ORDERS");
  // A script whose last command is no SELECT has no rows to open and is refused. The four rows
  // left in ORDERS show that its DELETE did not take effect either.
  EXPECT_EQ(NativeErrorOf([&] { noRows->Open(); }), 1088);
  EXPECT_EQ(Rows("select count(*) from ORDERS"), (std::vector<std::string>{"4"}));
}

}  // namespace
