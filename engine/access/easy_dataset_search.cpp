// TEasyDataset's searches: the filter text and its options, the search
// primitives the filter parser asks for (one comparison answered from an
// index by binary search, or by a scan), the find operations, Locate and
// Lookup.
#include <algorithm>
#include <tuple>

#include "engine/access/easy_dataset.h"
#include "engine/access/easy_session.h"
#include "engine/access/record_value.h"
#include "engine/access/variant_value.h"
#include "engine/sql/expr/etbl_value_compare.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/db/database_error.h"
#include "platform/sys/exception.h"

namespace {

bool IsBlankText(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

// ---------------------------------------------------------------- the filter

bool TEasyDataset::FilterApplies() const { return Filtered() && !IsBlankText(Filter()); }

void TEasyDataset::PrepareParser(TSearchParser& parser, const std::string& text, TFilterOptions options) {
  if (parser.ParsedStr == text && parser.FilterOptions == options && !parser.opArr.empty()) return;
  parser.FilterOptions = options;
  try {
    parser.PreParse(text);
  } catch (...) {
    parser.ParsedStr.clear();
    parser.opArr.clear();
    throw;
  }
}

bool TEasyDataset::ConditionRecords(std::vector<uint8_t>& on) {
  bool any = false;
  if (FMasterDetailActive) {
    on = MasterDetailParser->Parse().bits;
    any = true;
  }
  if (FilterApplies()) {
    PrepareParser(*FilterParser, Filter(), FilterOptions());
    const std::vector<uint8_t>& bits = FilterParser->Parse().bits;
    if (any) {
      for (size_t i = 0; i < on.size(); ++i) on[i] &= bits[i];
    } else {
      on = bits;
    }
    any = true;
  }
  return any;
}

// A filter that does not parse is dropped: the dataset shows every record
// again and the error goes to the caller.
void TEasyDataset::SetFiltered(bool value) {
  TDataSet::SetFiltered(value);
  if (!Active()) return;
  TSessionLock lock(LockingSession());
  try {
    if (FilterApplies()) PrepareParser(*FilterParser, Filter(), FilterOptions());
  } catch (...) {
    TDataSet::SetFiltered(false);
    CreateVisibleRecordsList();
    First();
    throw;
  }
  CreateVisibleRecordsList();
  First();
}

void TEasyDataset::SetFilter(const std::string& text) {
  TDataSet::SetFilter(text);
  if (Active() && Filtered()) SetFiltered(true);
}

void TEasyDataset::SetFilterOptions(TFilterOptions value) {
  TDataSet::SetFilterOptions(value);
  if (Active() && Filtered()) SetFiltered(true);
}

// ---------------------------------------------------------------- search primitives

TFilterField TEasyDataset::FilterFieldByName(const std::string& name) {
  return FilterFieldOf(DMHandle->InternalGetFieldNo(name, true));
}

TFilterField TEasyDataset::FilterFieldOf(int32_t fieldNo) const {
  return {fieldNo, TableFieldType(fieldNo), TableFieldSize(fieldNo)};
}

uint8_t* TEasyDataset::SearchImage() {
  FSearchImage.resize(static_cast<size_t>(DMHandle->Layout().recInfoBufferSize));
  return FSearchImage.data();
}

int32_t TEasyDataset::PhysicalRecordCount() { return static_cast<int32_t>(DMHandle->RecordCount()); }

bool TEasyDataset::IsRecordMatches(const TSearchOperation& operation, TFilterOptions options,
                                   TETblRowSource& record) {
  return IsOperationMatching(operation, options, record);
}

// An ascending index led by the column, comparing text with the options'
// case rule; LIKE is never answered from an index.
int TEasyDataset::MatchingIndex(const TSearchOperation& operation, TFilterOptions options) {
  if (operation.SearchOp == soLike || operation.SearchOp == soNotLike) return -1;
  const TFieldType type = TableFieldType(operation.FieldNo);
  const bool text = type == ftString || type == ftWideString;
  const bool caseInsensitive = (options & foCaseInsensitive) != 0;
  const std::vector<IndexHeaderType>& headers = DMHandle->IndexHeaders();
  for (size_t k = 0; k < headers.size(); ++k) {
    const IndexHeaderType& header = headers[k];
    if (header.indexFields.empty() || header.indexFields[0] != operation.FieldNo || header.ColumnDescending(0))
      continue;
    if (!text || header.ColumnCaseInsensitive(0) == caseInsensitive) return static_cast<int>(k);
  }
  return -1;
}

// The index order holds NULLs first, then the values in the comparison's
// order: the records below, equal to and above the value are three runs.
// A whole text value on an index of its column alone finds the equal run by
// the sort keys the index keeps in memory (they order and match as the
// collation compares); any other search compares the records' values by two
// binary searches.
std::vector<std::pair<int64_t, int64_t>> TEasyDataset::MatchingPositions(int indexNo,
                                                                         const TSearchOperation& operation,
                                                                         TFilterOptions options) {
  const TIndexOrder& order = DMHandle->IndexOrder(indexNo);
  const TETblDataValue& key = operation.ValueBuffer;
  const int64_t n = static_cast<int64_t>(order.size());
  int64_t lower, upper;
  if (IsKeySearch(indexNo, operation)) {
    uint8_t* image = SearchImage();
    WriteRecordValue(DMHandle->Layout(), DMHandle->Fields(), image, operation.FieldNo, key);
    std::tie(lower, upper) = DMHandle->FindKeyRange(indexNo, image);
  } else {
    std::tie(lower, upper) = CompareSearch(order, operation, options);
  }
  if (key.IsNull && operation.SearchOp != soEQ && operation.SearchOp != soNEQ) return {};
  switch (operation.SearchOp) {
    case soEQ: return {{lower, upper}};
    case soNEQ: return {{0, lower}, {upper, n}};
    case soLT: return {{0, lower}};
    case soLTE: return {{0, upper}};
    case soGT: return {{upper, n}};
    case soGTE: return {{lower, n}};
    default: return {};
  }
}

// A text without a NUL byte (which the stored text would end at) compared
// whole, on an index whose only column is the compared one.
bool TEasyDataset::IsKeySearch(int indexNo, const TSearchOperation& operation) {
  const TETblDataValue& key = operation.ValueBuffer;
  return !operation.bPartialCompare && !key.IsNull && TableFieldType(operation.FieldNo) == ftString &&
         DMHandle->IndexHeaders()[static_cast<size_t>(indexNo)].indexFields.size() == 1 &&
         key.AsString().find('\0') == std::string::npos;
}

// The positions where the records equal to the value begin and end in the
// order, by comparing the values the probes read.
std::pair<int64_t, int64_t> TEasyDataset::CompareSearch(const TIndexOrder& order, const TSearchOperation& operation,
                                                       TFilterOptions options) {
  const bool caseInsensitive = (options & foCaseInsensitive) != 0;
  const TETblDataValue& key = operation.ValueBuffer;
  TRecordRow row(*DMHandle);
  uint8_t* image = SearchImage();
  const int32_t state = DMHandle->TableHeader().state;
  if (FProbeField != operation.FieldNo || FProbeState != state || FProbeValues.size() > 65536) {
    FProbeValues.clear();
    FProbeField = operation.FieldNo;
    FProbeState = state;
  }
  auto sign = [&](int32_t recNo) {
    auto cached = FProbeValues.find(recNo);
    if (cached == FProbeValues.end()) {
      DMHandle->ReadRecord(recNo, image);
      row.SetRecord(image, recNo);
      cached = FProbeValues.emplace(recNo, TETblDataValue()).first;
      row.GetFieldValue(operation.FieldNo, cached->second);
    }
    const TETblDataValue& value = cached->second;
    if (key.IsNull) return value.IsNull ? 0 : 1;
    if (value.IsNull) return -1;
    const TETblCompareResult result = CompareValues(value, key, operation.bPartialCompare, caseInsensitive);
    return result == ecrEqual ? 0 : result == ecrGreater ? 1 : -1;
  };
  const int64_t n = static_cast<int64_t>(order.size());
  const int64_t lower = std::partition_point(order.begin(), order.end(), [&](int32_t r) { return sign(r) < 0; }) -
                        order.begin();
  // Few records share a value as a rule: they are stepped over before a
  // second search is worth its reads.
  int64_t upper = lower;
  while (upper < n && upper - lower < 8 && sign(order[static_cast<size_t>(upper)]) == 0) ++upper;
  if (upper - lower == 8)
    upper = std::partition_point(order.begin() + upper, order.end(), [&](int32_t r) { return sign(r) <= 0; }) -
            order.begin();
  return {lower, upper};
}

void TEasyDataset::GetMatchedRecords(const TSearchOperation& operation, TFilterOptions options, TBitsArray& bits) {
  if (DMHandle->RecordCount() == 0) return;
  const int indexNo = MatchingIndex(operation, options);
  if (indexNo >= 0) {
    const std::vector<std::pair<int64_t, int64_t>> runs = MatchingPositions(indexNo, operation, options);
    const TIndexOrder& order = DMHandle->IndexOrder(indexNo);
    for (const auto& [first, last] : runs)
      for (int64_t p = first; p < last; ++p) bits.bits[static_cast<size_t>(order[static_cast<size_t>(p)])] = 1;
    return;
  }
  TRecordRow row(*DMHandle);
  DMHandle->ScanRecords([&](int64_t recNo, const uint8_t* image) {
    row.SetRecord(image, recNo);
    if (IsOperationMatching(operation, options, row)) bits.bits[static_cast<size_t>(recNo)] = 1;
  });
}

int64_t TEasyDataset::GetMatchedRecordsArray(const TSearchOperation& operation, TFilterOptions options,
                                             TMatchMode mode, std::vector<int32_t>* records) {
  if (operation.SearchOp == soLike || operation.SearchOp == soNotLike)
    throw Exception(
        "TEasyDataSet.GetMatchedRecordsArray - Like operator is not supported in GetMatchedRecordsArray procedure.");
  int64_t count = 0;
  auto take = [&](int32_t recNo) {
    if (mode == mmFirst && count > 0) return;
    ++count;
    if (records && mode != mmCount) records->push_back(recNo);
  };
  const int indexNo = MatchingIndex(operation, options);
  if (indexNo >= 0) {
    const std::vector<std::pair<int64_t, int64_t>> runs = MatchingPositions(indexNo, operation, options);
    if (mode == mmCount) {
      for (const auto& [first, last] : runs) count += last - first;
      return count;
    }
    const TIndexOrder& order = DMHandle->IndexOrder(indexNo);
    for (const auto& [first, last] : runs)
      for (int64_t p = first; p < last; ++p) take(order[static_cast<size_t>(p)]);
    return count;
  }
  TRecordRow row(*DMHandle);
  DMHandle->ScanRecords([&](int64_t recNo, const uint8_t* image) {
    row.SetRecord(image, recNo);
    if (IsOperationMatching(operation, options, row)) take(static_cast<int32_t>(recNo));
  });
  return count;
}

// ---------------------------------------------------------------- find operations

void TEasyDataset::MoveToPosition(int64_t position) {
  if (BeforeScroll) BeforeScroll(*this);
  tablePosition = position;
  FPositionID = 0;
  CursorPosChanged();
  Resync(true);
  if (AfterScroll) AfterScroll(*this);
}

// The matches of the filter text in the view, from the current record on
// (or from an end with restart). Partial comparison of text stays only when
// the text asks for it with "*" before its closing quote.
bool TEasyDataset::FindRecord(bool restart, bool goForward) {
  TSessionLock lock(LockingSession());
  CheckBrowseMode();
  if (IsBlankText(Filter()) || (BDELikeFilter && !Filtered())) {
    if (restart) goForward ? First() : Last();
    else goForward ? Next() : Prior();
    return goForward ? !Eof() : !Bof();
  }
  CheckFreshness();
  const std::string& text = Filter();
  if (restart || FindParser->opArr.empty()) {
    TFilterOptions options = FilterOptions();
    if (!(options & foNoPartialCompare) && (text.size() < 2 || text[text.size() - 2] != '*'))
      options |= foNoPartialCompare;
    PrepareParser(*FindParser, text, options);
    FFoundReady = false;
  }
  if (!FFoundReady || FFoundState != DMHandle->TableHeader().state) {
    FFoundBits = FindParser->Parse().bits;
    FFoundState = DMHandle->TableHeader().state;
    FFoundReady = true;
  }
  const int64_t count = VisibleCount();
  int64_t position;
  if (restart) position = goForward ? 0 : count - 1;
  else position = (IsEmpty() ? (goForward ? -1 : count) : RecNo() - 1) + (goForward ? 1 : -1);
  for (; position >= 0 && position < count; position += goForward ? 1 : -1) {
    if (FFoundBits[static_cast<size_t>(PhysRecNoAt(position))]) {
      MoveToPosition(position);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- Locate and Lookup

const std::vector<int32_t>& TEasyDataset::IndexPositions() {
  const int32_t state = DMHandle->TableHeader().state;
  const int64_t records = DMHandle->RecordCount();
  if (FIndexPositionsState != state || FIndexPositionsIndex != currentIndex ||
      FIndexPositions.size() != static_cast<size_t>(records)) {
    FIndexPositions.resize(static_cast<size_t>(records));
    if (currentIndex < 0) {
      for (int32_t r = 0; r < static_cast<int32_t>(records); ++r) FIndexPositions[static_cast<size_t>(r)] = r;
    } else {
      const TIndexOrder& order = DMHandle->IndexOrder(currentIndex);
      for (size_t p = 0; p < order.size(); ++p) FIndexPositions[static_cast<size_t>(order[p])] = static_cast<int32_t>(p);
    }
    FIndexPositionsState = state;
    FIndexPositionsIndex = currentIndex;
  }
  return FIndexPositions;
}

int64_t TEasyDataset::VisiblePositionOf(int64_t recNo) {
  return VisiblePositionAt(currentIndex < 0 ? recNo : DMHandle->aaFindIndexValue(currentIndex, recNo));
}

int64_t TEasyDataset::VisiblePositionAt(int64_t indexPosition) const {
  if (FVisible != &FVisibleRecords || indexPosition < 0) return indexPosition;
  // A narrowed list keeps the index order: its index positions ascend.
  const auto at = std::lower_bound(FVisibleIndexPositions.begin(), FVisibleIndexPositions.end(), indexPosition);
  if (at == FVisibleIndexPositions.end() || *at != indexPosition) return -1;
  return at - FVisibleIndexPositions.begin();
}

// Every value is looked at before any field: a null value finds nothing
// even where a field is unknown. A field of the dataset names its column of
// the table; any other name is a column's.
bool TEasyDataset::LocateConditions(const std::string& keyFields, const std::vector<TVariant>& keyValues,
                                    TFilterOptions options, std::vector<TSearchOperation>& conditions) {
  const std::vector<std::string> names = SplitColumnList(keyFields);
  std::vector<std::string> texts;
  for (size_t i = 0; i < names.size(); ++i) {
    const TVariant& value = names.size() == 1 && !keyValues.empty() ? keyValues[0]
                            : i < keyValues.size()                  ? keyValues[i]
                                                                    : TVariant();
    if (VarIsNull(value)) return false;
    texts.push_back(VariantText(value));
  }
  if (names.empty()) return false;
  conditions.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    const TField* field = FindField(names[i]);
    const int32_t fieldNo = field && field->FieldKind == fkData && ColumnOf(*field) >= -1
                                ? ColumnOf(*field)
                                : DMHandle->InternalGetFieldNo(names[i], true);
    conditions.push_back(
        FilterComparison(names[i], FilterFieldOf(fieldNo), soEQ, std::move(texts[i]), true, options));
  }
  return true;
}

// The most selective condition gives the candidates (the first that
// matches at most a twentieth of the table, else the one matching fewest);
// the others and the view decide among them. A single condition without an
// index is tested along the view instead.
int64_t TEasyDataset::InternalLocate(const std::vector<TSearchOperation>& conditions, TFilterOptions options) {
  TRecordRow row(*DMHandle);
  auto matchesAll = [&](int64_t recNo, size_t except) {
    uint8_t* image = SearchImage();
    DMHandle->ReadRecord(recNo, image);
    row.SetRecord(image, recNo);
    for (size_t i = 0; i < conditions.size(); ++i)
      if (i != except && !IsOperationMatching(conditions[i], options, row)) return false;
    return true;
  };
  if (conditions.size() == 1 && MatchingIndex(conditions[0], options) < 0) {
    for (int64_t position = 0; position < VisibleCount(); ++position)
      if (matchesAll(PhysRecNoAt(position), conditions.size())) return PhysRecNoAt(position);
    return -1;
  }
  size_t best = 0;
  if (conditions.size() > 1) {
    const int64_t enough = DMHandle->RecordCount() / 20;
    int64_t bestCount = -1;
    for (size_t i = 0; i < conditions.size(); ++i) {
      const int64_t count = GetMatchedRecordsArray(conditions[i], options, mmCount, nullptr);
      if (bestCount < 0 || count < bestCount) {
        best = i;
        bestCount = count;
      }
      if (count <= enough) break;
    }
    if (bestCount == 0) return -1;
  }
  std::vector<int32_t> candidates;
  GetMatchedRecordsArray(conditions[best], options, mmArray, &candidates);
  if (conditions.size() > 1) std::erase_if(candidates, [&](int32_t recNo) { return !matchesAll(recNo, best); });
  if (candidates.size() > 9) {
    std::vector<uint8_t> isCandidate(static_cast<size_t>(DMHandle->RecordCount()), 0);
    for (const int32_t recNo : candidates) isCandidate[static_cast<size_t>(recNo)] = 1;
    for (int64_t position = 0; position < VisibleCount(); ++position)
      if (isCandidate[static_cast<size_t>(PhysRecNoAt(position))]) return PhysRecNoAt(position);
    return -1;
  }
  int64_t found = -1, foundPosition = -1;
  for (const int32_t recNo : candidates) {
    const int64_t position = VisiblePositionAt(IndexPositions()[static_cast<size_t>(recNo)]);
    if (position >= 0 && (foundPosition < 0 || position < foundPosition)) {
      found = recNo;
      foundPosition = position;
    }
  }
  return found;
}

bool TEasyDataset::Locate(const std::string& keyFields, const std::vector<TVariant>& keyValues,
                          TLocateOptions options) {
  TSessionLock lock(LockingSession());
  CheckBrowseMode();
  CheckFreshness();
  if (VisibleCount() == 0) return false;
  TFilterOptions filterOptions = 0;
  if (options & loCaseInsensitive) filterOptions |= foCaseInsensitive;
  if (!(options & loPartialKey)) filterOptions |= foNoPartialCompare;
  std::vector<TSearchOperation> conditions;
  if (!LocateConditions(keyFields, keyValues, filterOptions, conditions)) return false;
  const int64_t recNo = InternalLocate(conditions, filterOptions);
  if (recNo < 0) return false;
  MoveToPosition(VisiblePositionAt(IndexPositions()[static_cast<size_t>(recNo)]));
  return true;
}

std::vector<TVariant> TEasyDataset::Lookup(const std::string& keyFields, const std::vector<TVariant>& keyValues,
                                           const std::string& resultFields) {
  TSessionLock lock(LockingSession());
  CheckBrowseMode();
  CheckFreshness();
  if (VisibleCount() == 0) return {};
  std::vector<TSearchOperation> conditions;
  if (!LocateConditions(keyFields, keyValues, foNoPartialCompare, conditions)) return {};
  const int64_t recNo = InternalLocate(conditions, foNoPartialCompare);
  if (recNo < 0) return {};
  uint8_t* image = SearchImage();
  DMHandle->ReadRecord(recNo, image);
  TRecordRow row(*DMHandle);
  row.SetRecord(image, recNo);
  std::vector<TVariant> values;
  for (const std::string& name : SplitColumnList(resultFields)) {
    int32_t column = TableFieldNo(name);
    if (TField* field = FindField(name); field && field->FieldKind == fkData) column = ColumnOf(*field);
    if (column < -1) DatabaseError(SFieldNotFound, {name}, Name);
    TETblDataValue value;
    row.GetFieldValue(column, value);
    values.push_back(VariantOfValue(value));
  }
  return values;
}
