// TEasyDataset's view of its table: the current index (by name, by columns,
// or for an ordering through a temporary index) and the visible-record list
// built from it under the SQL condition, DISTINCT and the first-row and TOP
// limits. When nothing narrows the table the list is the index order itself.
#include <algorithm>
#include <numeric>

#include "engine/access/easy_dataset.h"
#include "engine/access/easy_session.h"
#include "engine/errors/etbl_exception.h"
#include "engine/sql/expr/etbl_expression.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_key.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace {

// Memory for the packed copies of the records an SQL condition accepted.
constexpr size_t kKeptRecordsBudget = 10 << 20;

bool InNameList(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return AnsiSameText(n, name); });
}

}  // namespace

// ---------------------------------------------------------------- the current index

std::string TEasyDataset::CreateTemporaryIndex(const std::string& fields, const std::string& descFields,
                                               const std::string& caseInsFields) {
  TSessionLock lock(LockingSession());
  if (!isTableOpened) throw Exception("Error in TEasyDataSet.OpenIndex - table is not opened.");
  return DMHandle->CreateTemporaryIndex(fields, descFields, caseInsFields);
}

int TEasyDataset::FindIndexByFields(const std::string& fields, bool ordering, const std::string& descFields,
                                    const std::string& caseInsFields) {
  const std::vector<std::string> names = SplitColumnList(fields);
  const std::vector<std::string> descNames = SplitColumnList(descFields);
  const std::vector<std::string> caseInsNames = SplitColumnList(caseInsFields);
  std::vector<int32_t> columns;
  for (const std::string& name : names) {
    const int32_t fieldNo = TableFieldNo(name);
    if (fieldNo < -1) return -1;
    columns.push_back(fieldNo);
  }
  if (columns.empty()) return -1;
  const std::vector<IndexHeaderType>& headers = DMHandle->IndexHeaders();
  for (size_t k = 0; k < headers.size(); ++k) {
    const IndexHeaderType& header = headers[k];
    if (header.indexFields.size() < columns.size()) continue;
    bool matches = true;
    for (size_t c = 0; c < columns.size() && matches; ++c) {
      matches = header.indexFields[c] == columns[c];
      if (!matches || !ordering) continue;
      const TFieldType type = TableFieldType(columns[c]);
      const bool caseIns = InNameList(caseInsNames, names[c]) && (type == ftString || type == ftWideString);
      matches = header.ColumnDescending(static_cast<int>(c)) == InNameList(descNames, names[c]) &&
                header.ColumnCaseInsensitive(static_cast<int>(c)) == caseIns;
    }
    if (matches) return static_cast<int>(k);
  }
  return -1;
}

void TEasyDataset::SelectIndex(int indexNo) {
  currentIndex = indexNo;
  FCurrentIndexName = indexNo < 0 ? std::string() : DMHandle->IndexHeaders()[static_cast<size_t>(indexNo)].indexName;
  CreateVisibleRecordsList();
  if (Active()) First();
}

void TEasyDataset::IndexesChanged() {
  UpdateIndexDefs();
  if (FCurrentIndexName.empty() || DMHandle->InternalGetIndexNo(FCurrentIndexName) >= 0) return Refresh();
  FIndexName.clear();
  FIndexFieldNames.clear();
  FIndexOrdering = false;
  SelectIndex(DMHandle->IndexHeaders().empty() ? -1 : 0);
}

void TEasyDataset::SetIndexFieldNames(const std::string& value) {
  const std::string oldName = FIndexName, oldFieldNames = FIndexFieldNames;
  FIndexFieldNames = value;
  FIndexName.clear();
  FIndexOrdering = false;
  if (!isTableOpened) return;
  TSessionLock lock(LockingSession());
  const int index = value.empty() ? (DMHandle->IndexHeaders().empty() ? -1 : 0) : FindIndexByFields(value, false);
  if (index < 0 && !value.empty()) {
    FIndexName = oldName;
    FIndexFieldNames = oldFieldNames;
    throw Exception("Index for fields \"" + value + "\" does not exist.");
  }
  if (index != currentIndex) SelectIndex(index);
}

void TEasyDataset::SetIndexFieldNames(const std::string& fields, const std::string& descFields,
                                      const std::string& caseInsFields) {
  FIndexFieldNames = fields;
  FIndexName.clear();
  FIndexOrdering = true;
  FIndexDescFields = descFields;
  FIndexCaseInsFields = caseInsFields;
  if (!isTableOpened) return;
  TSessionLock lock(LockingSession());
  int index = FindIndexByFields(fields, true, descFields, caseInsFields);
  if (index < 0) index = DMHandle->InternalGetIndexNo(CreateTemporaryIndex(fields, descFields, caseInsFields));
  if (index != currentIndex) SelectIndex(index);
}

