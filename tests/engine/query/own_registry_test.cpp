// A session with a store registry of its own, on an environment kept in
// memory: every way its components reach a table (creating, opening, posting,
// a query and its temporary result, renaming, copying, deleting, repairing a
// table, compacting and repairing the database) goes through that registry,
// so the database lives in the environment, reads back in a later session,
// and nothing of it reaches the disk.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/access/easy_database.h"
#include "engine/access/easy_session.h"
#include "engine/access/rude_vivor.h"
#include "engine/query/easy_query.h"
#include "engine/storage/files/pfs_manager.h"
#include "platform/db/field.h"
#include "platform/sys/memory_environment.h"
#include "platform/sys/temp_dir.h"

namespace {

// A session named "Own" with its own registry on env, and its database
// component "OwnDb" on the database file, connected.
class TOwnSession {
public:
  TOwnSession(TEnvironment& env, const std::string& file)
      : Session(nullptr, "Own", std::make_unique<TPFSManager>(env)) {
    Session.SetSessionName("Own");
    Database.SetSessionName("Own");
    Database.SetDatabaseName("OwnDb");
    Database.SetDatabaseFileName(file);
    Database.Open();
  }

  // A component of the session's database, closed.
  template <typename TDataset>
  std::unique_ptr<TDataset> On(const std::string& tableName = {}) {
    auto dataset = std::make_unique<TDataset>();
    dataset->SetSessionName("Own");
    dataset->SetDatabaseName("OwnDb");
    if (!tableName.empty()) dataset->SetTableName(tableName);
    return dataset;
  }

  std::unique_ptr<TEasyQuery> Query(const std::string& sql) {
    auto query = On<TEasyQuery>();
    query->RequestLive = true;
    query->SQL().Add(sql);
    return query;
  }

  // "code:name:memo" of every row of the table, in code order.
  std::vector<std::string> Rows(const std::string& tableName) {
    auto table = On<TRudeVivor>(tableName);
    table->SetIndexName("ByCode");
    table->Open();
    std::vector<std::string> rows;
    for (table->First(); !table->Eof(); table->Next())
      rows.push_back(table->FieldByName("CODIGO").AsString() + ":" + table->FieldByName("NOME").AsString() + ":" +
                     table->FieldByName("OBS").AsString());
    return rows;
  }

  TEasySession Session;
  TEasyDatabase Database;
};

void AddRow(TDataSet& table, int code, const std::string& name, const std::string& memo) {
  table.Append();
  table.FieldByName("CODIGO").SetAsInteger(code);
  table.FieldByName("NOME").SetAsString(name);
  table.FieldByName("OBS").SetAsString(memo);
  table.Post();
}

TEST(OwnRegistryTest, EveryTablePathOfTheSessionStaysInItsRegistrysEnvironment) {
  TTempDir dir;  // named in the environment; on disk it stays empty
  TMemoryEnvironment env;
  env.AddFolder(dir.Path().string());
  const std::string file = dir.File("own.edb");
  const std::vector<std::string> rows = {"1:Ana:primeira", "2:Bruno:", "3:Carla:terceira", "4:Dora:"};
  {
    TOwnSession own(env, file);
    auto table = own.On<TRudeVivor>("CUSTOMERS");
    table->FieldDefs().Add("CODIGO", ftInteger, 0, true);
    table->FieldDefs().Add("NOME", ftString, 20);
    table->FieldDefs().Add("OBS", ftMemo);
    table->IndexDefs().Add({"ByCode", "CODIGO", ixUnique});
    table->CreateTable();
    table->Open();
    AddRow(*table, 1, "Ana", "primeira");
    AddRow(*table, 2, "Bruno", "");
    AddRow(*table, 3, "Carla", "terceira");
    table->Close();

    own.Query("insert into CUSTOMERS (CODIGO, NOME) values (4, 'Dora')")->ExecSQL();
    auto live = own.Query("select * from CUSTOMERS where NOME like 'C%'");
    live->Open();
    EXPECT_EQ(live->RecordCount(), 1);
    auto counted = own.Query("select count(*) from CUSTOMERS");  // a temporary result table
    counted->Open();
    EXPECT_EQ(counted->Fields(0).AsInteger(), 4);
    counted->Close();
    live->Close();

    table->CopyTable("COPIA");
    EXPECT_EQ(own.Rows("COPIA"), rows);
    own.On<TRudeVivor>("COPIA")->DeleteTable();
    table->RenameTable("CLIENTES");
    std::string log;
    EXPECT_TRUE(table->RepairTable(log)) << log;
    EXPECT_EQ(own.Database.GetTablesList(), std::vector<std::string>{"CLIENTES"});
  }
  {
    // A later session, with a registry of its own on the same environment.
    TOwnSession own(env, file);
    EXPECT_EQ(own.Rows("CLIENTES"), rows);
    own.Database.Close();
    std::string log;
    EXPECT_TRUE(own.Database.CompactDatabase(log)) << log;
    EXPECT_TRUE(own.Database.RepairDatabase(log, false)) << log;
    own.Database.Open();
    EXPECT_EQ(own.Rows("CLIENTES"), rows);
  }
  EXPECT_TRUE(env.FileExists(file));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
