// Tests of the table component's operations on a table as a whole: rename
// and copy, keeping a table in memory (created, emptied and deleted there)
// and saving it back, repair, restructure (also one cut short during its
// swap), declaring and deleting indexes, and the questions about the table.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "engine/access/easy_database_handle.h"
#include "engine/storage/table/easy_database_manager.h"
#include "tests/engine/access/access_fixture.h"

namespace {

using TTableOperationsTest = TAccessTest;

// A table component on a table of the test database, closed.
std::unique_ptr<TRudeVivor> Table(const std::string& tableName, const std::string& databaseName = "Test") {
  // Naming a table looks nothing up, so a component can stand for a table that is missing (NOBODY)
  // or not yet created (KEPT, INDEXED).
  auto table = std::make_unique<TRudeVivor>();
  table->SetDatabaseName(databaseName);
  table->SetTableName(tableName);
  return table;
}

// Takes the list by value, so the caller's copy keeps its order. Tests that expect several tables
// sort first and so do not depend on the order GetTableNameList gives.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Takes the refusals one by one: missing table, target equal to the source, table open in this
// component, table open in another, new name taken. The reads at the end show that the name, the
// list of tables and the six rows came through unchanged.
TEST_F(TTableOperationsTest, RenameAndCopyRefuseBeforeChangingAnything) {
  AddSampleRows();
  auto table = Table("CUSTOMERS");
  auto missing = Table("NOBODY");
  const struct {
    const char* name;
    std::function<void()> action;
    std::string error;
  } cases[] = {
      {"rename missing", [&] { missing->RenameTable("X"); },
       "Error in TEasyDataset.InternalRenameTable - table \"NOBODY\" does not exist."},
      {"copy missing", [&] { missing->CopyTable("X"); },
       "Error in TEasyDataset.InternalCopyTable - table \"NOBODY\" does not exist."},
      {"copy onto itself", [&] { table->CopyTable("customers"); },
       "Error in TEasyDataset.CopyTable - customers.dat file cannot be copied."},
  };
  // The actions run only here, not when the array is built, and they hold references to table and
  // missing, so both components must outlive this loop.
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.action), c.error) << c.name;

  table->Open();
  EXPECT_EQ(ErrorText([&] { table->RenameTable("X"); }), "Error in TEasyDataset.InternalRenameTable - table is opened.");
  EXPECT_EQ(ErrorText([&] { table->CopyTable("X"); }), "Error in TEasyDataset.InternalCopyTable - table is opened.");
  // While this component is open its own state is what gets reported. It has to be closed for the
  // busy message, caused by the other dataset, to appear.
  table->Close();
  {
    auto other = OpenTable();
    EXPECT_EQ(ErrorText([&] { table->RenameTable("X"); }),
              "TEasyDataSet.InternalRenameTable - Table is busy, table CUSTOMERS");
    EXPECT_EQ(ErrorText([&] { table->CopyTable("X"); }),
              "TEasyDataSet.InternalCopyTable - Table is busy, table CUSTOMERS");
  }
  // A table of the new name is never overwritten.
  Table("TAKEN")->CreateTable();
  EXPECT_EQ(ErrorText([&] { table->RenameTable("TAKEN"); }),
            "Error in TEasyDataManager.RenameTable - TAKEN.dat file cannot be overwritten");
  // The component must keep its old name after a failed rename, or the Open below would go to
  // TAKEN.
  EXPECT_EQ(table->TableName(), "CUSTOMERS");
  EXPECT_EQ(Sorted(table->GetTableNameList()), (std::vector<std::string>{"CUSTOMERS", "TAKEN"}));
  table->Open();
  EXPECT_EQ(Codes(*table), "123456");
}

