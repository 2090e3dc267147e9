// Tables on an environment kept in memory: every layer below the table
// reaches its files through the registry's environment, so a database made
// there leaves the disk untouched and reads back after reopening, and a disk
// that fills up refuses a post as a full disk without losing the posts
// before it.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/files/pfs_manager.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "platform/sys/memory_environment.h"
#include "platform/sys/temp_dir.h"
#include "tests/support/noted_table.h"

namespace {

struct TStoreCase {
  const char* What;
  bool DatabaseFile;  // else a folder
};

const TStoreCase kStores[] = {{"database file", true}, {"folder", false}};

// A database in the environment, under the name of a folder that exists
// on disk too and stays empty there.
class TMemoryDatabase {
public:
  TMemoryDatabase(TEnvironment& env, const TTempDir& dir, const TStoreCase& c)
      : Registry(env),
        Database(c.DatabaseFile ? dir.File("db.edb") : dir.Path().string(), "", dfmNormal, false, false, Registry) {}
  TPFSManager Registry;
  TEasyDatabaseManager Database;
};

std::vector<uint32_t> IDsUpTo(uint32_t last) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 1; id <= last; ++id) ids.push_back(id);
  return ids;
}

// The noted table, five records, in a new database of the environment.
void CreateNotedTableIn(TEnvironment& env, const TTempDir& dir, const TStoreCase& c) {
  TMemoryDatabase db(env, dir, c);
  if (c.DatabaseFile) db.Database.CreateDatabase();
  TEasyDataManager table("T", db.Database);
  table.CreateTable(kNotedFields, {{"PorNome", "NOME"}});
  ASSERT_EQ(table.OpenTable(), otOk);
  for (uint32_t id = 1; id <= kNotedRecords; ++id) AddNotedRecord(table, id);
  table.CloseTable();
}

std::vector<uint32_t> NotedIDsIn(TEnvironment& env, const TTempDir& dir, const TStoreCase& c) {
  TMemoryDatabase db(env, dir, c);
  TEasyDataManager table("T", db.Database);
  EXPECT_EQ(table.OpenTable(), otOk);
  if (!table.Active()) return {};
  std::vector<uint32_t> ids = NotedIDs(table);
  table.CloseTable();
  return ids;
}

int64_t BytesIn(TEnvironment& env, const TTempDir& dir) {
  int64_t bytes = 0;
  for (const std::string& name : env.FileNames(dir.Path().string()))
    bytes += env.OpenFile(dir.File(name), TOpenMode::omRead)->Size();
  return bytes;
}

TEST(MemoryEnvironmentTest, ATableRoundTripsWithoutTouchingTheDisk) {
  for (const TStoreCase& c : kStores) {
    SCOPED_TRACE(c.What);
    TTempDir dir;
    TMemoryEnvironment env;
    env.AddFolder(dir.Path().string());
    CreateNotedTableIn(env, dir, c);
    EXPECT_FALSE(env.FileNames(dir.Path().string()).empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    EXPECT_EQ(NotedIDsIn(env, dir, c), IDsUpTo(kNotedRecords));
  }
}

TEST(MemoryEnvironmentTest, AFullDiskRefusesAPostAsAFullDiskAndKeepsTheEarlierOnes) {
  for (const TStoreCase& c : kStores) {
    SCOPED_TRACE(c.What);
    TTempDir dir;
    TMemoryEnvironment env;
    env.AddFolder(dir.Path().string());
    CreateNotedTableIn(env, dir, c);
    env.SetCapacity(BytesIn(env, dir) + 4096);
    uint32_t done = kNotedRecords;
    TErrorKind failure = ekOther;
    bool failed = false;
    {
      TMemoryDatabase db(env, dir, c);
      TEasyDataManager table("T", db.Database);
      ASSERT_EQ(table.OpenTable(), otOk);
      // Each post flushed, as the datasets do, until the disk is full.
      try {
        for (uint32_t id = done + 1; id < 100; ++id) {
          AddNotedRecord(table, id);
          table.FlushBuffers();
          done = id;
        }
      } catch (const Exception& e) {
        failed = true;
        failure = e.Kind();
      }
      try {
        table.CloseTable();
      } catch (const Exception&) {
      }
    }
    ASSERT_TRUE(failed) << "the disk never filled up";
    EXPECT_EQ(failure, ekDiskFull);
    env.SetCapacity(std::nullopt);
    const std::vector<uint32_t> ids = NotedIDsIn(env, dir, c);
    EXPECT_TRUE(ids == IDsUpTo(done) || ids == IDsUpTo(done + 1)) << done << ": " << ::testing::PrintToString(ids);
  }
}

}  // namespace
