// The engine's queries against SQLite's on the same sample customers: each
// query of a table runs on both and their rows must agree, in order when the
// query orders on a unique key, as sets otherwise. SQLite is told the
// engine's LIKE rules: case-sensitive, and a NULL side counts as empty text
// (written out as COALESCE on its side).
#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/access/easy_database.h"
#include "engine/query/easy_query.h"
#include "engine/sql/expr/etbl_value_convert.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "platform/sys/temp_dir.h"
#include "platform/text/ansi.h"
#include "sample/customer_generator.h"
#include "sample/customer_record.h"
#include "tests/support/own_database.h"

namespace {

// Every compared query must return at least one row, as must the groups with more than 10
// customers. A smaller number may leave a query empty and fail its test.
constexpr int kCustomers = 300;

// Both sides pass their amounts through this, so differences beyond the second decimal, as between
// a currency and a REAL average, do not count. For example 2.5 becomes "2.50".
std::string Money(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// One generated list of customers fills both databases, so any difference in the rows comes from
// how they are stored or queried. SetUp builds both anew for each test, which lets
// ChangeScriptsLeaveTheSameTables alter them freely.
class TSqliteCompareTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::vector<TCustomer> customers;
    // The fixed argument matters: the data has to be the same in each run, because the tests need
    // rows for every query.
    TCustomerGenerator generator(7);
    for (int n = 0; n < kCustomers; ++n) customers.push_back(generator.Next());
    {
      // The blocks set the order of closing. The table object goes first, then the file is closed,
      // and only after that does Database open the same file by name.
      TOwnDatabase db(Dir.File("sample.edb"));
      db.CreateDatabase();
      db.OpenESFSFile();
      {
        TEasyDataManager table(kCustomerTableName, db);
        table.CreateTable(CustomerColumns());
        ASSERT_EQ(table.OpenTable(), otOk);
        for (int n = 0; n < kCustomers; ++n) AppendCustomer(table, customers[n], static_cast<uint32_t>(n + 1));
        table.FlushBuffers();
      }
      db.CloseESFSFile();
    }
    Database.SetDatabaseName("Sample");
    Database.SetDatabaseFileName(Dir.File("sample.edb"));
    Database.Open();

    ASSERT_EQ(sqlite3_open(":memory:", &Lite), SQLITE_OK);
    // SQLite's LIKE ignores the case of ASCII letters by default. Then '%silva%' would match the
    // same names as '%SILVA%', and the query that asks for one without the other would come back
    // empty.
    Exec("PRAGMA case_sensitive_like = ON");
    std::string create = "CREATE TABLE SOLVARIS (", insert = "INSERT INTO SOLVARIS VALUES (";
    const std::vector<TFieldDef>& columns = CustomerColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
      // Currency becomes REAL, so that its values come back as SQLITE_FLOAT and go through Money.
      // A date is held as its day number, and all other columns are text.
      const char* type = columns[i].DataType == ftCurrency ? "REAL" : columns[i].DataType == ftDate ? "INTEGER" : "TEXT";
      create += (i ? ", " : "") + columns[i].Name + " " + type;
      // Grows along with the column list: two columns give "(?, ?", and the closing bracket is
      // added when the statement is prepared. The values are bound by position, so the fields of a
      // customer must stand in the order of CustomerColumns.
      insert += i ? ", ?" : "?";
    }
    Exec(create + ")");
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(Lite, (insert + ")").c_str(), -1, &statement, nullptr), SQLITE_OK);
    // One transaction around all the inserts spares a commit for each row.
    Exec("BEGIN");
    for (const TCustomer& customer : customers) {
      for (size_t i = 0; i < customer.size(); ++i) {
        const int slot = static_cast<int>(i) + 1;
        // SQLite numbers its parameters from 1, hence the slot of i + 1. SQLITE_TRANSIENT makes
        // SQLite copy the text, which is needed because the converted string is a temporary that
        // is gone before the step. An empty text fails this test and the two type tests after it,
        // and so reaches the last branch.
        if (const auto* text = std::get_if<std::string>(&customer[i]); text && !text->empty())
          sqlite3_bind_text(statement, slot, AnsiToUtf8(*text).c_str(), -1, SQLITE_TRANSIENT);
        else if (const auto* day = std::get_if<TDayNumber>(&customer[i]))
          sqlite3_bind_int(statement, slot, day->Value);
        else if (const auto* amount = std::get_if<double>(&customer[i]))
          sqlite3_bind_double(statement, slot, *amount);
        else
          sqlite3_bind_null(statement, slot);  // an empty text is stored as NULL
      }
      ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
      // A stepped statement must be reset before it can be bound again. Reset keeps the old
      // bindings, which does no harm because each slot is bound anew for every customer.
      sqlite3_reset(statement);
    }
    Exec("COMMIT");
    // The statement has to be finalized before TearDown, since sqlite3_close refuses to close a
    // connection that still has one.
    sqlite3_finalize(statement);
  }

  // Runs even if SetUp stopped at a failed ASSERT. Lite may still be null then, and sqlite3_close
  // accepts null.
  void TearDown() override { sqlite3_close(Lite); }

  // A failed ASSERT in here leaves only this function. The caller goes on with its next statement,
  // though the test is already marked as failed.
  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(Lite, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }

  // Rows as text: NULL, the text in UTF-8, whole numbers, amounts with two
  // decimals.
  std::vector<std::string> EngineRows(const std::string& sql) {
    TEasyQuery query;
    query.SetDatabaseName("Sample");
    query.SQL().Add(sql);
    query.Open();
    std::vector<std::string> rows;
    TETblDataValue value;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int i = 0; i < query.FieldCount(); ++i) {
        query.GetResultFieldValue(i, value);
        std::string cell = "NULL";
        // Integers are tested first so that a count of 12 reads "12", as an SQLITE_INTEGER does in
        // SqliteRows, and not "12.00".
        if (!value.IsNull && IsIntegerType(value.DataType)) cell = std::to_string(IntegerOf(value));
        else if (!value.IsNull && IsNumericType(value.DataType)) cell = Money(FloatOf(value));
        else if (!value.IsNull) cell = AnsiToUtf8(value.AsString());
        row += (i ? "|" : "") + cell;
      }
      rows.push_back(row);
    }
    return rows;
  }

  std::vector<std::string> SqliteRows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. When preparing
    // fails, statement stays null, the loop is skipped and the caller gets no rows.
    EXPECT_EQ(sqlite3_prepare_v2(Lite, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(Lite);
    std::vector<std::string> rows;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        std::string cell;
        // SQLite reports the type of each value and not of its column, so it is asked again for
        // every cell. NULL is handled first, because sqlite3_column_text would return a null
        // pointer for it, which a string cannot be built from.
        switch (sqlite3_column_type(statement, i)) {
          case SQLITE_NULL:
            cell = "NULL";
            break;
          case SQLITE_INTEGER:
            cell = std::to_string(sqlite3_column_int64(statement, i));
            break;
          case SQLITE_FLOAT:
            cell = Money(sqlite3_column_double(statement, i));
            break;
          default:
            cell = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        }
        row += (i ? "|" : "") + cell;
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }

  // Declared first and therefore destroyed last: Database goes away before the folder that holds
  // its file.
  TTempDir Dir;
  TEasyDatabase Database;
  sqlite3* Lite = nullptr;
};