TEST_F(TTableOperationsTest, RenameMovesTheTableAndCopyDuplicatesIt) {
  AddSampleRows();
  auto table = Table("CUSTOMERS");
  // The component follows the table to its new name, so both copies below are made from CLIENTES
  // without setting the name again.
  table->RenameTable("CLIENTES");
  EXPECT_EQ(table->TableName(), "CLIENTES");
  EXPECT_FALSE(Table("CUSTOMERS")->Exists());
  table->CopyTable("COPIA");

  // A second database with its own file. CopyTable and the Table helper both reach it by the name
  // "Other", and the list of tables read through CLIENTES must not include REMOTA.
  TEasyDatabase other;
  other.SetDatabaseName("Other");
  other.SetDatabaseFileName(Dir.File("other.edb"));
  other.Open();
  table->CopyTable("REMOTA", "Other");
  EXPECT_EQ(Sorted(table->GetTableNameList()), (std::vector<std::string>{"CLIENTES", "COPIA"}));
  // Elements of a braced list are const, so unique_ptrs could not be moved out of it. Each one is
  // released into a raw pointer, and owned takes it back at the start of its turn.
  for (auto* copy : {Table("CLIENTES").release(), Table("COPIA").release(), Table("REMOTA", "Other").release()}) {
    std::unique_ptr<TRudeVivor> owned(copy);
    owned->SetIndexName("ByName");
    owned->Open();
    EXPECT_EQ(NameList(*owned), "ana Ana Bruno Bruno Carla Dora") << owned->TableName();
    // The unique index came along.
    owned->SetIndexName("ByCode");
    // Code 1 already belongs to Ana, so a copy that lost the uniqueness of ByCode would accept
    // this row.
    EXPECT_ANY_THROW(AddRow(*owned, 1, "Again")) << owned->TableName();
  }
}

TEST_F(TTableOperationsTest, AnInMemoryTableIsSavedBackWhenAskedAndWhenItLeavesMemory) {
  AddSampleRows();
  auto table = OpenTable();
  EXPECT_EQ(ErrorText([&] { table->SaveTable(); }),
            "TEasyDataset.InternalSaveTable - table is not in in-memory mode.");
  // Switching an open table to memory must leave it open, with its rows at hand; the next lines go
  // on using it without another Open.
  table->SetInMemory(true);
  ASSERT_TRUE(table->Active());
  EXPECT_TRUE(table->InMemory());
  AddRow(*table, 7, "Eva");
  table->SaveTable();
  // Added after SaveTable, so only the switch out of memory can bring row 8 to the stored table.
  // Row 7 was covered by the explicit save.
  AddRow(*table, 8, "Fabio");
  // Leaving memory writes the last row back as well.
  table->SetInMemory(false);
  ASSERT_TRUE(table->Active());
  EXPECT_EQ(Codes(*table), "12345678");
  table->Close();
  EXPECT_EQ(ErrorText([&] { table->SaveTable(); }), "TEasyDataset.InternalSaveTable - table is not opened.");

  // Reopening the whole database makes the last check read what was stored, not what the open
  // database still holds.
  Database.Close();
  Database.Open();
  EXPECT_EQ(Codes(*OpenTable()), "12345678");
}

// The counterpart of the previous test: there the table left memory while open and its rows were
// written back; here it is closed first, and row 7 is lost.
TEST_F(TTableOperationsTest, ChangesInMemoryStayOutOfTheStoredTableUntilSaved) {
  AddSampleRows();
  auto table = OpenTable();
  table->SetInMemory(true);
  AddRow(*table, 7, "Eva");
  // A closed dataset only takes the setting.
  table->Close();
  table->SetInMemory(false);
  EXPECT_FALSE(table->Active());
  table->Open();
  EXPECT_EQ(Codes(*table), "123456");
}

