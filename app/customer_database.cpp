// The register's new database file.
#include "app/customer_database.h"

#include <filesystem>

#include "engine/access/customer_table.h"
#include "engine/access/easy_database.h"
#include "engine/access/rude_vivor.h"

namespace {
// The name the new database is known by while it is made; the register's
// own component uses another.
constexpr char kCreatingName[] = "SolvarisNovo";
}  // namespace

bool CreateCustomerDatabase(const std::string& fileName) {
  const std::filesystem::path file(fileName);
  if (std::filesystem::exists(file)) return false;
  std::filesystem::create_directories(file.parent_path());
  try {
    TEasyDatabase database;
    database.SetDatabaseName(kCreatingName);
    database.SetDatabaseFileName(fileName);
    database.Open();
    TRudeVivor table;
    table.SetDatabaseName(kCreatingName);
    table.SetTableName(kCustomerTableName);
    for (const TFieldDef& column : CustomerColumns()) table.FieldDefs().Add(column.Name, column.DataType, column.Size);
    table.CreateTable();
    database.Close();
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    throw;
  }
  return true;
}