TEST_F(TSqliteCompareTest, QueriesAgreeRowForRow) {
  // Set Ordered only if the ORDER BY leaves no ties, for otherwise the two engines may order equal
  // rows differently. A separate SQLite text is needed where the syntax differs, as with TOP 10
  // and LIMIT 10, or where a NULL meets LIKE.
  const struct {
    const char* Engine;
    const char* Sqlite;  // null: the same text
    bool Ordered;
  } cases[] = {
      {"select CPF, NOME, SALBRUTO from SOLVARIS where UF = 'SP' order by CPF", nullptr, true},
      {"select CPF from SOLVARIS where Nome like 'M%' order by CPF", nullptr, true},
      {"select CPF, NOME from SOLVARIS where NOME like '%SILVA%' order by CPF desc", nullptr, true},
      {"select CPF from SOLVARIS where NOME like '%SILVA%' and not NOME like '%silva%'", nullptr, false},
      {"select CPF, EMAIL from SOLVARIS where EMAIL like '%' order by CPF",
       "select CPF, EMAIL from SOLVARIS where COALESCE(EMAIL, '') like '%' order by CPF", true},
      {"select CPF from SOLVARIS where COMPLEM not like 'A%' order by CPF",
       "select CPF from SOLVARIS where COALESCE(COMPLEM, '') not like 'A%' order by CPF", true},
      {"select CPF from SOLVARIS where SALBRUTO > 5000 and UF <> 'RJ' or CIDADE = 'RECIFE'", nullptr, false},
      {"select CPF from SOLVARIS where EMAIL is null", nullptr, false},
      {"select CIDADE, count(*), sum(SALBRUTO), avg(SALBRUTO), min(CPF), max(CPF) from SOLVARIS group by CIDADE",
       nullptr, false},
      {"select UF, count(*) from SOLVARIS group by UF having count(*) > 10", nullptr, false},
      {"select count(*), count(EMAIL), sum(MARGEM), min(SALBRUTO), max(SALBRUTO) from SOLVARIS", nullptr, false},
      {"select distinct UF from SOLVARIS", nullptr, false},
      {"select distinct CIDADE, UF from SOLVARIS where UF like 'S%'", nullptr, false},
      {"select CIDADE from SOLVARIS where UF = 'SP' union select CIDADE from SOLVARIS where UF = 'RJ'", nullptr, false},
      {"select UF from SOLVARIS where SALBRUTO > 8000 union all select UF from SOLVARIS where SALBRUTO < 1500",
       nullptr, false},
      {"select a.CPF, b.CPF from SOLVARIS a, SOLVARIS b where a.MAE = b.MAE and a.CPF < b.CPF", nullptr, false},
      {"select a.CPF, b.NOME from SOLVARIS a, SOLVARIS b where a.CIDADE = b.CIDADE and a.UF = 'AC' and b.UF = 'AC'",
       nullptr, false},
      {"select top 10 CPF, NOME from SOLVARIS order by CPF",
       "select CPF, NOME from SOLVARIS order by CPF limit 10", true},
      {"select CPF from SOLVARIS where SALBRUTO = (select max(SALBRUTO) from SOLVARIS)", nullptr, false},
      {"select CPF from SOLVARIS where CIDADE in (select CIDADE from SOLVARIS where UF = 'BA') order by CPF", nullptr,
       true},
      // Correlated sub-queries: run for every outer row.
      {"select CPF from SOLVARIS a where exists (select * from SOLVARIS b where b.CIDADE = a.CIDADE and "
       "b.CPF <> a.CPF and b.UF = 'SP') order by CPF",
       nullptr, true},
      {"select CPF, NOME from SOLVARIS a where SALBRUTO > (select avg(SALBRUTO) from SOLVARIS b where b.UF = a.UF) "
       "order by CPF",
       nullptr, true},
      {"select CPF from SOLVARIS a where CPF not in (select CPF from SOLVARIS b where b.MAE = a.MAE and "
       "b.SALBRUTO > a.SALBRUTO)",
       nullptr, false},
      // A scalar sub-query at the start of a condition; the outer row in a
      // sub-query's select list and in the ON of its join.
      {"select CPF from SOLVARIS a where (select count(*) from SOLVARIS b where b.CIDADE = a.CIDADE) > 3 "
       "order by CPF",
       nullptr, true},
      {"select CPF, (select a.NOME from SOLVARIS b where b.CPF = a.CPF) from SOLVARIS a where UF = 'SP' "
       "order by CPF",
       nullptr, true},
      {"select CPF, (select count(*) from SOLVARIS b inner join SOLVARIS d on d.CPF = b.CPF and "
       "d.CIDADE = a.CIDADE) from SOLVARIS a where UF = 'SP' order by CPF",
       nullptr, true},
      // ORDER BY after a query expression orders all of it.
      {"select CPF, NOME from SOLVARIS where UF = 'SP' union select CPF, NOME from SOLVARIS where SALBRUTO > 9000 "
       "order by CPF desc",
       nullptr, true},
      {"select CPF from SOLVARIS where UF = 'RJ' except select CPF from SOLVARIS where SALBRUTO < 3000 order by CPF",
       nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Engine);
    std::vector<std::string> engine = EngineRows(c.Engine);
    std::vector<std::string> lite = SqliteRows(c.Sqlite ? c.Sqlite : c.Engine);
    if (!c.Ordered) {
      // Sorting keeps duplicates, so a UNION ALL that returns a row once too often still fails.
      std::sort(engine.begin(), engine.end());
      std::sort(lite.begin(), lite.end());
    }
    // Two empty results would agree without proving anything. Checking one side is enough, as the
    // next line compares it with the other.
    EXPECT_FALSE(lite.empty());
    EXPECT_EQ(engine, lite);
  }
}