TEST_F(TTableOperationsTest, AnInMemoryTableIsCreatedEmptiedAndDeletedInMemory) {
  auto table = Table("KEPT");
  // Set before CreateTable, so that the table is made in memory. The plain component that asks for
  // KEPT further down does not find it.
  table->SetInMemory(true);
  table->FieldDefs().Add("CODIGO", ftInteger, 0, true);
  table->FieldDefs().Add("NOME", ftString, 20);
  table->FieldDefs().Add("VALOR", ftCurrency);
  // Creating it again starts it afresh.
  for (int round = 0; round < 2; ++round) {
    table->CreateTable();
    EXPECT_TRUE(table->Exists());
    table->Open();
    AddRow(*table, 1, "Ana");
    // No index is declared on KEPT, so nothing would refuse a second code 1. If the second
    // CreateTable kept the old row, round 1 would read "11".
    EXPECT_EQ(Codes(*table), "1") << round;
    table->Close();
  }
  // Nothing of it is in the database file.
  EXPECT_FALSE(Table("KEPT")->Exists());
  // The second round left one row behind, so the empty result below comes from this call, which
  // works on the closed table.
  table->EmptyTable();
  table->Open();
  EXPECT_EQ(Codes(*table), "");
  table->Close();
  table->DeleteTable();
  EXPECT_FALSE(table->Exists());
  EXPECT_ANY_THROW(table->Open());
}

TEST_F(TTableOperationsTest, EmptyingAStoredTableInMemoryLeavesTheStoredRows) {
  AddSampleRows();
  auto table = Table("CUSTOMERS");
  table->SetInMemory(true);
  // Only the in-memory table is emptied. Once the setting is switched off, the same component
  // reads the six stored rows again.
  table->EmptyTable();
  table->Open();
  EXPECT_EQ(Codes(*table), "");
  table->Close();
  table->SetInMemory(false);
  table->Open();
  EXPECT_EQ(Codes(*table), "123456");
}

TEST_F(TTableOperationsTest, IndexesAreDeclaredAndDeletedOnAnOpenTable) {
  AddSampleRows();
  auto table = Table("CUSTOMERS");
  const struct {
    std::function<void()> action;
    std::string error;
  } closed[] = {
      {[&] { table->AddIndex("ByAmount", "VALOR"); }, "Error in TEasyDataset.InternalAddIndex - table is not opened."},
      {[&] { table->DeleteIndex("ByName"); }, "Error in TEasyDataset.InternalDeleteIndex - table is not opened."},
      {[&] { table->DeleteAllIndexes(); }, "Error in TEasyDataset.InternalDeleteAllIndexes - table is not opened."},
  };
  for (const auto& c : closed) EXPECT_EQ(ErrorText(c.action), c.error);

  table->SetIndexName("ByName");
  table->Open();
  table->AddIndex("ByAmount", "VALOR;CODIGO", 0, "VALOR");
  EXPECT_GE(table->IndexDefs().IndexOf("ByAmount"), 0);
  table->SetIndexName("ByAmount");
  // Amounts run downwards: 5 and 3 come first, then 2 and 4, which share the amount 20 and are
  // ordered by code, then 1 with 10, and last 6, whose amount is NULL.
  EXPECT_EQ(Codes(*table), "532416");
  // Makes ByName current again, so that the deletion below hits the index in use and not an idle
  // one.
  table->SetIndexName("ByName");
  {
    auto other = OpenTable();
    EXPECT_EQ(ErrorText([&] { table->DeleteIndex("ByName"); }),
              "TEasyDataSet.InternalDeleteTable - Table is busy, table CUSTOMERS");
    EXPECT_EQ(ErrorText([&] { table->DeleteAllIndexes(); }),
              "TEasyDataSet.InternalDeleteTable - Table is busy, table CUSTOMERS");
  }
  // The current index goes: the first index takes its place.
  table->DeleteIndex("ByName");
  EXPECT_LT(table->IndexDefs().IndexOf("ByName"), 0);
  EXPECT_EQ(table->IndexName(), "");
  EXPECT_EQ(table->GetIndexNames().front(), table->IndexDefs()[0].Name);
  // With ByName gone the rows follow the first remaining index, which orders them by code.
  EXPECT_EQ(Codes(*table), "123456");
  // Reopening reads the definitions afresh, which shows that the deletion and the added index were
  // stored with the table and not just changed in this component.
  table->Close();
  table->Open();
  EXPECT_EQ(table->IndexDefs().IndexOf("ByName"), -1);
  EXPECT_GE(table->IndexDefs().IndexOf("ByAmount"), 0);

  table->DeleteAllIndexes();
  EXPECT_EQ(table->IndexDefs().Count(), 0);
  EXPECT_EQ(table->RecordCount(), 6);
  table->Close();
  // Without the unique index a repeated code is taken.
  table->Open();
  EXPECT_LT(table->IndexDefs().IndexOf("ByCode"), 0);
  // The same call that the unique index refuses elsewhere; here it must succeed and bring the
  // count from 6 to 7.
  AddRow(*table, 1, "Again");
  EXPECT_EQ(table->RecordCount(), 7);
}

