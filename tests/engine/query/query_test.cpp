// Tests of the query component and the operator tree: live single-table
// results and their editing, NULL truth, joins, grouping, DISTINCT, UNION,
// ORDER BY, TOP, sub-queries, parameters, and the errors of the part.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/access/easy_database_handle.h"
#include "engine/errors/etbl_exception.h"
#include "engine/query/easy_ao.h"
#include "engine/storage/table/easy_database_manager.h"
#include "platform/db/data_source.h"
#include "platform/db/database_error.h"
#include "tests/engine/query/query_fixture.h"

namespace {

// Runs SQL text through the query component on the fixture's tables and compares the rows, the
// state of the result or the native error code with fixed expectations. Rows come back as text
// with "|" between values, so one string comparison covers a whole row. Sorted puts such rows in
// plain character order, where "NULL" comes before "Natal", for results whose order the statement
// does not fix. Tests that compare without it also check the order of the rows.
std::vector<std::string> Sorted(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// ---------------------------------------------------------------- live results

TEST_F(TQueryTest, RegisterShapesAreLiveEditableViewsOfTheTable) {
  const struct {
    const char* Sql;
    std::vector<std::string> Names;
  } cases[] = {
      {"select * from CUSTOMERS", {"Ana", "Bruno", "Carla", "Marta", "Mario"}},
      {"select * from CUSTOMERS where Nome like 'M%'", {"Marta", "Mario"}},
      {"select * from CUSTOMERS where CIDADE like '%ec%'", {"Ana", "Carla"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    auto query = Open(c.Sql);
    // The result is the table itself, not a temporary copy, and that is what allows editing. The
    // mixed spelling Nome in the cases also shows that column names ignore case.
    EXPECT_TRUE(query->ResultAO()->IsAOTable());
    EXPECT_TRUE(query->CanModify());
    EXPECT_EQ(query->FieldCount(), 4);
    std::vector<std::string> names;
    for (query->First(); !query->Eof(); query->Next()) names.push_back(query->FieldByName("NOME").AsString());
    EXPECT_EQ(names, c.Names);
    // The count follows the condition, not the table: 2 for 'M%', although CUSTOMERS holds 5 rows.
    EXPECT_EQ(query->RecordCount(), static_cast<int>(c.Names.size()));
  }
}

TEST_F(TQueryTest, InsertThroughALiveQueryShowsAtOnceAndReachesTheTable) {
  auto query = Open("select * from CUSTOMERS where Nome like 'M%'");
  query->Insert();
  query->FieldByName("CODIGO").SetAsInteger(6);
  query->FieldByName("NOME").SetAsString("Moacir");
  query->FieldByName("CIDADE").SetAsString("Recife");
  query->Post();
  // Marta and Mario matched at the open; Moacir also fits 'M%', so the count goes from 2 to 3
  // without a refresh, and the cursor stays on the new row.
  EXPECT_EQ(query->RecordCount(), 3);
  EXPECT_EQ(query->FieldByName("NOME").AsString(), "Moacir");
  // A row outside the condition is stored but not shown.
  query->Insert();
  query->FieldByName("CODIGO").SetAsInteger(7);
  query->FieldByName("NOME").SetAsString("Zeca");
  query->Post();
  EXPECT_EQ(query->RecordCount(), 3);
  // A separate query reads the table afresh, so it finds both posted rows, including Zeca, which
  // the live result leaves out.
  EXPECT_EQ(Rows("select NOME from CUSTOMERS where CODIGO > 5"), (std::vector<std::string>{"Moacir", "Zeca"}));
}

TEST_F(TQueryTest, ARowEditedOutOfTheConditionDropsOutAtTheNextRebuild) {
  auto query = Open("select * from CUSTOMERS where Nome like 'M%'");
  ASSERT_EQ(query->RecordCount(), 2);
  // The first matching row is Marta, code 4; renamed to Tereza she no longer fits 'M%', which
  // leaves only Mario after the refresh.
  query->First();
  query->Edit();
  query->FieldByName("NOME").SetAsString("Tereza");
  query->Post();
  query->Refresh();
  EXPECT_EQ(query->RecordCount(), 1);
  EXPECT_EQ(Rows(*query), (std::vector<std::string>{"5|Mario|Natal|20"}));
}

// The rows a condition accepted are kept from its pass over the table for
// the walk that follows; a change made in between must still show.
TEST_F(TQueryTest, AWalkShowsARowAnotherDatasetChangedAfterTheOpen) {
  auto query = Open("select * from CUSTOMERS where Nome like 'M%'");
  // This second dataset changes Mario's city while the first query is already open. The city is
  // not part of the first query's condition, so the row must stay in the result and only its value
  // may differ.
  auto other = Open("select * from CUSTOMERS where CODIGO = 5");
  other->Edit();
  other->FieldByName("CIDADE").SetAsString("Olinda");
  other->Post();
  EXPECT_EQ(Rows(*query), (std::vector<std::string>{"4|Marta|NULL|5", "5|Mario|Olinda|20"}));
  // The second walk must give the same rows as the first, whether or not rows kept from the open
  // are still at hand.
  EXPECT_EQ(Rows(*query), (std::vector<std::string>{"4|Marta|NULL|5", "5|Mario|Olinda|20"}));
}

TEST_F(TQueryTest, OnlyARequestedPlainTableResultCanBeModified) {
  // The same text is editable when a live result is requested, so here the refusal comes from
  // RequestLive alone.
  EXPECT_FALSE(Open("select * from CUSTOMERS", false)->CanModify());
  // An aggregate, a computed column and a join each give rows that are not plain rows of one
  // table, so the request for a live result cannot be met.
  for (const char* sql : {"select count(*) from CUSTOMERS", "select NOME || '!' from CUSTOMERS",
                          "select * from CUSTOMERS, ORDERS where CUSTOMERS.CODIGO = ORDERS.CODIGO"}) {
    SCOPED_TRACE(sql);
    auto query = Open(sql);
    EXPECT_FALSE(query->ResultAO()->IsAOTable());
    EXPECT_FALSE(query->CanModify());
  }
}

TEST_F(TQueryTest, ASelectListIsAProjectionUnderItsAliases) {
  auto query = Open("select Nome as N, CODIGO, Nome from CUSTOMERS where CODIGO = 3");
  EXPECT_TRUE(query->ResultAO()->IsAOTable());
  ASSERT_EQ(query->FieldCount(), 3);
  EXPECT_EQ(query->Fields(0).FieldName, "N");
  EXPECT_EQ(query->Fields(1).FieldName, "CODIGO");
  // The third column has no alias and takes the field's name as the table defines it, NOME, not
  // the spelling Nome used in the statement. It does not clash with the first column, which is
  // called N.
  EXPECT_EQ(query->Fields(2).FieldName, "NOME");
  EXPECT_EQ(Rows(*query), (std::vector<std::string>{"Carla|3|Carla"}));
}

TEST_F(TQueryTest, TheTemporaryResultGoesWhenTheQueryCloses) {
  auto query = Open("select CIDADE, count(*) from CUSTOMERS group by CIDADE");
  // The name is read while the query is open, since it is needed to look for the file after the
  // close.
  const std::string table = query->TableName();
  TEasyDatabaseManager& files = Database.Handle()->Files();
  EXPECT_TRUE(files.aaFileExists(table + ".dat", fsmTemporary));
  query->Close();
  EXPECT_FALSE(files.aaFileExists(table + ".dat", fsmTemporary));
  // Reopening runs the text again.
  query->Open();
  // Three groups: Recife, Natal and the NULL city.
  EXPECT_EQ(query->RecordCount(), 3);
}

// ---------------------------------------------------------------- rows

TEST_F(TQueryTest, ConditionsKeepOnlyTrueRows) {
  // Codes are expected in table order. In the OR case, Marta's unknown city does not matter
  // because 5 < 6 is true, while Bruno has a false city test and an unknown amount, so he is
  // dropped. The <> case leaves out Marta, since comparing NULL with 'Recife' is unknown.
  const struct {
    const char* Where;
    std::vector<std::string> Codes;
  } cases[] = {
      {"VALOR > 8", {"1", "3", "5"}},
      {"not (VALOR > 8)", {"4"}},  // NULL stays unknown under NOT
      {"VALOR is null", {"2"}},
      {"CIDADE = 'Recife' or VALOR < 6", {"1", "3", "4"}},
      {"CIDADE <> 'Recife'", {"2", "5"}},
      {"CODIGO between 2 and 4 and NOME like '%a'", {"3", "4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Where);
    EXPECT_EQ(Rows(std::string("select CODIGO from CUSTOMERS where ") + c.Where), c.Codes);
  }
}

TEST_F(TQueryTest, JoinsPairRowsOnTheirColumns) {
  // Of the four orders, caneta (2) and borracha (5) have a quantity above 1; lapis and orfao have
  // 1 and drop out.
  EXPECT_EQ(Sorted(Rows("select c.NOME, o.ITEM from CUSTOMERS c, ORDERS o where c.CODIGO = o.CODIGO and o.QTD > 1")),
            (std::vector<std::string>{"Ana|caneta", "Carla|borracha"}));
  EXPECT_EQ(Sorted(Rows("select NOME, ITEM from CUSTOMERS c inner join ORDERS o on c.CODIGO = o.CODIGO")),
            (std::vector<std::string>{"Ana|caneta", "Ana|lapis", "Carla|borracha"}));
  // Ana appears twice, once for each of her orders, and customers 2, 4 and 5 stay with NULL in the
  // order columns.
  EXPECT_EQ(Sorted(Rows("select c.CODIGO, ITEM, QTD from CUSTOMERS c left outer join ORDERS o on c.CODIGO = o.CODIGO")),
            (std::vector<std::string>{"1|caneta|2", "1|lapis|1", "2|NULL|NULL", "3|borracha|5", "4|NULL|NULL",
                                      "5|NULL|NULL"}));
  // WHERE acts on the joined rows, so it removes orders outright: caneta and borracha vanish,
  // where the same test in the ON clause could only have removed their matches.
  EXPECT_EQ(Sorted(Rows("select NOME, ITEM from CUSTOMERS c right outer join ORDERS o on c.CODIGO = o.CODIGO "
                        "where o.QTD = 1")),
            (std::vector<std::string>{"Ana|lapis", "NULL|orfao"}));
  // A condition on the other side in an outer join's ON limits its matches,
  // and keeps every row of the kept side.
  EXPECT_EQ(Sorted(Rows("select c.CODIGO, ITEM from CUSTOMERS c left outer join ORDERS o on c.CODIGO = o.CODIGO "
                        "and o.QTD > 1")),
            (std::vector<std::string>{"1|caneta", "2|NULL", "3|borracha", "4|NULL", "5|NULL"}));
  // Ana's two orders lose their match but not their place: caneta and lapis stay with a NULL name,
  // as does orfao, which never had a customer.
  EXPECT_EQ(Sorted(Rows("select NOME, ITEM from CUSTOMERS c right outer join ORDERS o on c.CODIGO = o.CODIGO "
                        "and c.NOME <> 'Ana'")),
            (std::vector<std::string>{"Carla|borracha", "NULL|caneta", "NULL|lapis", "NULL|orfao"}));
  // A self-join on a column with NULLs: NULL never equals NULL.
  EXPECT_EQ(Sorted(Rows("select a.CODIGO, b.CODIGO from CUSTOMERS a, CUSTOMERS b where a.CIDADE = b.CIDADE "
                        "and a.CODIGO < b.CODIGO")),
            (std::vector<std::string>{"1|3", "2|5"}));
  // With no condition each customer meets each order: 5 times 4 is 20.
  EXPECT_EQ(Rows("select count(*) from CUSTOMERS, ORDERS"), (std::vector<std::string>{"20"}));
}

TEST_F(TQueryTest, GroupingAggregatesEachGroup) {
  // Aggregates over VALOR skip NULL while count(*) does not. Natal holds Bruno without an amount
  // and Mario with 20, so it counts 2 rows but 1 value, and the average is 20 / 1, not 20 / 2.
  EXPECT_EQ(Sorted(Rows("select CIDADE, count(*), count(VALOR), sum(VALOR), avg(VALOR), min(NOME), max(NOME) "
                        "from CUSTOMERS group by CIDADE")),
            (std::vector<std::string>{"NULL|1|1|5|5|Marta|Marta", "Natal|2|1|20|20|Bruno|Mario",
                                      "Recife|2|2|40|20|Ana|Carla"}));
  EXPECT_EQ(Rows("select count(*), sum(CODIGO), avg(CODIGO) from CUSTOMERS"), (std::vector<std::string>{"5|15|3"}));
  // No rows still make one group.
  EXPECT_EQ(Rows("select count(*), max(VALOR) from CUSTOMERS where CODIGO > 99"), (std::vector<std::string>{"0|NULL"}));
  // HAVING looks at finished groups: the NULL city has a single row and is dropped, while Natal
  // and Recife have two each.
  EXPECT_EQ(Rows("select CIDADE, count(*) from CUSTOMERS group by CIDADE having count(*) > 1 order by CIDADE"),
            (std::vector<std::string>{"Natal|2", "Recife|2"}));
}

TEST_F(TQueryTest, DistinctUnionOrderAndTop) {
  EXPECT_EQ(Sorted(Rows("select distinct CIDADE from CUSTOMERS")), (std::vector<std::string>{"NULL", "Natal", "Recife"}));
  EXPECT_EQ(Sorted(Rows("select CIDADE from CUSTOMERS where CODIGO < 3 union select CIDADE from CUSTOMERS")),
            (std::vector<std::string>{"NULL", "Natal", "Recife"}));
  // UNION ALL keeps duplicates: 2 rows from the first SELECT and 5 from the second.
  EXPECT_EQ(Rows("select CIDADE from CUSTOMERS where CODIGO < 3 union all select CIDADE from CUSTOMERS").size(), 7u);
  // The amounts run 30, 20, 10, 5 and then Bruno's NULL, which comes last in descending order.
  EXPECT_EQ(Rows("select NOME from CUSTOMERS order by VALOR desc, NOME"),
            (std::vector<std::string>{"Carla", "Mario", "Ana", "Marta", "Bruno"}));
  EXPECT_EQ(Rows("select top 2 NOME from CUSTOMERS order by NOME desc"), (std::vector<std::string>{"Marta", "Mario"}));
  // Two numbers after TOP give a window: two rows beginning with the second, counted from 1, so
  // codes 2 and 3.
  EXPECT_EQ(Rows("select top 2, 2 CODIGO from CUSTOMERS"), (std::vector<std::string>{"2", "3"}));
  // Natal and Recife tie with 2 rows each, and the second sort key, CIDADE, puts Natal first.
  EXPECT_EQ(Rows("select CIDADE, count(*) as N from CUSTOMERS group by CIDADE order by N desc, CIDADE").front(),
            "Natal|2");
}

TEST_F(TQueryTest, ComputedColumnsGetNamesOfTheirOwn) {
  auto query = Open("select NOME || '!', CODIGO * 2, NOME as X, CODIGO as X from CUSTOMERS where CODIGO = 1");
  ASSERT_EQ(query->FieldCount(), 4);
  // Only the difference between the two generated names is checked, not their wording. Repeated
  // aliases are told apart by a suffix, so the second X becomes X_1.
  EXPECT_NE(query->Fields(0).FieldName, query->Fields(1).FieldName);
  EXPECT_EQ(query->Fields(2).FieldName, "X");
  EXPECT_EQ(query->Fields(3).FieldName, "X_1");
  EXPECT_EQ(Rows(*query), (std::vector<std::string>{"Ana!|2|Ana|1"}));
}

TEST_F(TQueryTest, SubQueriesScalarInAndExists) {
  EXPECT_EQ(Rows("select NOME from CUSTOMERS where VALOR = (select max(VALOR) from CUSTOMERS)"),
            (std::vector<std::string>{"Carla"}));
  // Customer 1 has two orders, yet Ana is listed once: IN tests membership and does not multiply
  // rows as a join would.
  EXPECT_EQ(Rows("select NOME from CUSTOMERS where CODIGO in (select CODIGO from ORDERS)"),
            (std::vector<std::string>{"Ana", "Carla"}));
  // Orders above quantity 1 belong to customers 1 and 3, which leaves 2, 4 and 5.
  EXPECT_EQ(Rows("select NOME from CUSTOMERS where CODIGO not in (select CODIGO from ORDERS where QTD > 1)"),
            (std::vector<std::string>{"Bruno", "Marta", "Mario"}));
  // The inner SELECT does not refer to the outer row, so its answer is the same for all 5
  // customers. One order, borracha with 5, is above 4, and none is above 5 in the case that
  // follows.
  EXPECT_EQ(Rows("select count(*) from CUSTOMERS where exists (select * from ORDERS where QTD > 4)"),
            (std::vector<std::string>{"5"}));
  EXPECT_EQ(Rows("select count(*) from CUSTOMERS where not exists (select * from ORDERS where QTD > 5)"),
            (std::vector<std::string>{"5"}));
}

// ---------------------------------------------------------------- text and parameters

TEST_F(TQueryTest, ParametersComeFromTheTextWhenParamCheckIsSet) {
  auto query = NewQuery("select NOME from CUSTOMERS where CIDADE = :city and VALOR > :low");
  // The parameters exist as soon as the text is added, before any open, so values can be assigned
  // by name. Their names ignore case: :city is set as CITY.
  ASSERT_EQ(query->ParamCount(), 2);
  EXPECT_THROW(query->Open(), EDatabaseError);  // no values yet
  EXPECT_FALSE(query->Active());
  query->ParamByName("CITY").SetValue(std::string("Recife"));
  query->ParamByName("low").SetValue(int64_t{15});
  query->Open();
  // Recife has Ana with 10 and Carla with 30; only Carla is above 15.
  EXPECT_EQ(Rows(*query), (std::vector<std::string>{"Carla"}));
  EXPECT_THROW(query->ParamByName("nope"), EDatabaseError);
  // The values stay with the names when the text changes.
  query->SQL().SetText("select NOME from CUSTOMERS where CIDADE = :City");
  // Changing the text closes the query and rebuilds its parameter list: low disappears, while City
  // keeps the value Recife given earlier. Without the amount condition Ana comes back too.
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(query->ParamCount(), 1);
  query->Open();
  EXPECT_EQ(Rows(*query), (std::vector<std::string>{"Ana", "Carla"}));

  TEasyQuery plain;
  // Turned off before the text is added, because the list is built when the text changes.
  plain.SetParamCheck(false);
  plain.SQL().Add("select NOME from CUSTOMERS where NOME = ':x'");
  EXPECT_EQ(plain.ParamCount(), 0);
  EXPECT_EQ(plain.SQL().Text(), "select NOME from CUSTOMERS where NOME = ':x'");
}

TEST_F(TQueryTest, UnboundParametersTakeTheDataSourcesFields) {
  auto master = Open("select CODIGO from CUSTOMERS where CODIGO in (1, 3)");
  TDataSource source;
  // The data source refers to the query that master owns, so master has to stay alive while the
  // detail uses it.
  source.SetDataSet(master.get());
  auto detail = NewQuery("select ITEM from ORDERS where CODIGO = :CODIGO");
  detail->SetDataSource(&source);
  detail->Open();
  // CODIGO was never given a value, so it is taken from the master's current row, customer 1, who
  // has two orders.
  EXPECT_EQ(Sorted(Rows(*detail)), (std::vector<std::string>{"caneta", "lapis"}));
  // Moving the master to customer 3 is enough: the detail shows the new rows without being closed
  // or reopened by the test.
  master->Next();
  EXPECT_EQ(Rows(*detail), (std::vector<std::string>{"borracha"}));
  TDataSource own;
  own.SetDataSet(detail.get());
  // A query cannot take its parameters from its own rows, so a source that leads back to the
  // detail itself is refused with native code 1056.
  EXPECT_EQ(NativeErrorOf([&] { detail->SetDataSource(&own); }), 1056);
}

TEST_F(TQueryTest, DetailLinkFieldsPairTheParametersWithTheSourcesFields) {
  auto master = Open("select CODIGO, NOME from CUSTOMERS");
  TDataSource source;
  source.SetDataSet(master.get());
  auto detail = NewQuery("select CODIGO, ITEM from ORDERS where CODIGO = :CODIGO and ITEM <> :ITEM and ITEM <> :NOME");
  // The master has no ITEM field to supply this value, so it must be set by hand before the open.
  detail->ParamByName("ITEM").SetValue(std::string("x"));
  detail->SetDataSource(&source);
  detail->Open();
  std::vector<TField*> masterFields, detailFields;
  detail->GetDetailLinkFields(masterFields, detailFields);
  // ITEM is no field of the source, NOME none of the query.
  ASSERT_EQ(masterFields.size(), 1u);
  ASSERT_EQ(detailFields.size(), 1u);
  // The lists hold the fields of the two datasets themselves, which is why addresses are compared,
  // and entries at the same index belong together.
  EXPECT_EQ(masterFields[0], &master->FieldByName("CODIGO"));
  EXPECT_EQ(detailFields[0], &detail->FieldByName("CODIGO"));
}

TEST_F(TQueryTest, AHostileSearchTextCannotChangeTheQuery) {
  // The register doubles the apostrophes of what is typed into its search box.
  std::string typed = "x' or '1'='1";
  std::string quoted;
  // Doubling turns x' or '1'='1 into x'' or ''1''=''1, which SQL reads as one literal containing
  // apostrophes.
  for (char c : typed) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  auto query = Open("select * from CUSTOMERS where NOME like '%" + quoted + "%'");
  // The whole input is searched for as a name and none contains it. The result is still a live
  // table, so the statement kept its plain shape.
  EXPECT_EQ(query->RecordCount(), 0);
  EXPECT_TRUE(query->ResultAO()->IsAOTable());
}

// The trailing space is part of the expected text.
TEST_F(TQueryTest, TheVersionIsFixed) { EXPECT_EQ(TEasyQuery::CurrentVersion(), "6.50 "); }

// ---------------------------------------------------------------- failures

TEST_F(TQueryTest, FailuresCarryTheirNativeCodesAndLeaveTheQueryClosed) {
  // The code depends on where the mistake stands: an unknown column gives 1069 in WHERE, 33 in the
  // select list and 1051 in ORDER BY. Text with nothing to run gives 1001, whether it is empty or
  // only a separator and a comment. An INSERT is refused here because Open expects rows; such
  // statements go through ExecSQL.
  const struct {
    const char* Sql;
    int32_t Native;
  } cases[] = {
      {"", 1001},
      {" ; -- nothing\n", 1001},
      {"insert into CUSTOMERS (CODIGO) values (9)", 1088},
      {"select * from CUSTOMERS where NOPE = 1", 1069},
      // A condition on the kept side of an outer join cannot limit matches.
      {"select * from CUSTOMERS c left outer join ORDERS o on c.CODIGO = o.CODIGO and c.NOME = 'Ana'", 1069},
      {"select * from CUSTOMERS c full outer join ORDERS o on c.CODIGO = o.CODIGO and o.QTD > 1", 1069},
      {"select NOPE from CUSTOMERS", 33},
      {"select NOME from CUSTOMERS order by NOPE", 1051},
      {"select * from CUSTOMERS c, ORDERS c", 1093},
      {"select * from NOTABLE", 4},
      {"select CODIGO from CUSTOMERS, ORDERS", 1054},
      {"select NOME, count(*) from CUSTOMERS group by CIDADE", 49},
      {"select CIDADE from CUSTOMERS union select CIDADE, NOME from CUSTOMERS", 35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    auto query = NewQuery(c.Sql);
    EXPECT_EQ(NativeErrorOf([&] { query->Open(); }), c.Native);
    EXPECT_FALSE(query->Active());
    // A failed open must also leave no result object behind, not just an inactive query.
    EXPECT_EQ(query->ResultAO(), nullptr);
  }
}

TEST_F(TQueryTest, ExecSQLRunsStatementsThatChangeData) {
  auto query = NewQuery("delete from CUSTOMERS");
  // -1 means that nothing has run yet, which keeps it apart from a statement that ran and changed
  // 0 rows.
  EXPECT_EQ(query->RowsAffected(), -1);
  query->ExecSQL();
  EXPECT_EQ(query->RowsAffected(), 5);
  EXPECT_EQ(Rows("select count(*) from CUSTOMERS"), (std::vector<std::string>{"0"}));
}

// A dataset's provider statements run on a query of its database, with
// their parameters, under the same rules as ExecSQL.
TEST_F(TQueryTest, ProviderStatementsRunOnAQueryOfTheDatasetsDatabase) {
  TRudeVivor table;
  table.SetDatabaseName("Test");
  table.SetTableName("CUSTOMERS");
  TParams params;
  params.Add("CODE", ftInteger, int64_t{1});
  // A SELECT changes no data and reports -1, not the number of rows it found; the DELETE with the
  // same parameter reports the 1 row it removed.
  EXPECT_EQ(table.PSExecuteStatement("select * from CUSTOMERS where CODIGO = :CODE", params), -1);
  EXPECT_EQ(table.PSExecuteStatement("delete from CUSTOMERS where CODIGO = :CODE", params), 1);
  EXPECT_EQ(Rows("select count(*) from CUSTOMERS"), (std::vector<std::string>{"4"}));
  // The dataset was never opened, and running the statements has not attached it to a database:
  // the name "Test" was enough to find one.
  EXPECT_EQ(table.Database(), nullptr);
}

}  // namespace
