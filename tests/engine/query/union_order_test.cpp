// Tests of ORDER BY after a query expression: it orders the whole result
// (the parser hangs it on the last SELECT), naming a result column, or a
// column of the last SELECT, which stands for the result column in its
// place.
#include <gtest/gtest.h>

#include "engine/errors/etbl_exception.h"
#include "tests/engine/query/query_fixture.h"

namespace {

TEST_F(TQueryTest, OrderByAfterAUnionOrdersTheWholeResult) {
  const struct {
    const char* Sql;
    std::vector<std::string> Rows;
  } cases[] = {
      {"select CODIGO from CUSTOMERS union select CODIGO from ORDERS order by CODIGO desc",
       {"9", "5", "4", "3", "2", "1"}},
      {"select CODIGO from CUSTOMERS where CODIGO < 3 union all select CODIGO from ORDERS order by CODIGO",
       {"1", "1", "1", "2", "3", "9"}},
      // By the result's name, and by the last SELECT's name or alias for the
      // column in the same place.
      {"select CODIGO as K from CUSTOMERS where CODIGO > 3 union select QTD from ORDERS order by K desc",
       {"5", "4", "2", "1"}},
      {"select CODIGO as K from CUSTOMERS where CODIGO > 3 union select QTD from ORDERS order by QTD",
       {"1", "2", "4", "5"}},
      {"select CODIGO from CUSTOMERS where CODIGO = 1 union select QTD as Q from ORDERS order by Q desc",
       {"5", "2", "1"}},
      {"select NOME, CODIGO from CUSTOMERS where CODIGO in (1, 5) union select ITEM, QTD from ORDERS "
       "where QTD = 2 order by QTD desc",
       {"Mario|5", "caneta|2", "Ana|1"}},
      {"select CODIGO from CUSTOMERS except select CODIGO from ORDERS order by CODIGO desc", {"5", "4", "2"}},
      {"select CODIGO from CUSTOMERS intersect select CODIGO from ORDERS order by CODIGO desc", {"3", "1"}},
      {"select CODIGO from CUSTOMERS where CODIGO = 2 union select CODIGO from CUSTOMERS where CODIGO = 4 "
       "union select QTD from ORDERS order by CODIGO desc",
       {"5", "4", "2", "1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    auto query = Open(c.Sql);
    EXPECT_FALSE(query->CanModify());
    EXPECT_EQ(Rows(*query), c.Rows);
  }
}

TEST_F(TQueryTest, OrderByAfterAUnionNamesAColumnOfIt) {
  const struct {
    const char* Sql;
    int32_t Native;
  } cases[] = {
      {"select CODIGO from CUSTOMERS union select QTD from ORDERS order by NOPE", 1051},
      {"select CODIGO from CUSTOMERS union select QTD from ORDERS order by CUSTOMERS.CODIGO", 1051},
      // A column of the last SELECT's table that it does not select.
      {"select CODIGO from CUSTOMERS union select QTD from ORDERS order by ITEM", 1051},
      // Sort items are names, never positions.
      {"select CODIGO from CUSTOMERS union select QTD from ORDERS order by 1", 1049},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    auto query = NewQuery(c.Sql);
    EXPECT_EQ(NativeErrorOf([&] { query->Open(); }), c.Native);
    EXPECT_FALSE(query->Active());
  }
}

}  // namespace
