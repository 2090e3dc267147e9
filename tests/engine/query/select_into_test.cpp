// Tests of SELECT ... INTO: the rows of any SELECT written into a table of
// their own (new or replacing one nobody uses), in the query's database, in
// another one, or in memory; and what the query shows meanwhile.
#include <gtest/gtest.h>

#include "engine/errors/etbl_exception.h"
#include "engine/query/easy_ao.h"
#include "tests/engine/query/query_fixture.h"

namespace {

TEST_F(TQueryTest, SelectIntoWritesTheRowsIntoATableThatOutlivesTheQuery) {
  const struct {
    const char* Sql;
    std::vector<std::string> Rows;  // of the query, and of "select * from T" afterwards
    bool Live;                      // the query shows the stored table itself
  } cases[] = {
      {"select CODIGO, NOME into T from CUSTOMERS where CIDADE = 'Recife'", {"1|Ana", "3|Carla"}, true},
      {"select * into T from CUSTOMERS where VALOR is null", {"2|Bruno|Natal|NULL"}, true},
      {"select top 2, 2 CODIGO into T from CUSTOMERS", {"2", "3"}, true},
      {"select top 1 NOME into T from CUSTOMERS where NOME like 'M%'", {"Marta"}, true},
      // The table gets the rows the query shows: ordered, limited, distinct.
      {"select top 2 NOME into T from CUSTOMERS order by NOME desc", {"Marta", "Mario"}, true},
      {"select distinct CIDADE into T from CUSTOMERS where CIDADE > 'A' order by CIDADE", {"Natal", "Recife"},
       true},
      {"select top 2 CIDADE, count(*) as N into T from CUSTOMERS group by CIDADE order by N desc, CIDADE",
       {"Natal|2", "Recife|2"}, false},
      {"select NOME as N, CODIGO * 10 as C into T from CUSTOMERS where CODIGO > 3", {"Marta|40", "Mario|50"}, false},
      {"select CIDADE, count(*) as N into T from CUSTOMERS group by CIDADE order by CIDADE",
       {"NULL|1", "Natal|2", "Recife|2"}, false},
      {"select c.NOME, o.ITEM into T from CUSTOMERS c, ORDERS o where c.CODIGO = o.CODIGO and o.QTD > 1",
       {"Ana|caneta", "Carla|borracha"}, false},
      // The first SELECT's INTO takes the whole query expression.
      {"select CODIGO into T from CUSTOMERS where CODIGO < 3 union select QTD from ORDERS order by CODIGO desc",
       {"5", "2", "1"}, false},
      {"select NOME into T from CUSTOMERS where CODIGO > 99", {}, true},
      {"select NOME, count(*) into T from CUSTOMERS where CODIGO > 99 group by NOME", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    {
      auto query = Open(c.Sql);
      // A plain table stays live; any other result is the new table, read-only.
      EXPECT_EQ(query->TableName(), c.Live ? "CUSTOMERS" : "T");
      EXPECT_EQ(query->CanModify(), c.Live);
      EXPECT_EQ(Rows(*query), c.Rows);
    }
    EXPECT_EQ(Rows("select * from T"), c.Rows);
  }
}

TEST_F(TQueryTest, SelectIntoAnExistingTableReplacesIt) {
  Open("select * into T from ORDERS");
  auto query = Open("select NOME into T from CUSTOMERS where CODIGO = 2");
  query->Close();
  auto table = Open("select * from T");
  ASSERT_EQ(table->FieldCount(), 1);
  EXPECT_EQ(table->Fields(0).FieldName, "NOME");
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"Bruno"}));
}

TEST_F(TQueryTest, SelectIntoATableInUseIsRefusedAndLeavesItIntact) {
  for (const char* sql : {"select * into CUSTOMERS from CUSTOMERS", "select NOME into ORDERS from CUSTOMERS"}) {
    SCOPED_TRACE(sql);
    auto reader = Open("select * from ORDERS");
    auto query = NewQuery(sql);
    EXPECT_THROW(query->Open(), Exception);
    EXPECT_FALSE(query->Active());
    EXPECT_EQ(Rows("select count(*) from CUSTOMERS"), (std::vector<std::string>{"5"}));
    EXPECT_EQ(Rows("select count(*) from ORDERS"), (std::vector<std::string>{"4"}));
  }
}

TEST_F(TQueryTest, ExecSQLRunsASelectInto) {
  auto query = NewQuery("select CODIGO into T from ORDERS where QTD = 1");
  query->ExecSQL();
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(Rows("select * from T"), (std::vector<std::string>{"1", "9"}));
}

TEST_F(TQueryTest, SelectIntoAnotherDatabaseWritesThere) {
  TEasyDatabase other;
  other.SetDatabaseName("Other");
  other.SetDatabaseFileName(Dir.File("other.edb"));
  other.Open();
  Open("select NOME into Other.T from CUSTOMERS where CIDADE = 'Natal'");
  TEasyQuery there;
  there.SetDatabaseName("Other");
  there.SQL().Add("select * from T");
  there.Open();
  EXPECT_EQ(Rows(there), (std::vector<std::string>{"Bruno", "Mario"}));
  EXPECT_THROW(Open("select * from T"), ETblException);  // not in the query's own database
}

TEST_F(TQueryTest, SelectIntoMemoryKeepsTheTableInMemory) {
  const struct {
    const char* Sql;
    bool QueryInMemory;
    const char* Table;
    std::vector<std::string> Rows;
  } cases[] = {
      {"select NOME into memory M1 from CUSTOMERS where CODIGO < 3", false, "M1", {"Ana", "Bruno"}},
      {"select NOME into M2 from CUSTOMERS where CODIGO < 3", true, "M2", {"Ana", "Bruno"}},
      {"select NOME, count(*) into memory M3 from CUSTOMERS where CODIGO < 3 group by NOME", false, "M3",
       {"Ana|1", "Bruno|1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    auto query = NewQuery(c.Sql);
    query->SetInMemory(c.QueryInMemory);
    query->Open();
    EXPECT_EQ(Rows(*query), c.Rows);
    // The query keeps its own setting while it shows the result.
    EXPECT_EQ(query->InMemory(), c.QueryInMemory);
    query->Close();
    EXPECT_EQ(Rows(std::string("select * from memory ") + c.Table), c.Rows);
    // Nothing of it reached the database file.
    TRudeVivor stored;
    stored.SetDatabaseName("Test");
    stored.SetTableName(c.Table);
    EXPECT_FALSE(stored.Exists());
  }
}

TEST_F(TQueryTest, SelectIntoMemoryAgainReplacesTheTableInMemory) {
  const char* const cases[] = {"select NOME into memory M from CUSTOMERS where CODIGO < 3",
                               "select CODIGO, NOME into memory M from CUSTOMERS where CODIGO > 3"};
  Open(cases[0])->Close();
  Open(cases[0])->Close();
  EXPECT_EQ(Rows("select * from memory M"), (std::vector<std::string>{"Ana", "Bruno"}));
  // Another select list makes another table.
  Open(cases[1])->Close();
  EXPECT_EQ(Rows("select * from memory M"), (std::vector<std::string>{"4|Marta", "5|Mario"}));
}

TEST_F(TQueryTest, ChangingInMemoryClosesTheQuery) {
  auto query = Open("select * from CUSTOMERS");
  query->SetInMemory(false);
  EXPECT_TRUE(query->Active());
  query->SetInMemory(true);
  EXPECT_FALSE(query->Active());
  EXPECT_TRUE(query->InMemory());
}

}  // namespace
