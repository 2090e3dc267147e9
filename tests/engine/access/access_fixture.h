// A database file in a temporary folder with one customer table (code,
// name, amount, memo; a unique index on the code), and helpers to open
// datasets on it, add rows and read them back.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/access/easy_database.h"
#include "engine/access/rude_vivor.h"
#include "engine/errors/etbl_exception.h"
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

  // Codes 1..6: Ana 10, Bruno 20, ana 30, Carla 20, Bruno 50, Dora (no
  // amount).
  void AddSampleRows() {
    auto table = OpenTable();
    AddRow(*table, 1, "Ana", 10);
    AddRow(*table, 2, "Bruno", 20);
    AddRow(*table, 3, "ana", 30);
    AddRow(*table, 4, "Carla", 20);
    AddRow(*table, 5, "Bruno", 50);
    table->Append();
    table->FieldByName("CODIGO").SetAsInteger(6);
    table->FieldByName("NOME").SetAsString("Dora");
    table->Post();
  }

  static std::string Codes(TDataSet& ds) {
    std::string codes;
    for (ds.First(); !ds.Eof(); ds.Next()) codes += std::to_string(ds.FieldByName("CODIGO").AsInteger());
    return codes;
  }
  // The names, separated by blanks: equal keys of an index come in no
  // particular order, equal names look the same.
  static std::string NameList(TDataSet& ds) {
    std::string names;
    for (const std::string& name : Names(ds)) names += (names.empty() ? "" : " ") + name;
    return names;
  }
  // The native code of the ETblException the action raises, 0 for none.
  static int32_t NativeError(const std::function<void()>& action) {
    try {
      action();
    } catch (const ETblException& e) {
      return e.NativeError();
    }
    return 0;
  }
  // The message of the exception the action raises, empty for none.
  static std::string ErrorText(const std::function<void()>& action) {
    try {
      action();
    } catch (const Exception& e) {
      return e.Message();
    }
    return {};
  }

  TTempDir Dir;
  TEasyDatabase Database;
};