TEST_F(TTableOperationsTest, RestructureKeepsTheValuesOfColumnsThatKeepTheirNames) {
  AddSampleRows();
  {
    auto table = OpenTable();
    table->First();
    table->Edit();
    // Gives one row a memo, so the test can follow a memo value through the rebuild and find it
    // still attached to code 1.
    table->FieldByName("OBS").SetAsString("memo of Ana");
    table->Post();
  }
  auto table = Table("CUSTOMERS");
  // Loads the table's index definitions into the component before the rebuild, so that ByName and
  // ByCode are there to be selected afterwards.
  table->UpdateIndexDefs();
  // The definitions present at the call describe the new table. Clearing them first means that a
  // column not added again, here VALOR, is dropped.
  table->FieldDefs().Clear();
  table->FieldDefs().Add("CODIGO", ftString, 10, true);  // integer to text
  table->FieldDefs().Add("NOME", ftString, 30);
  table->FieldDefs().Add("OBS", ftMemo);
  table->FieldDefs().Add("CIDADE", ftString, 20);  // new; VALOR goes
  table->RestructureTable();

  // The rebuild goes through a working table; a single name in the list shows that it was not left
  // behind.
  EXPECT_EQ(table->GetTableNameList(), (std::vector<std::string>{"CUSTOMERS"}));
  table->SetIndexName("ByName");
  table->Open();
  EXPECT_EQ(table->FieldDefs().IndexOf("VALOR"), -1);
  EXPECT_EQ(table->FieldByName("NOME").Size(), 30);
  EXPECT_EQ(NameList(*table), "ana Ana Bruno Bruno Carla Dora");
  // The unique index on the code is kept and checked.
  table->SetIndexName("ByCode");
  EXPECT_EQ(table->FieldByName("CODIGO").AsString(), "1");
  EXPECT_EQ(table->FieldByName("OBS").AsString(), "memo of Ana");
  EXPECT_TRUE(table->FieldByName("CIDADE").IsNull());
  table->Append();
  // The code is text now, but "1" still equals Ana's converted code, so the unique index must
  // refuse the post.
  table->FieldByName("CODIGO").SetAsString("1");
  EXPECT_ANY_THROW(table->Post());
  table->Cancel();
}

