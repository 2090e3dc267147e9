// A database file in a temporary folder with one customer table (code,
// name, amount, memo; a unique index on the code), and helpers to open
// datasets on it and add rows.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/access/easy_database.h"
#include "engine/access/rude_vivor.h"
#include "platform/db/field.h"
#include "platform/sys/temp_dir.h"

class TAccessTest : public ::testing::Test {
protected:
  void SetUp() override {
    Database.SetDatabaseName("Test");
    Database.SetDatabaseFileName(Dir.File("test.edb"));
    Database.Open();
    TRudeVivor table;
    table.SetDatabaseName("Test");
    table.SetTableName("CUSTOMERS");
    table.FieldDefs().Add("CODIGO", ftInteger, 0, true);
    table.FieldDefs().Add("NOME", ftString, 20);
    table.FieldDefs().Add("VALOR", ftCurrency);
    table.FieldDefs().Add("OBS", ftMemo);
    table.IndexDefs().Add({"ByCode", "CODIGO", ixUnique});
    table.IndexDefs().Add({"ByName", "NOME", 0});
    table.CreateTable();
  }

  std::unique_ptr<TRudeVivor> OpenTable(const std::string& indexName = "ByCode") {
    auto table = std::make_unique<TRudeVivor>();
    table->SetDatabaseName("Test");
    table->SetTableName("CUSTOMERS");
    table->SetIndexName(indexName);
    table->Open();
    return table;
  }

  static void AddRow(TDataSet& ds, int code, const std::string& name, double amount = 0) {
    ds.Append();
    ds.FieldByName("CODIGO").SetAsInteger(code);
    ds.FieldByName("NOME").SetAsString(name);
    ds.FieldByName("VALOR").SetAsFloat(amount);
    ds.Post();
  }

  static std::vector<std::string> Names(TDataSet& ds) {
    std::vector<std::string> names;
    for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(ds.FieldByName("NOME").AsString());
    return names;
  }

  TTempDir Dir;
  TEasyDatabase Database;
};
