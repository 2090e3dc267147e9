// Sub-queries: the query is run and the first column of its rows kept, so
// that an IN test against it is a walk over values in memory; a correlated
// one is run again for each outer row, its outer columns (in any clause)
// becoming constants of that row while its tree is built.
#include "engine/query/sub_query.h"

#include <vector>

#include "engine/access/rude_vivor.h"
#include "engine/errors/etbl_exception.h"
#include "engine/query/easy_ao.h"
#include "engine/query/easy_query.h"
#include "engine/sql/expr/etbl_value_compare.h"
#include "engine/storage/table/easy_data_manager.h"

namespace {

template <class TDataset>
void SameDatabase(TDataset& dataset, const TEasyQuery& owner) {
  dataset.SetSessionName(owner.SessionName());
  dataset.SetDatabaseName(owner.DatabaseName());
  dataset.SetDatabaseFileName(owner.DatabaseFileName());
}

// The first column of the sub-query's rows. A correlated one keeps its
// query and runs it again for the outer row at hand.
class TQueryRows : public TETblSubQueryResult {
public:
  TQueryRows(TEasyQuery& owner, TEasyAO* outer, const std::string& sqlText) : FQuery(owner.Owner()) {
    SameDatabase(FQuery, owner);
    FQuery.SetInMemory(owner.InMemory());
    FQuery.SetParamCheck(false);
    FQuery.SQL().SetText(sqlText);
    FQuery.OuterRow().AO = outer;
    Run();
  }

  int64_t RecordCount() override { return static_cast<int64_t>(FValues.size()); }
  void GetFirstValue(TETblDataValue& value) override { value = FValues.at(0); }
  bool Locate(const TETblDataValue& value) override {
    for (const TETblDataValue& row : FValues)
      if (CompareValues(value, row, false, false) == ecrEqual) return true;
    return false;
  }
  bool Correlated() const override { return FCorrelated; }
  // Run for every outer row: the rows it reads may have changed as well.
  void Refresh() override {
    if (Correlated()) Run();
  }

private:
  void Run() {
    FQuery.OuterRow().Read = false;
    FQuery.Open();
    FValues.clear();
    for (FQuery.First(); !FQuery.Eof(); FQuery.Next()) FQuery.GetResultFieldValue(0, FValues.emplace_back());
    FQuery.Close();
    FCorrelated = FQuery.OuterRow().Read;
  }

  TEasyQuery FQuery;
  std::vector<TETblDataValue> FValues;
  bool FCorrelated = false;
};

}  // namespace

std::unique_ptr<TETblSubQueryResult> OpenQuerySubQuery(TEasyQuery& owner, TEasyAO* outer, const std::string& sqlText) {
  return std::make_unique<TQueryRows>(owner, outer, sqlText);
}

int32_t QueryLastAutoInc(TEasyQuery& owner, const std::string& tableName, const std::string& password) {
  TRudeVivor table(owner.Owner());
  SameDatabase(table, owner);
  table.SetTableName(tableName);
  table.Password = password;
  table.Open();
  return table.DataManager()->TableHeader().sequenceValue;
}

TETblExprNodePtr OuterColumn(TEasyQuery& query, const std::string& fieldName, const std::string& tableName) {
  std::vector<TEasyQuery*> passed;
  for (TEasyQuery* level = &query; TEasyAO* outer = level->OuterRow().AO; level = &outer->Query()) {
    passed.push_back(level);
    std::vector<int> numbers;
    const int count = outer->FieldExists(fieldName, tableName, false, &numbers);
    if (count == 0) continue;
    if (count > 1) throw ETblException(1054, "", {(tableName.empty() ? "" : tableName + ".") + fieldName});
    TETblDataValue value;
    outer->GetFieldValue(numbers[0], value);
    if (value.IsNull) value.SetNull(outer->FieldType(numbers[0]));
    for (TEasyQuery* inner : passed) inner->OuterRow().Read = true;
    return std::make_unique<TETblExprNodeConst>(std::move(value));
  }
  return nullptr;
}

void BindOuterColumns(TETblExprNodePtr& node, TEasyAO& tree, TEasyQuery& query) {
  if (!node) return;
  const auto* field = dynamic_cast<const TETblExprNodeField*>(node.get());
  if (!field) {
    if (auto* subQuery = dynamic_cast<TETblExprNodeSubQuery*>(node.get()))
      BindOuterColumns(subQuery->FSourceNode, tree, query);
    for (TETblExprNodePtr& child : node->Children) BindOuterColumns(child, tree, query);
    return;
  }
  if (tree.FieldExists(field->FieldName, field->TableName, false) > 0) return;
  if (TETblExprNodePtr value = OuterColumn(query, field->FieldName, field->TableName)) node = std::move(value);
}
