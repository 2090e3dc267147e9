// A script of data and definition changes killed at its file changes: a
// child process runs it on a copy of a small database file and is killed
// before its n-th change of a file, for every n until the script gets
// through. Afterwards the container and every table pass the integrity
// check, every table reads, and the table holds what some prefix of the
// script made of it: each statement, an ALTER TABLE too, was applied wholly
// or not at all.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "engine/access/easy_database.h"
#include "engine/access/rude_vivor.h"
#include "engine/query/easy_query.h"
#include "engine/sql/expr/etbl_value_convert.h"
#include "engine/storage/container/container_check.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/table/table_check.h"
#include "platform/sys/temp_dir.h"
#include "tests/support/killed_writer.h"
#include "tests/support/own_database.h"

namespace {

const char* const kScript[] = {
    "insert into T values (1, 'um', 10)",
    "update T set B = 'one', C = 11 where A = 1",
    "insert into T (A, B) select A + 1, 'dois' from T where A = 1",
    "alter table T add (D string(5), primary key (A))",
    "update T set D = 'x', C = 22 where A = 2",
    "delete from T where A = 1",
    "alter table T modify (B string(30) not null)",
    "alter table T drop (C)",
    "insert into T values (3, 'tres', 'y')",
    "create index BYB on T (B desc)",
    "create index BYD on T (D)",
    "drop index T.BYB",
};

// The database's tables, each with its column and index definitions and its
// rows, as text.
std::string TablesText(const std::string& fileName) {
  TEasyDatabase database;
  database.SetDatabaseName("Crash");
  database.SetDatabaseFileName(fileName);
  database.Open();
  // Opening T first finishes what a dead process left of its restructure.
  TRudeVivor opener;
  opener.SetDatabaseName("Crash");
  opener.SetTableName("T");
  opener.Open();
  opener.Close();
  std::vector<std::string> names = opener.GetTableNameList();
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) {
    TRudeVivor table;
    table.SetDatabaseName("Crash");
    table.SetTableName(name);
    table.UpdateIndexDefs();
    table.Open();
    text += name + ":";
    for (const TFieldDef& def : table.FieldDefs().Items())
      text += " " + def.Name + "/" + std::to_string(def.DataType) + "/" + std::to_string(def.Size) +
              (def.Required ? "/required" : "");
    // Index names made of random numbers are left out.
    for (const TIndexDef& def : table.IndexDefs().Items())
      text += " index " + def.Fields + "/" + std::to_string(def.Options) + "/" + def.DescFields;
    table.Close();
    TEasyQuery query;
    query.SetDatabaseName("Crash");
    query.SQL().Add("select * from " + name);
    query.Open();
    TETblDataValue value;
    for (query.First(); !query.Eof(); query.Next()) {
      text += "\n ";
      for (int i = 0; i < query.FieldCount(); ++i) {
        query.GetResultFieldValue(i, value);
        text += value.IsNull ? "|NULL" : "|" + value.AsString();
      }
    }
    text += "\n";
  }
  database.Close();
  return text;
}

// Runs the first count statements of the script on the database.
void RunScript(const std::string& fileName, size_t count) {
  TEasyDatabase database;
  database.SetDatabaseName("Crash");
  database.SetDatabaseFileName(fileName);
  database.Open();
  for (size_t i = 0; i < count; ++i) {
    TEasyQuery query;
    query.SetDatabaseName("Crash");
    query.SQL().Add(kScript[i]);
    query.ExecSQL();
  }
  database.Close();
}

// Findings of the container's and the tables' integrity check that mean
// damage.
std::vector<std::string> Damage(const std::string& fileName) {
  std::vector<std::string> damage;
  const TContainerCheckResult container = CheckContainer(fileName, "");
  std::vector<TCheckFinding> findings = container.Findings;
  TOwnDatabase database(fileName, "", dfmNormal, false, true);
  database.OpenESFSFile();
  const TTableCheckResult tables = CheckTables(database, "");
  findings.insert(findings.end(), tables.Findings.begin(), tables.Findings.end());
  for (const TCheckFinding& finding : findings)
    if (finding.Severity == csDamage) damage.push_back(finding.Place + ": " + finding.Text);
  return damage;
}

TEST(TKilledScriptTest, EveryStatementIsWhollyAppliedOrNotAtAll) {
  TTempDir dir;
  const std::string base = dir.File("base.edb");
  {
    TOwnDatabase files(base);
    files.CreateDatabase();
  }
  {
    TEasyDatabase database;
    database.SetDatabaseName("Crash");
    database.SetDatabaseFileName(base);
    database.Open();
    TEasyQuery query;
    query.SetDatabaseName("Crash");
    query.SQL().Add("create table T (A integer, B string(10), C integer)");
    query.ExecSQL();
    database.Close();
  }
  // What each prefix of the script leaves.
  std::vector<std::string> states;
  const std::string reference = dir.File("reference.edb");
  for (size_t count = 0; count <= std::size(kScript); ++count) {
    std::filesystem::copy_file(base, reference, std::filesystem::copy_options::overwrite_existing);
    RunScript(reference, count);
    states.push_back(TablesText(reference));
  }
  ASSERT_EQ(std::set<std::string>(states.begin(), states.end()).size(), states.size());

  std::vector<bool> seen(states.size());
  bool killed = true;
  for (int change = 1; killed; ++change) {
    SCOPED_TRACE("killed at file change " + std::to_string(change));
    // A file of its own each time: nothing of the last one is held open.
    const std::string crashed = dir.File("crashed" + std::to_string(change) + ".edb");
    std::filesystem::copy_file(base, crashed);
    // The killed child's temporary folder is left behind: it goes with dir.
    killed = RunKilledAtFileChange(
        change, [&] { setenv("TMPDIR", dir.Path().c_str(), 1); }, [&] { RunScript(crashed, std::size(kScript)); });
    const std::string text = TablesText(crashed);
    EXPECT_EQ(Damage(crashed), std::vector<std::string>{});
    const auto state = std::find(states.begin(), states.end(), text);
    ASSERT_NE(state, states.end()) << text << "\nis none of\n" << ::testing::PrintToString(states);
    seen[static_cast<size_t>(state - states.begin())] = true;
    std::filesystem::remove(crashed);
    if (HasFailure()) break;
  }
  // The kills met the script in every one of its statements.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(seen.size()));
}

}  // namespace
