// Evaluation of the nodes that read from outside the tree: column references
// (from the dataset that asked, else from their operator), sub-queries (run
// through the dataset) and LASTAUTOINC.
#include <string>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/expr/etbl_expr_node.h"
#include "platform/text/ansi.h"

namespace {

// The number of the column named fieldName (of tableName, when given) in
// source; count receives how many columns match.
int32_t FindField(const TETblRowSource& source, const std::string& tableName, const std::string& fieldName,
                  int& count) {
  int32_t found = -1;
  count = 0;
  for (int32_t i = 0; i < source.FieldCount(); ++i) {
    if (!AnsiSameText(source.FieldName(i), fieldName)) continue;
    if (!tableName.empty() && !AnsiSameText(source.FieldTableName(i), tableName)) continue;
    if (count++ == 0) found = i;
  }
  return found;
}

}  // namespace

void TETblExprNodeField::AssignAO(TETblRowSource* ao) {
  int count = 0;
  const int32_t number = FindField(*ao, TableName, FieldName, count);
  if (count != 1)
    throw ETblException(2108, "", {(TableName.empty() ? std::string() : TableName + ".") + FieldName});
  FAO = ao;
  FieldNumber = number;
}

const TETblDataValue& TETblExprNodeField::GetDataValue(TETblEvalDataSet* dataSet) {
  TETblRowSource* source = dataSet ? static_cast<TETblRowSource*>(dataSet) : FAO;
  if (!source) throw ETblException(15, "", {TableName, static_cast<int64_t>(FieldNumber)});
  if (FieldNumber < 0) AssignAO(source);
  source->GetFieldValue(FieldNumber, Data);
  return Data;
}

TETblSubQueryResult& TETblExprNodeSubQuery::Query(TETblEvalDataSet* dataSet) {
  if (!FQuery) {
    if (!dataSet) throw ETblException(55, "");
    // A failure while opening leaves FQuery empty, so the next evaluation tries again.
    FQuery = dataSet->OpenSubQuery(FSQLText);
  } else {
    FQuery->Refresh();
  }
  return *FQuery;
}

const TETblDataValue& TETblExprNodeSubQuery::GetDataValue(TETblEvalDataSet* dataSet) {
  if (FHasResult) return Data;
  TETblSubQueryResult& query = Query(dataSet);
  const int64_t rows = query.RecordCount();
  if (rows < 1) throw ETblException(56, "");
  if (rows > 1) throw ETblException(57, "");
  query.GetFirstValue(Data);
  FHasResult = !query.Correlated();
  return Data;
}

const TETblDataValue& TETblExprNodeSubQueryExists::GetDataValue(TETblEvalDataSet* dataSet) {
  if (FHasResult) return Data;
  TETblSubQueryResult& query = Query(dataSet);
  Data.SetAsBoolean((query.RecordCount() > 0) != FNot);
  FHasResult = !query.Correlated();
  return Data;
}

const TETblDataValue& TETblExprNodeSubQueryIN::GetDataValue(TETblEvalDataSet* dataSet) {
  if (!FSourceNode) throw ETblException(65, "");
  TETblSubQueryResult& query = Query(dataSet);
  const bool found = query.Locate(FSourceNode->GetDataValue(dataSet));
  Data.SetAsBoolean(found != FNot);
  return Data;
}

const TETblDataValue& TETblExprNodeSystem::GetDataValue(TETblEvalDataSet* dataSet) {
  if (!dataSet) throw ETblException(55, "");
  Data.SetAsInteger(dataSet->LastAutoInc(TableName, Password, InMemory));
  return Data;
}
