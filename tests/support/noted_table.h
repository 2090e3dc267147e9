// A small table for crash and fault tests: five customers with a memo each
// and an index on the name, and what it holds, each record checked against
// its memo and its place in the index. Each helper opens the database in a
// store registry of its own, whose files close when it returns.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/files/pfs_manager.h"
#include "engine/storage/index/index_order.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/table/table_check.h"
#include "platform/sys/exception.h"
#include "tests/support/file_bytes.h"

inline const std::vector<TFieldDef> kNotedFields = {{"NOME", ftString, 20}, {"OBS", ftMemo}};
inline constexpr int kNotedObs = 1;
inline constexpr int kNotedRecords = 5;

inline std::string NoteOf(uint32_t id) { return std::string(700, static_cast<char>('a' + id)); }

inline void AddNotedRecord(TEasyDataManager& table, uint32_t id) {
  TBytes record(table.Layout().recInfoBufferSize, 0);
  const std::string name = "CLIENTE " + std::to_string(id);
  std::memcpy(record.data(), name.c_str(), name.size());
  table.Layout().SetRecordID(record.data(), id);
  const int64_t recNo = table.RecordCount();
  table.aaAddRecord(record.data(), -1);
  table.aaWriteBLOBValue(NoteOf(id), kNotedObs, recNo);
}

inline void CreateNotedTable(const std::string& name, bool databaseFile) {
  TPFSManager registry;
  TEasyDatabaseManager db(name, "", dfmNormal, false, false, registry);
  if (databaseFile) db.CreateDatabase();
  TEasyDataManager table("T", db);
  table.CreateTable(kNotedFields, {{"PorNome", "NOME"}});
  EXPECT_EQ(table.OpenTable(), otOk);
  for (uint32_t id = 1; id <= kNotedRecords; ++id) AddNotedRecord(table, id);
  table.CloseTable();
}

// The record IDs the table holds, in physical order, each checked against
// its memo and its place in the name index.
inline std::vector<uint32_t> NotedIDs(TEasyDataManager& table) {
  std::vector<uint32_t> ids;
  TBytes record(table.Layout().recInfoBufferSize);
  for (int64_t r = 0; r < table.RecordCount(); ++r) {
    table.ReadRecord(r, record.data());
    const auto id = static_cast<uint32_t>(table.Layout().RecordID(record.data()));
    EXPECT_TRUE(table.aaReadBLOBValue(kNotedObs, r) == NoteOf(id)) << "the memo of record " << r;
    ids.push_back(id);
  }
  const TIndexOrder& byName = table.IndexOrder(table.InternalGetIndexNo("PorNome"));
  EXPECT_EQ(static_cast<int64_t>(byName.size()), table.RecordCount());
  for (size_t i = 0; i < byName.size() && i < ids.size(); ++i) {
    if (byName[i] < 0 || byName[i] >= static_cast<int32_t>(ids.size())) {
      ADD_FAILURE() << "index entry " << i << " is " << byName[i];
    } else if (i > 0) {
      EXPECT_LT(std::to_string(ids[byName[i - 1]]), std::to_string(ids[byName[i]])) << "index entry " << i;
    }
  }
  return ids;
}

// The IDs of the noted table as a reader that may not write sees them
// (checked as above).
inline std::vector<uint32_t> ReadOnlyNotedIDs(const std::string& name) {
  std::vector<uint32_t> ids;
  try {
    TPFSManager registry;
    TEasyDatabaseManager reader(name, "", dfmNormal, false, true, registry);
    TEasyDataManager table("T", reader);
    EXPECT_EQ(table.OpenTable(), otOk);
    if (table.Active()) {
      EXPECT_TRUE(table.ReadOnly());
      ids = NotedIDs(table);
      table.CloseTable();
    }
  } catch (const Exception& e) {
    ADD_FAILURE() << "reading the table read-only: " << e.what();
  }
  return ids;
}

// The IDs of the noted table of the database name, opened afresh (checked
// as above); the integrity check of the whole database must find nothing.
inline std::vector<uint32_t> ReopenedNotedIDs(const std::string& name) {
  std::vector<uint32_t> ids;
  try {
    TPFSManager registry;
    TEasyDatabaseManager reopened(name, "", dfmNormal, false, false, registry);
    TEasyDataManager again("T", reopened);
    EXPECT_EQ(again.OpenTable(), otOk);
    if (again.Active()) {
      ids = NotedIDs(again);
      again.CloseTable();
    }
  } catch (const Exception& e) {
    ADD_FAILURE() << "reading the table: " << e.what();
  }
  TPFSManager registry;
  TEasyDatabaseManager checked(name, "", dfmNormal, false, true, registry);
  const TTableCheckResult check = CheckTables(checked, "");
  for (const TCheckFinding& f : check.Findings) ADD_FAILURE() << f.Place << ": " << f.Text;
  return ids;
}
