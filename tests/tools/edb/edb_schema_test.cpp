// edb schema: the columns of a table and its indexes with their key columns
// and options, read from a database file.
#include <gtest/gtest.h>

#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "tests/tools/edb/edb_runner.h"
#include "tests/support/own_database.h"

namespace {

// Builds a one-table database through the engine, then runs the edb program on the file as a
// separate process and looks for the exact index section in what it prints.
TEST_F(EdbTest, SchemaListsTheIndexes) {
  const std::string name = FDir.File("db.edb");
  {
    // db and table live only in this block, so they are destroyed before another process opens the
    // same file.
    TOwnDatabase db(name);
    db.CreateDatabase();
    TEasyDataManager table("CLIENTES", db);
    table.CreateTable({{"CODIGO", ftAutoInc}, {"NOME", ftString, 20}, {"VALOR", ftCurrency}},
                      {{"IX_VALOR", "VALOR;NOME", 2, "VALOR", "NOME"}}, true);
  }
  const TRun run = Edb("schema db.edb CLIENTES");
  ASSERT_EQ(run.Status, 0) << run.Err;
  // Only IX_VALOR is defined by hand above; the four @ lines are expected besides it, two of them
  // for the string column NOME.
  const std::string expected =
      "Indexes (name, columns, options):\n"
      "  @CODIGO                        CODIGO                         unique\n"
      "  @NOME                          NOME\n"
      "  @@NOME                         NOME nocase                    case-insensitive\n"
      "  @VALOR                         VALOR\n"
      "  IX_VALOR                       VALOR desc, NOME nocase        unique\n";
  EXPECT_NE(run.Out.find(expected), std::string::npos) << run.Out;
}

}  // namespace