// A restructure whose process died during the swap, after each of its file
// renames and deletions in turn: the next open finds the table as it was
// (when the original was not yet set aside) or as rebuilt, never a mix, and
// nothing of the swap left.
TEST_F(TTableOperationsTest, AnInterruptedRestructureIsFinishedByTheNextOpen) {
  AddSampleRows();
  TEasyDatabaseManager& files = Database.Handle()->Files();
  auto exists = [&](const std::string& file) { return files.aaFileExists(file, fsmDefault); };
  // The swap's steps on the table's files: the original's set aside, the
  // rebuilt table's moved in, .dat first, then the original's deleted, .dat
  // last.
  auto swapSteps = [&](const std::string& name) {
    // Builds the list from the files present at the time of the call and runs none of the steps,
    // so it must be called while both tables are still complete.
    std::vector<std::function<void()>> steps;
    // For CUST2 the first pass renames CUST2 to CUST2$old and the second CUST2$restructure to
    // CUST2. The steps capture from, to and ext by value because these loop variables are gone
    // when the steps run.
    for (const std::string& from : {name, name + "$restructure"}) {
      const std::string to = from == name ? name + "$old" : name;
      for (const char* ext : TRudeVivor::kTableFileExts)
        if (exists(from + ext)) steps.push_back([&, from, to, ext] { ASSERT_TRUE(files.aaRenameFile(from + ext, to + ext, fsmDefault)); });
    }
    // The $old files do not exist yet at this point, so the original's files are tested instead:
    // each of them will have been renamed to $old by the time its deletion runs.
    for (const char* ext : {".bdf", ".bif", ".idx", ".dat"})
      if (exists(name + ext)) steps.push_back([&, name, ext] { ASSERT_TRUE(files.aaDeleteFile(name + "$old" + ext, fsmDefault)); });
    return steps;
  };
  // Round 0 stops before the first step, and each later round goes one step further. The loop ends
  // after the round that ran them all. Each round has its own table name, so leftovers of one
  // cannot help or spoil the next.
  for (size_t done = 0;; ++done) {
    SCOPED_TRACE("steps done: " + std::to_string(done));
    const std::string name = "CUST" + std::to_string(done);
    Table("CUSTOMERS")->CopyTable(name);
    // The rebuilt table: VALOR dropped.
    Table("CUSTOMERS")->CopyTable("NEWCUST");
    auto rebuilt = Table("NEWCUST");
    rebuilt->UpdateIndexDefs();
    rebuilt->FieldDefs().Clear();
    rebuilt->FieldDefs().Add("CODIGO", ftInteger, 0, true);
    rebuilt->FieldDefs().Add("NOME", ftString, 20);
    rebuilt->FieldDefs().Add("OBS", ftMemo);
    rebuilt->RestructureTable();
    // Puts the rebuilt table under the name it has just before the swap, and frees NEWCUST for the
    // next round.
    rebuilt->RenameTable(name + "$restructure");
    const std::vector<std::function<void()>> steps = swapSteps(name);
    for (size_t n = 0; n < done && n < steps.size(); ++n) steps[n]();

    auto table = Table(name);
    table->Open();
    // With no step done the original is still in place and keeps VALOR. From the first rename on,
    // its .dat file is set aside, so opening must end with the rebuilt table, which lacks the
    // column.
    EXPECT_EQ(table->FieldDefs().IndexOf("VALOR") >= 0, done == 0);
    EXPECT_EQ(table->RecordCount(), 6);
    table->Close();
    // The swap's working names, $old and $restructure, both contain a '$', so a name with one
    // means that the open did not clean up.
    for (const std::string& left : table->GetTableNameList()) EXPECT_EQ(left.find('$'), std::string::npos) << left;
    if (done >= steps.size()) break;
  }
}

TEST_F(TTableOperationsTest, RestructureRefusesAndLeavesTheTableAsItWas) {
  AddSampleRows();
  auto table = Table("CUSTOMERS");
  EXPECT_EQ(ErrorText([&] { table->RestructureTable(); }),
            "Error in TEasyDataset.InternalRestructureTable - no field definitions.");
  table->UpdateIndexDefs();
  table->FieldDefs().Add("CODIGO", ftInteger);
  // The definitions are valid in themselves; the failure comes from converting the stored names.
  // The checks at the end show that neither a working table nor a half-changed column is left.
  table->FieldDefs().Add("NOME", ftInteger);  // "Ana" is no number
  EXPECT_TRUE(ErrorText([&] { table->RestructureTable(); })
                  .starts_with("Error in TEasyDataset.InternalRestructureTable - "));
  {
    auto other = OpenTable();
    EXPECT_EQ(ErrorText([&] { table->RestructureTable(); }),
              "TEasyDataSet.InternalRestructureTable - Table is busy, table CUSTOMERS");
    EXPECT_EQ(ErrorText([&] { other->RestructureTable(); }),
              "Error in TEasyDataset.InternalRestructureTable - table is opened.");
  }
  EXPECT_EQ(table->GetTableNameList(), (std::vector<std::string>{"CUSTOMERS"}));
  auto again = OpenTable("ByName");
  EXPECT_EQ(again->FieldByName("NOME").DataType(), ftString);
  EXPECT_EQ(NameList(*again), "ana Ana Bruno Bruno Carla Dora");
}