void TEasyDataset::OpenCurrentIndex() {
  const bool noIndexes = DMHandle->IndexHeaders().empty();
  int index = noIndexes ? -1 : 0;
  if (!FIndexName.empty()) {
    index = DMHandle->InternalGetIndexNo(FIndexName);
    if (index < 0) throw Exception("TEasyDataSet.InternalOpen - Invalid index name '" + FIndexName + "'");
  } else if (FIndexOrdering) {
    index = FindIndexByFields(FIndexFieldNames, true, FIndexDescFields, FIndexCaseInsFields);
    if (index < 0)
      index = DMHandle->InternalGetIndexNo(
          DMHandle->CreateTemporaryIndex(FIndexFieldNames, FIndexDescFields, FIndexCaseInsFields));
  } else if (!FIndexFieldNames.empty()) {
    index = FindIndexByFields(FIndexFieldNames, false);
    if (index < 0)
      throw Exception("TEasyDataSet.InternalOpen - Invalid index field names '" + FIndexFieldNames + "'");
  }
  currentIndex = index;
  FCurrentIndexName = index < 0 ? std::string() : DMHandle->IndexHeaders()[static_cast<size_t>(index)].indexName;
}

// ---------------------------------------------------------------- what narrows the view

void TEasyDataset::SetSQLFilter(TETblExpression* expr, TETblEvalDataSet* context) {
  TSessionLock lock(LockingSession());
  FSQLFilterExpr = expr;
  FSQLFilterContext = context;
  CreateVisibleRecordsList();
  if (Active()) First();
}

void TEasyDataset::SetSQLTopRowCount(int32_t firstRowNo, int32_t topRowCount) {
  TSessionLock lock(LockingSession());
  FSQLFirstRowNo = firstRowNo;
  FSQLTopRowCount = topRowCount;
  CreateVisibleRecordsList();
  if (Active()) First();
}

void TEasyDataset::SetDistinct(const std::string& fields) {
  TSessionLock lock(LockingSession());
  FDistinctFields = fields;
  FDistinctIndexNo = -1;
  CreateVisibleRecordsList();
  if (Active()) First();
}

bool TEasyDataset::ViewNarrowed() const {
  return FMasterDetailActive || FilterApplies() || IsRanged || FSQLFilterExpr || FSQLFirstRowNo != -1 ||
         FSQLTopRowCount != -1 || !FDistinctFields.empty();
}

// Whether the record in FEvalImage satisfies the SQL condition: only a true
// Boolean keeps it, NULL and false drop it.
bool TEasyDataset::EvaluateSQLFilter() {
  const TETblDataValue& result = FSQLFilterExpr->GetDataValue(FSQLFilterContext);
  if (result.IsNull) return false;
  if (result.DataType != ftBoolean)
    throw ETblException(48, Name, {FTableName, std::to_string(static_cast<int>(result.DataType))});
  return result.AsBoolean();
}

void TEasyDataset::ApplySQLFilter(std::vector<uint8_t>& on) {
  struct TEvalScope {
    TEasyDataset& Dataset;
    ~TEvalScope() {
      Dataset.FEvalImage = nullptr;
      Dataset.FEvalRecNo = -1;
    }
  } scope{*this};
  // The first row, TOP and DISTINCT leave out records the condition took:
  // their copies would only wait for nothing.
  const bool keep = FSQLFirstRowNo == -1 && FSQLTopRowCount == -1 && FDistinctFields.empty();
  if (keep) {
    FKeptRecords = std::make_unique<TPackedRecords>(DMHandle->Layout().recInfoBufferSize, kKeptRecordsBudget);
    FKeptState = DMHandle->TableHeader().state;
  }
  // A scan's image stays put while the condition reads other records of the
  // table (a sub-query).
  DMHandle->ScanRecords([&](int64_t recNo, const uint8_t* record) {
    if (!on[static_cast<size_t>(recNo)]) return;
    FEvalImage = record;
    FEvalRecNo = recNo;
    if (!EvaluateSQLFilter()) on[static_cast<size_t>(recNo)] = 0;
    else if (keep) FKeptRecords->Add(recNo, record);  // past the budget the walk reads the table
  });
}

