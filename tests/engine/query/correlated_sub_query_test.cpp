// Tests of correlated sub-queries: a sub-query whose column references its
// own tables lack reads them from the outer query's current row, and is run
// again for every outer row: in conditions, joins, grouping and computed
// columns, and in the sub-query's own select list and join conditions.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/errors/etbl_exception.h"
#include "tests/engine/query/query_fixture.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST_F(TQueryTest, CorrelatedSubQueriesReadTheOuterRow) {
  const struct {
    const char* Sql;
    std::vector<std::string> Rows;
  } cases[] = {
      {"select NOME from CUSTOMERS c where exists (select * from ORDERS o where o.CODIGO = c.CODIGO)",
       {"Ana", "Carla"}},
      {"select NOME from CUSTOMERS c where not exists (select * from ORDERS o where o.CODIGO = c.CODIGO)",
       {"Bruno", "Marta", "Mario"}},
      {"select NOME from CUSTOMERS c where CODIGO in (select CODIGO from ORDERS o where o.QTD > c.CODIGO)",
       {"Ana", "Carla"}},
      {"select NOME from CUSTOMERS c where 'lapis' not in (select ITEM from ORDERS o where o.CODIGO = c.CODIGO)",
       {"Bruno", "Carla", "Marta", "Mario"}},
      {"select NOME from CUSTOMERS c where 2 = (select count(*) from ORDERS o where o.CODIGO = c.CODIGO)", {"Ana"}},
      // The same table inside and out, told apart by aliases; a NULL outer
      // value matches nothing.
      {"select NOME from CUSTOMERS a where exists (select * from CUSTOMERS b where b.CIDADE = a.CIDADE and "
       "b.CODIGO <> a.CODIGO)",
       {"Ana", "Bruno", "Carla", "Mario"}},
      // Qualified by the table's name, and unqualified when only the outer
      // table has the column.
      {"select ITEM from ORDERS where exists (select * from CUSTOMERS where CUSTOMERS.CODIGO = ORDERS.CODIGO and "
       "CIDADE = 'Recife')",
       {"caneta", "lapis", "borracha"}},
      {"select ITEM from ORDERS where exists (select * from CUSTOMERS where VALOR = QTD * 5)",
       {"caneta", "lapis", "orfao"}},
      // In a join the sub-query reads the joined row: either side, or both.
      {"select c.NOME, o.ITEM from CUSTOMERS c, ORDERS o where c.CODIGO = o.CODIGO and exists (select * from "
       "CUSTOMERS d where d.CIDADE = c.CIDADE and d.CODIGO <> c.CODIGO)",
       {"Ana|caneta", "Ana|lapis", "Carla|borracha"}},
      {"select c.NOME, o.ITEM from CUSTOMERS c, ORDERS o where c.CODIGO = o.CODIGO and exists (select * from "
       "CUSTOMERS d where d.VALOR = o.QTD * 5)",
       {"Ana|caneta", "Ana|lapis"}},
      {"select c.NOME, o.ITEM from CUSTOMERS c inner join ORDERS o on c.CODIGO = o.CODIGO where exists (select * "
       "from ORDERS p where p.CODIGO = c.CODIGO and p.QTD > o.QTD)",
       {"Ana|lapis"}},
      // A sub-query inside a sub-query reads the rows of both queries around it.
      {"select NOME from CUSTOMERS c where exists (select * from ORDERS o where o.CODIGO = c.CODIGO and exists "
       "(select * from CUSTOMERS d where d.CIDADE = c.CIDADE and d.VALOR > c.VALOR and d.CODIGO <> o.QTD))",
       {"Ana"}},
      {"select NOME from CUSTOMERS c where exists (select * from ORDERS o where c.CODIGO in (select CODIGO from "
       "ORDERS p where p.QTD > 4))",
       {"Carla"}},
      // A scalar sub-query at the start of the condition, also inside
      // further parentheses.
      {"select NOME from CUSTOMERS c where (select count(*) from ORDERS o where o.CODIGO = c.CODIGO) > 0",
       {"Ana", "Carla"}},
      {"select NOME from CUSTOMERS c where (select count(*) from ORDERS o where o.CODIGO = c.CODIGO) = c.CODIGO - 2",
       {"Bruno", "Carla"}},
      {"select NOME from CUSTOMERS c where ((select count(*) from ORDERS o where o.CODIGO = c.CODIGO)) > 1",
       {"Ana"}},
      {"select NOME from CUSTOMERS c where ((select count(*) from ORDERS o where o.CODIGO = c.CODIGO) = 0 "
       "or CODIGO = 1) and CIDADE = 'Natal'",
       {"Bruno", "Mario"}},
      // A computed column.
      {"select NOME, (select sum(QTD) from ORDERS o where o.CODIGO = c.CODIGO) from CUSTOMERS c where CODIGO < 4",
       {"Ana|3", "Bruno|NULL", "Carla|5"}},
      // The outer row in the sub-query's select list: in an expression, in
      // an aggregate's expression, and as a plain column.
      {"select NOME, (select count(*) + c.CODIGO from ORDERS o where o.CODIGO = c.CODIGO) from CUSTOMERS c "
       "where CODIGO < 4",
       {"Ana|3", "Bruno|2", "Carla|4"}},
      {"select NOME, (select max(QTD * c.CODIGO) from ORDERS o where o.CODIGO = c.CODIGO) from CUSTOMERS c "
       "where CODIGO < 4",
       {"Ana|2", "Bruno|NULL", "Carla|15"}},
      {"select o.ITEM, (select o.QTD from CUSTOMERS c where c.CODIGO = o.CODIGO) from ORDERS o where CODIGO < 9",
       {"caneta|2", "lapis|1", "borracha|5"}},
      {"select NOME, (select c.CIDADE as C from ORDERS o where o.ITEM = 'borracha') from CUSTOMERS c",
       {"Ana|Recife", "Bruno|Natal", "Carla|Recife", "Marta|NULL", "Mario|Natal"}},
      {"select NOME from CUSTOMERS c where 'Ana' in (select c.NOME from ORDERS o)", {"Ana"}},
      // The outer row in the ON condition of a join inside the sub-query.
      {"select NOME from CUSTOMERS c where exists (select * from ORDERS o inner join CUSTOMERS d "
       "on d.CODIGO = o.CODIGO and d.CIDADE = c.CIDADE)",
       {"Ana", "Carla"}},
      {"select NOME, (select count(*) from ORDERS o join CUSTOMERS d on d.CODIGO = o.CODIGO and o.QTD >= c.CODIGO) "
       "from CUSTOMERS c",
       {"Ana|3", "Bruno|2", "Carla|1", "Marta|1", "Mario|1"}},
      // The outer row in the sub-query's HAVING condition.
      {"select NOME from CUSTOMERS c where exists (select CODIGO from ORDERS o group by CODIGO "
       "having count(*) > c.CODIGO)",
       {"Ana"}},
      // Grouping over the rows a correlated condition kept.
      {"select CIDADE, count(*) from CUSTOMERS c where exists (select * from ORDERS o where o.CODIGO = c.CODIGO) "
       "group by CIDADE",
       {"Recife|2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Sorted(Rows(c.Sql)), Sorted(c.Rows));
  }
}

TEST_F(TQueryTest, ALiveQueryReevaluatesItsCorrelatedConditionOnEveryRebuild) {
  auto query = Open("select * from CUSTOMERS c where exists (select * from ORDERS o where o.CODIGO = c.CODIGO)");
  EXPECT_TRUE(query->CanModify());
  EXPECT_EQ(query->RecordCount(), 2);
  auto orders = Open("select * from ORDERS");
  orders->Insert();
  orders->FieldByName("CODIGO").SetAsInteger(5);
  orders->FieldByName("ITEM").SetAsString("caderno");
  orders->Post();
  query->Refresh();
  EXPECT_EQ(Sorted(Rows(*query)), (std::vector<std::string>{"1|Ana|Recife|10", "3|Carla|Recife|30", "5|Mario|Natal|20"}));
}

TEST_F(TQueryTest, CorrelatedSubQueryFailures) {
  const struct {
    const char* Sql;
    int32_t Native;
  } cases[] = {
      // A column neither the sub-query's tables nor the outer row have.
      {"select NOME from CUSTOMERS c where exists (select * from ORDERS o where o.NOPE = c.CODIGO)", 1069},
      {"select NOME from CUSTOMERS c where exists (select * from ORDERS o where o.CODIGO = x.CODIGO)", 1069},
      {"select NOME, (select x.CIDADE from ORDERS o) from CUSTOMERS c", 33},
      // A name both tables of the outer row have is ambiguous there, in any
      // clause of the sub-query.
      {"select o.ITEM from ORDERS o, ORDERS p where o.CODIGO = p.CODIGO and exists (select * from CUSTOMERS "
       "where NOME = ITEM)",
       1054},
      {"select o.ITEM, (select ITEM from CUSTOMERS where CODIGO = 1) from ORDERS o, ORDERS p "
       "where o.CODIGO = p.CODIGO",
       1054},
      {"select o.ITEM, (select count(*) + QTD from CUSTOMERS) from ORDERS o, ORDERS p where o.CODIGO = p.CODIGO",
       1054},
      // A scalar sub-query still needs exactly one row for every outer row.
      {"select NOME from CUSTOMERS c where 0 < (select QTD from ORDERS o where o.CODIGO = c.CODIGO)", 57},
      {"select NOME from CUSTOMERS c where 0 < (select QTD from ORDERS o where o.CODIGO = c.CODIGO and "
       "o.ITEM <> 'lapis')",
       56},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    auto query = NewQuery(c.Sql);
    EXPECT_EQ(NativeErrorOf([&] { query->Open(); }), c.Native);
    EXPECT_FALSE(query->Active());
  }
}

}  // namespace