TEST_F(TTableOperationsTest, RestructureCanEncipherTheTable) {
  AddSampleRows();
  auto table = Table("CUSTOMERS");
  // Opening once fills the field definitions, which stay after Close. A component that was never
  // opened has none, and RestructureTable refuses it, as the test above shows.
  table->Open();
  table->Close();
  table->UpdateIndexDefs();
  table->RestructureTable(true, "segredo", 512, clNone);
  // OpenTable makes a new component that knows no password. The component that did the restructure
  // opens the table below without being given it again.
  EXPECT_EQ(ErrorText([&] { OpenTable(); }), "TEasyDataset.OpenTable - no password specified.");
  table->Open();
  EXPECT_EQ(Codes(*table), "123456");
}

TEST_F(TTableOperationsTest, RepairCopiesASoundTableAndHonoursItsRefusals) {
  AddSampleRows();
  std::string log;
  auto table = Table("CUSTOMERS");
  EXPECT_EQ(ErrorText([&] { Table("NOBODY")->RepairTable(log); }),
            "Error in TEasyDataset.InternalRepairTable - table \"NOBODY\" does not exist.");
  {
    auto other = OpenTable();
    EXPECT_EQ(ErrorText([&] { table->RepairTable(log); }),
              "TEasyDataSet.InternalRepairTable - Table is busy, table CUSTOMERS");
    EXPECT_EQ(ErrorText([&] { other->RepairTable(log); }),
              "Error in TEasyDataset.InternalRepairTable - table is opened.");
  }
  // A sound table gives true and an empty log, and the names read afterwards are the sample's in
  // full.
  EXPECT_TRUE(table->RepairTable(log));
  EXPECT_EQ(log, "");
  EXPECT_EQ(NameList(*OpenTable("ByName")), "ana Ana Bruno Bruno Carla Dora");
}