// The first kept record of each run of equal keys in the distinct index
// stays; a record dropped by the condition does not hide the next one.
void TEasyDataset::ApplyDistinct(std::vector<uint8_t>& on) {
  std::vector<int32_t> columns;
  for (const std::string& name : SplitColumnList(FDistinctFields)) columns.push_back(TableFieldNo(name));
  auto exactIndex = [&] {
    const std::vector<IndexHeaderType>& headers = DMHandle->IndexHeaders();
    for (size_t k = 0; k < headers.size(); ++k)
      if (headers[k].indexFields == columns) return static_cast<int>(k);
    return -1;
  };
  FDistinctIndexNo = exactIndex();
  if (FDistinctIndexNo < 0) {
    try {
      DMHandle->CreateTemporaryIndex(FDistinctFields, "", "");
    } catch (const Exception&) {
      // an unknown column or one no index can use: no index, error below
    }
    FDistinctIndexNo = exactIndex();
  }
  if (FDistinctIndexNo < 0) throw ETblException(32, Name, {FTableName, FDistinctFields});
  const IndexHeaderType& header = DMHandle->IndexHeaders()[static_cast<size_t>(FDistinctIndexNo)];
  const TIndexKeyComparer key(header, DMHandle->Fields(), DMHandle->Layout());
  const TIndexOrder& order = DMHandle->IndexOrder(FDistinctIndexNo);
  const size_t size = static_cast<size_t>(DMHandle->Layout().recInfoBufferSize);
  std::vector<uint8_t> kept(size), current(size);
  bool any = false;
  for (const int32_t recNo : order) {
    if (!on[static_cast<size_t>(recNo)]) continue;
    DMHandle->ReadRecord(recNo, current.data());
    if (any && key.Compare(kept.data(), current.data()) == 0) {
      on[static_cast<size_t>(recNo)] = 0;
      continue;
    }
    kept.swap(current);
    any = true;
  }
}

// ---------------------------------------------------------------- the visible list

void TEasyDataset::CreateVisibleRecordsList() {
  if (!isTableOpened || VisibleRecordsFreezed()) return;
  FKeptRecords.reset();
  // Index numbers move when another dataset deletes an index: the current
  // one is known by its name.
  if (!FCurrentIndexName.empty()) currentIndex = DMHandle->InternalGetIndexNo(FCurrentIndexName);
  const int64_t records = DMHandle->RecordCount();
  auto currentOrder = [&]() -> const TIndexOrder& {
    if (currentIndex >= 0) return DMHandle->IndexOrder(currentIndex);
    // The list always holds 0, 1, 2 ...: only records added since are
    // numbered, so that a rebuild after each post costs nothing per row.
    const size_t numbered = std::min(FPhysicalOrder.size(), static_cast<size_t>(records));
    FPhysicalOrder.resize(static_cast<size_t>(records));
    std::iota(FPhysicalOrder.begin() + static_cast<std::ptrdiff_t>(numbered), FPhysicalOrder.end(),
              static_cast<int32_t>(numbered));
    return FPhysicalOrder;
  };
  // The steps in turn switch records off: the filter and master-detail
  // condition, the range, the SQL condition, DISTINCT; the walk along the
  // index applies the first row and TOP.
  std::vector<uint8_t> on;
  int64_t rangeFirst = 0, rangeLast = records;
  if (ViewNarrowed()) {
    if (!ConditionRecords(on)) on.assign(static_cast<size_t>(records), 1);
    const TIndexOrder& order = currentOrder();
    RangePositions(order, rangeFirst, rangeLast);
    for (int64_t p = 0; p < records; ++p)
      if (p < rangeFirst || p >= rangeLast) on[static_cast<size_t>(order[static_cast<size_t>(p)])] = 0;
    if (FSQLFilterExpr) ApplySQLFilter(on);
    if (!FDistinctFields.empty()) ApplyDistinct(on);
  }
  const TIndexOrder* order = &currentOrder();
  if (ViewNarrowed()) {
    FVisibleRecords.clear();
    FVisibleIndexPositions.clear();
    int64_t row = 0;
    for (int64_t p = rangeFirst; p < rangeLast; ++p) {
      const size_t position = static_cast<size_t>(p);
      const int32_t recNo = (*order)[position];
      if (!on[static_cast<size_t>(recNo)]) continue;
      ++row;
      if (FSQLFirstRowNo != -1 && row < FSQLFirstRowNo) continue;
      if (FSQLTopRowCount != -1 && static_cast<int64_t>(FVisibleRecords.size()) >= FSQLTopRowCount) break;
      FVisibleRecords.push_back(recNo);
      FVisibleIndexPositions.push_back(static_cast<int32_t>(position));
    }
    FVisibleRecords.shrink_to_fit();
    FVisibleIndexPositions.shrink_to_fit();
    FVisible = &FVisibleRecords;
  } else {
    FVisibleRecords.clear();
    FVisibleIndexPositions.clear();
    FVisible = order;
  }
  tablePosition = std::clamp<int64_t>(tablePosition, -1, VisibleCount());
  FPositionID = 0;
  TableState = DMHandle->TableHeader().state;
}
