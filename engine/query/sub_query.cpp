// Sub-queries: the query is run once and the first column of its rows kept,
// so that an IN test against it is a walk over values in memory.
#include "engine/query/sub_query.h"

#include <vector>

#include "engine/access/rude_vivor.h"
#include "engine/query/easy_query.h"
#include "engine/sql/expr/etbl_value_compare.h"
#include "engine/storage/table/easy_data_manager.h"

namespace {

class TQueryRows : public TETblSubQueryResult {
public:
  explicit TQueryRows(std::vector<TETblDataValue> values) : FValues(std::move(values)) {}

  int64_t RecordCount() override { return static_cast<int64_t>(FValues.size()); }
  void GetFirstValue(TETblDataValue& value) override { value = FValues.at(0); }
  bool Locate(const TETblDataValue& value) override {
    for (const TETblDataValue& row : FValues)
      if (CompareValues(value, row, false, false) == ecrEqual) return true;
    return false;
  }

private:
  std::vector<TETblDataValue> FValues;
};

template <class TDataset>
void SameDatabase(TDataset& dataset, const TEasyQuery& owner) {
  dataset.SetSessionName(owner.SessionName());
  dataset.SetDatabaseName(owner.DatabaseName());
  dataset.SetDatabaseFileName(owner.DatabaseFileName());
}

}  // namespace

std::unique_ptr<TETblSubQueryResult> OpenQuerySubQuery(TEasyQuery& owner, const std::string& sqlText) {
  TEasyQuery query(owner.Owner());
  SameDatabase(query, owner);
  query.SetParamCheck(false);
  query.SQL().SetText(sqlText);
  query.Open();
  std::vector<TETblDataValue> values;
  for (query.First(); !query.Eof(); query.Next()) query.GetResultFieldValue(0, values.emplace_back());
  return std::make_unique<TQueryRows>(std::move(values));
}

int32_t QueryLastAutoInc(TEasyQuery& owner, const std::string& tableName, const std::string& password) {
  TRudeVivor table(owner.Owner());
  SameDatabase(table, owner);
  table.SetTableName(tableName);
  table.Password = password;
  table.Open();
  return table.DataManager()->TableHeader().sequenceValue;
}