// The rows (2, Beto, 25), (7, Gil, 70), (1, Anita) stored in the sample
// table, shown by code. A matched record takes the row's values, nulls
// included (code 1 loses its value of 10); replacing keeps every record the
// rows do not match.
TEST_F(TTableOperationsTest, AddRecordsStoresTheRowsOfAnotherDatasetByMode) {
  const struct {
    TAddRecordsMode mode;
    bool complete;
    std::string failedRows;
    std::string names;
    bool keepsValue;  // code 1's VALOR after the call
  } cases[] = {
      // Codes 1 and 2 are taken: the unique index refuses those rows.
      {arAppend, false, "#0 #2", "Ana Bruno ana Carla Bruno Dora Gil", true},
      {arUpdate, true, "", "Anita Beto ana Carla Bruno Dora", false},
      {arAppendUpdate, true, "", "Anita Beto ana Carla Bruno Dora Gil", false},
      {arReplace, true, "", "Anita Beto ana Carla Bruno Dora Gil", false},
  };
  auto source = Table("NOVOS");
  source->FieldDefs().Add("CODIGO", ftInteger);
  source->FieldDefs().Add("NOME", ftString, 20);
  source->FieldDefs().Add("VALOR", ftCurrency);
  source->CreateTable();
  source->Open();
  AddRow(*source, 2, "Beto", 25);
  AddRow(*source, 7, "Gil", 70);
  // Written field by field so that VALOR is never set and is stored as NULL; the updating modes
  // must carry that NULL over code 1's amount.
  source->Append();
  source->FieldByName("CODIGO").SetAsInteger(1);
  source->FieldByName("NOME").SetAsString("Anita");
  source->Post();

  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // Each mode changes the rows, so every round goes back to the six sample rows.
    Table("CUSTOMERS")->EmptyTable();
    AddSampleRows();
    // The current index decides which records match. OpenTable's default goes by code; with ByName
    // selected, further down, the key is NOME.
    auto table = OpenTable();
    std::string log;
    EXPECT_EQ(table->AddRecords(*source, c.mode, log), c.complete);
    std::string failedRows;
    // Picks the row numbers out of the log. "record " is 7 characters long, so at + 7 is the '#'
    // and two characters give "#0"; that suffices while the source has fewer than ten rows. Rows
    // count from 0: #0 is Beto and #2 is Anita.
    for (size_t at = log.find("record #"); at != std::string::npos; at = log.find("record #", at + 1))
      failedRows += (failedRows.empty() ? "" : " ") + log.substr(at + 7, 2);
    EXPECT_EQ(failedRows, c.failedRows) << log;
    EXPECT_EQ(NameList(*table), c.names);
    ASSERT_TRUE(table->Locate("CODIGO", {TVariant(1)}, 0));
    EXPECT_EQ(!table->FieldByName("VALOR").IsNull(), c.keepsValue);
  }

  auto table = Table("CUSTOMERS");
  std::string log;
  EXPECT_EQ(ErrorText([&] { table->AddRecords(*source, arAppend, log); }),
            "Error in TEasyDataset.InternalAddRecords - table is not opened.");
  table->SetIndexName("ByName");
  table->Open();
  auto noNames = Table("NOVOS");
  // The projection hides NOME although NOVOS has it, so the source lacks the key column of ByName.
  noNames->SetProjection({"CODIGO"});
  noNames->Open();
  EXPECT_EQ(ErrorText([&] { table->AddRecords(*noNames, arUpdate, log); }),
            "Error in TEasyDataset.InternalAddRecords - key field \"NOME\" is not in both datasets.");
  // The last round, arReplace, left the six sample codes plus Gil. The count of 7 shows that the
  // refused calls added nothing.
  EXPECT_EQ(table->RecordCount(), 7);
}

TEST_F(TTableOperationsTest, QuestionsAboutTheTable) {
  auto table = Table("CUSTOMERS");
  table->SetAutoIndexes(true);
  EXPECT_TRUE(table->AutoIndexes());  // the setting while closed
  table->Open();
  EXPECT_FALSE(table->AutoIndexes());  // the table's own indexes
  EXPECT_TRUE(table->CanModify());
  // Changing this setting closes an open dataset, so the table has to be opened again before
  // CanModify can be asked.
  table->SetReadOnly(true);
  EXPECT_FALSE(table->Active());
  table->Open();
  EXPECT_FALSE(table->CanModify());
  table->Close();

  auto indexed = Table("INDEXED");
  indexed->FieldDefs().Add("NOME", ftString, 10);
  indexed->SetAutoIndexes(true);
  indexed->CreateTable();
  // Switched off again after creation, so the true answer below can only come from the table
  // itself, which was created with the setting on.
  indexed->SetAutoIndexes(false);
  indexed->Open();
  EXPECT_TRUE(indexed->AutoIndexes());

  for (TFieldType type : TRudeVivor::GetSupportedFieldTypes()) EXPECT_TRUE(TRudeVivor::IsFieldTypeSupported(type));
  EXPECT_TRUE(TRudeVivor::IsFieldTypeSupported(ftMemo));
  EXPECT_FALSE(TRudeVivor::IsFieldTypeSupported(ftUnknown));
}

}  // namespace