// One script that creates, fills, changes, restructures and thins tables
// runs statement by statement on both; afterwards every table must hold the
// same rows. Dates are left out of the comparison: SQLite holds them as day
// numbers. Column names are bracketed: NATURAL is a reserved word.
TEST_F(TSqliteCompareTest, ChangeScriptsLeaveTheSameTables) {
  // Each statement works on what the earlier ones left, so their order matters. The row caneta,
  // with code 1 and price 2.5, becomes code 2 and price 5 in the first UPDATE, because its city is
  // RECIFE. The row lapis was inserted without a price and goes with the DELETE of rows whose
  // PRICE is null.
  const struct {
    const char* Engine;
    const char* Sqlite;  // null: the same text
  } script[] = {
      {"create table ITEMS (CODE integer, NAME string(45), PRICE float, CITY string(30))",
       "create table ITEMS (CODE INTEGER, NAME TEXT, PRICE REAL, CITY TEXT)"},
      {"insert into ITEMS values (1, 'caneta', 2.5, 'RECIFE')", nullptr},
      {"insert into ITEMS (NAME, CODE) values ('lapis', 2)", nullptr},
      {"insert into ITEMS (CODE, NAME, PRICE, CITY) select 100, NOME, SALBRUTO, CIDADE from SOLVARIS where UF = 'SP'",
       nullptr},
      {"insert into ITEMS select 200, MAE, MARGEM, CIDADE from SOLVARIS where UF like 'A%'", nullptr},
      {"update ITEMS set PRICE = PRICE * 2, CODE = CODE + 1 where CITY = 'RECIFE' or PRICE < 2000", nullptr},
      {"update SOLVARIS set EMAIL = 'sem', SALBRUTO = SALBRUTO + 1 where SALBRUTO > 9000", nullptr},
      {"update SOLVARIS set CIDADE = UF where CIDADE like 'S%'", nullptr},
      {"delete from SOLVARIS where UF = 'RJ' or EMAIL is null", nullptr},
      {"delete from ITEMS where PRICE is null", nullptr},
      {"alter table ITEMS add (NOTE string(10))", "alter table ITEMS add column NOTE TEXT"},
      {"update ITEMS set NOTE = 'alto' where PRICE > 5000", nullptr},
      {"alter table ITEMS drop (CITY)", "alter table ITEMS drop column CITY"},
      {"insert into ITEMS (CODE, NAME, NOTE) select CODE + 1000, NAME, NOTE from ITEMS where NOTE is not null",
       nullptr},
      {"delete from ITEMS where CODE > 1100 and PRICE > 15000", nullptr},
  };
  // Both databases take a statement before the next one starts, so the trace names the statement
  // at which either of them failed.
  for (const auto& statement : script) {
    SCOPED_TRACE(statement.Engine);
    TEasyQuery query;
    query.SetDatabaseName("Sample");
    query.SQL().Add(statement.Engine);
    query.ExecSQL();
    Exec(statement.Sqlite ? statement.Sqlite : statement.Engine);
  }
  std::string customerColumns;
  // Gives "[A], [B]" for two columns A and B. The test for an empty string puts the separator
  // before every name but the first, even when a skipped date column comes first.
  for (const TFieldDef& column : CustomerColumns())
    if (column.DataType != ftDate) customerColumns += (customerColumns.empty() ? "[" : ", [") + column.Name + "]";
  // The second text is made a std::string explicitly because both entries of the list must have
  // the same type. SELECT * also checks that both tables end with the same column order: CODE,
  // NAME, PRICE, NOTE.
  for (const std::string& check : {"select " + customerColumns + " from SOLVARIS", std::string("select * from ITEMS")}) {
    SCOPED_TRACE(check);
    std::vector<std::string> engine = EngineRows(check);
    std::vector<std::string> lite = SqliteRows(check);
    // Neither SELECT has an ORDER BY, and the restructures may leave the rows in a different
    // physical order, so only the set of rows with its duplicates is compared.
    std::sort(engine.begin(), engine.end());
    std::sort(lite.begin(), lite.end());
    EXPECT_FALSE(lite.empty());
    EXPECT_EQ(engine, lite);
  }
}

}  // namespace
