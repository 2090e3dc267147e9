// A database file in a temporary folder with two small tables, CUSTOMERS
// (code, name, city, amount; NULLs among them) and ORDERS (customer code,
// item, quantity; one order of an unknown customer), and helpers to run
// queries on it and read their rows as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/access/easy_database.h"
#include "engine/access/rude_vivor.h"
#include "engine/query/easy_query.h"
#include "engine/sql/expr/etbl_value_convert.h"
#include "platform/db/field.h"
#include "platform/sys/temp_dir.h"
#include "tests/engine/sql/sql_test_support.h"

// Builds the same two-table database in a fresh temporary folder for each test, so rows that one
// test edits or deletes cannot reach another. SetUp creates and fills the tables through table
// components that end with it, leaving just the Database component open. Queries find that
// database by the name "Test", which is why it has to be opened first. NewQuery prepares a closed
// query, Open also runs it, and Rows walks the result and turns each value into text through Text.
class TQueryTest : public ::testing::Test {
protected:
  void SetUp() override {
    Database.SetDatabaseName("Test");
    Database.SetDatabaseFileName(Dir.File("test.edb"));
    Database.Open();
    TRudeVivor customers;
    customers.SetDatabaseName("Test");
    customers.SetTableName("CUSTOMERS");
    customers.FieldDefs().Add("CODIGO", ftInteger, 0, true);
    customers.FieldDefs().Add("NOME", ftString, 20);
    customers.FieldDefs().Add("CIDADE", ftString, 20);
    customers.FieldDefs().Add("VALOR", ftCurrency);
    customers.IndexDefs().Add({"ByCode", "CODIGO", ixUnique});
    customers.CreateTable();
    customers.Open();
    // Expected results throughout the tests depend on these values: Recife and Natal have two
    // customers each, Marta alone has no city, and Bruno alone has no amount.
    const struct {
      int Code;
      const char* Name;
      const char* City;  // empty: NULL
      double Amount;     // negative: NULL
    } rows[] = {{1, "Ana", "Recife", 10}, {2, "Bruno", "Natal", -1}, {3, "Carla", "Recife", 30},
                {4, "Marta", "", 5},      {5, "Mario", "Natal", 20}};
    for (const auto& row : rows) {
      customers.Append();
      customers.FieldByName("CODIGO").SetAsInteger(row.Code);
      customers.FieldByName("NOME").SetAsString(row.Name);
      customers.FieldByName("CIDADE").SetAsString(row.City);
      // A negative amount skips the assignment, so the field is never set and the posted row holds
      // NULL; an amount of 0 would be stored as a number.
      if (row.Amount >= 0) customers.FieldByName("VALOR").SetAsFloat(row.Amount);
      customers.Post();
    }
    TRudeVivor orders;
    orders.SetDatabaseName("Test");
    orders.SetTableName("ORDERS");
    orders.FieldDefs().Add("CODIGO", ftInteger);
    orders.FieldDefs().Add("ITEM", ftString, 20);
    orders.FieldDefs().Add("QTD", ftInteger);
    orders.CreateTable();
    orders.Open();
    const struct {
      int Code;
      const char* Item;
      int Quantity;
    } items[] = {{1, "caneta", 2}, {1, "lapis", 1}, {3, "borracha", 5}, {9, "orfao", 1}};
    for (const auto& item : items) {
      orders.Append();
      orders.FieldByName("CODIGO").SetAsInteger(item.Code);
      orders.FieldByName("ITEM").SetAsString(item.Item);
      orders.FieldByName("QTD").SetAsInteger(item.Quantity);
      orders.Post();
    }
  }

  // The query comes back closed, so a test can still set parameters, a data source or other
  // properties before it runs.
  std::unique_ptr<TEasyQuery> NewQuery(const std::string& sql, bool requestLive = true) {
    auto query = std::make_unique<TEasyQuery>();
    query->SetDatabaseName("Test");
    query->RequestLive = requestLive;
    query->SQL().Add(sql);
    return query;
  }

  std::unique_ptr<TEasyQuery> Open(const std::string& sql, bool requestLive = true) {
    auto query = NewQuery(sql, requestLive);
    query->Open();
    return query;
  }

  // A value as the tests compare it: NULL, the text, or the number.
  static std::string Text(const TETblDataValue& value) {
    if (value.IsNull) return "NULL";
    if (IsNumericType(value.DataType)) {
      const double number = FloatOf(value);
      // Whole numbers lose their decimals so that integer and currency columns read alike: 10.0
      // gives "10", while 2.5 would give "2.500000".
      return number == static_cast<int64_t>(number) ? std::to_string(static_cast<int64_t>(number)) : std::to_string(number);
    }
    return value.AsString();
  }

  // Every row of the open query, its values separated by "|".
  static std::vector<std::string> Rows(TEasyQuery& query) {
    std::vector<std::string> rows;
    TETblDataValue value;
    // Starting from First lets the same query be walked repeatedly; the walk leaves it at Eof.
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int i = 0; i < query.FieldCount(); ++i) {
        query.GetResultFieldValue(i, value);
        row += (i ? "|" : "") + Text(value);
      }
      rows.push_back(row);
    }
    return rows;
  }

  std::vector<std::string> Rows(const std::string& sql) { return Rows(*Open(sql)); }

  // Declared before Database and therefore destroyed after it, so the folder outlasts the
  // component that uses a file in it.
  TTempDir Dir;
  TEasyDatabase Database;
};
