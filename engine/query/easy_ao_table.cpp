// TEasyAOTable: opening the table, its columns, and handing the operator's
// condition, limits and select list to the datasets that show it.
#include "engine/query/easy_ao_table.h"

#include "engine/access/rude_vivor.h"
#include "engine/errors/etbl_exception.h"
#include "engine/query/easy_query.h"
#include "engine/sql/command/easy_sql_select.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/text/ansi.h"

// Opens the table right away, because the columns are built from its field definitions. Name,
// password, in-memory and read-only settings are all made before Open. The rows stay frozen until
// Execute releases them for a child operator.
TEasyAOTable::TEasyAOTable(TEasyQuery& query, const std::string& tableName, const std::string& tableAlias,
                           const std::string& password, bool inMemory)
    : TEasyAO(query), FTableName(tableName), FTableAlias(tableAlias) {
  FIsAOTable = true;
  std::unique_ptr<TRudeVivor> table = NewDataset();
  table->SetInMemory(inMemory);
  FResultDataset = std::move(table);
  // A plain pointer beside the owning one: SetReadDataset can redirect where values are read from
  // without changing who owns the table.
  FReadDataset = FResultDataset.get();
  FResultDataset->SetTableName(tableName);
  FResultDataset->Password = password;
  FResultDataset->SetReadOnly(true);
  // The rows are not listed before the operator knows its condition.
  FResultDataset->FreezeVisibleRecords();
  try {
    FResultDataset->Open();
  } catch (const std::exception&) {
    // Whatever standard exception Open raised is replaced by error 4, which names the table, the
    // database and its file.
    throw ETblException(4, "", {tableName, query.DatabaseName(), query.DatabaseFileName(), int64_t{inMemory}});
  }
  const std::vector<TFieldDef>& defs = FResultDataset->FieldDefs().Items();
  // The definitions can outnumber the stored fields: with 5 stored fields and 6 definitions, the
  // one at i = 5 gets FieldNo -1.
  const int32_t stored = static_cast<int32_t>(FResultDataset->DataManager()->Fields().size());
  for (int32_t i = 0; i < static_cast<int32_t>(defs.size()); ++i) {
    TETblFieldLink link;
    link.FieldName = defs[static_cast<size_t>(i)].Name;
    link.FieldType = defs[static_cast<size_t>(i)].DataType;
    link.FieldSize = defs[static_cast<size_t>(i)].Size;
    link.TableName = tableName;
    link.TableAlias = tableAlias;
    link.FieldNo = i < stored ? i : -1;  // the record-ID pseudo-column comes last
    FFieldLinks.push_back(std::move(link));
  }
}

// Turns the result columns chosen by the base class into names, since the dataset takes DISTINCT
// and the projection by field name.
void TEasyAOTable::SetResultFields(const TEasySQLSelect& select) {
  TEasyAO::SetResultFields(select);
  std::vector<std::string> fields;
  for (int fieldNo : FResultFieldsOrder) fields.push_back(FFieldLinks[static_cast<size_t>(fieldNo)].FieldName);
  // Joins the names with ";", as in "City;Country", the form SetDistinct is given in Execute.
  if (FDistinct) {
    FDistinctFields.clear();
    for (const std::string& name : fields) FDistinctFields += (FDistinctFields.empty() ? "" : ";") + name;
  }
  // Emptied before the return for "*", so that no projection of an earlier call remains.
  FProjectionFields.clear();
  FProjectionAliases.clear();
  if (select.AllFields) return;
  // A column shown twice needs a second name.
  std::vector<std::string> shown = FResultNames;
  // Works on a copy, so FResultNames keeps the repeated names. Selecting Name twice shows Name and
  // Name_1; the first equals its field and gets an empty alias, the second gets the alias Name_1.
  MakeNamesUnique(shown);
  FProjectionFields = fields;
  for (size_t i = 0; i < shown.size(); ++i)
    FProjectionAliases.push_back(AnsiSameText(shown[i], fields[i]) ? std::string() : shown[i]);
}

// Binds the condition and applies the order for root and child alike; the remaining settings go to
// the dataset for a child only.
void TEasyAOTable::Execute(bool isRoot) {
  FIsRootAO = isRoot;
  if (FFilterExpr) FFilterContext = BindExpression(*FFilterExpr);
  InternalSetIndex();
  if (isRoot) return;  // the query shows the table itself
  // Condition, limits and DISTINCT are set while the rows are still frozen, and the release comes
  // last, so that the rows are listed with all of them in force.
  FResultDataset->SetSQLFilter(FFilterExpr.get(), this);
  // -1 means not set, so either limit alone is enough to pass both on.
  if (FTopRowCount >= 0 || FFirstRowNo >= 0) FResultDataset->SetSQLTopRowCount(FFirstRowNo, FTopRowCount);
  if (!FDistinctFields.empty()) FResultDataset->SetDistinct(FDistinctFields);
  FResultDataset->UnfreezeVisibleRecords();
}

// An alias takes the place of the table name, so one table may appear twice under different
// aliases. Names are compared without regard to case, and this one is added for the operators
// checked after it.
void TEasyAOTable::CheckDuplicatedTablePseudonyms(std::vector<std::string>& pseudonyms) const {
  const std::string& pseudonym = FTableAlias.empty() ? FTableName : FTableAlias;
  for (const std::string& taken : pseudonyms)
    if (AnsiSameText(taken, pseudonym)) throw ETblException(1093, "", {pseudonym});
  pseudonyms.push_back(pseudonym);
}

// The walk moves the operator's own dataset, while ReadLink reads from FReadDataset; the two are
// the same until SetReadDataset changes the latter.
void TEasyAOTable::RowsFirst() { FResultDataset->First(); }

void TEasyAOTable::RowsNext() { FResultDataset->Next(); }

bool TEasyAOTable::RowsEof() { return FResultDataset->Eof(); }

void TEasyAOTable::ReadLink(const TETblFieldLink& link, TETblDataValue& value) {
  FReadDataset->GetFieldValue(link.FieldNo, value);
}
