// TEasyAOJoin: reading both sides, the merge on the join columns, and the
// columns of a joined row.
#include "engine/query/easy_ao_join.h"

#include <algorithm>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/expr/etbl_value_compare.h"

namespace {

// The order of two rows on their join columns; both have every one set.
TETblCompareResult CompareKeys(const std::vector<TETblDataValue>& a, const std::vector<int>& fieldsA,
                               const std::vector<TETblDataValue>& b, const std::vector<int>& fieldsB) {
  // The first differing column decides: (1, 5) against (1, 7) is equal at k = 0 and lower at k =
  // 1.
  for (size_t k = 0; k < fieldsA.size(); ++k) {
    const TETblCompareResult order =
        CompareValues(a[static_cast<size_t>(fieldsA[k])], b[static_cast<size_t>(fieldsB[k])], false, false);
    if (order != ecrEqual) return order;
  }
  return ecrEqual;
}

}  // namespace

// Validates the join columns before taking over the children. The left child's columns are added
// before the right's, so with three left columns the right ones start at number 3.
TEasyAOJoin::TEasyAOJoin(TEasyQuery& query, std::unique_ptr<TEasyAO> left, std::unique_ptr<TEasyAO> right,
                         TETblJoinType joinType, std::vector<int> fields1, std::vector<int> fields2)
    : TEasyAO(query), FJoinType(joinType), FFields1(std::move(fields1)), FFields2(std::move(fields2)) {
  if (FFields1.size() != FFields2.size())
    throw ETblException(23, "", {static_cast<int64_t>(FFields1.size()), static_cast<int64_t>(FFields2.size())});
  if (FFields1.empty() && IsOuterJoin()) throw ETblException(6, "", {int64_t{0}, int64_t{0}});
  // Makes RowsFirst pair the rows directly instead of calling Merge.
  if (FFields1.empty()) FJoinType = ejtCross;
  FLeftAO = std::move(left);
  FRightAO = std::move(right);
  AddChildLinks(*FLeftAO);
  AddChildLinks(*FRightAO);
}

bool TEasyAOJoin::IsOuterJoin() const {
  return FJoinType == ejtLeftOuter || FJoinType == ejtRightOuter || FJoinType == ejtFullOuter;
}

// Reads every column of the side, hidden ones included, so that a link's FieldNo can index a row
// directly. A row's place in the vector is the row number that the pairs refer to.
std::vector<TEasyAOJoin::TRow> TEasyAOJoin::ReadRows(TEasyAO& side) {
  std::vector<TRow> rows;
  for (side.First(); !side.Eof(); side.Next()) {
    TRow& row = rows.emplace_back(static_cast<size_t>(side.FieldCount()));
    for (int32_t i = 0; i < side.FieldCount(); ++i) side.GetFieldValue(i, row[static_cast<size_t>(i)]);
  }
  return rows;
}

// Returns row numbers and leaves the rows themselves in place. A row with a NULL join column is
// left out, so Merge cannot match it; an outer join still finds it through its unset matched flag.
std::vector<int64_t> TEasyAOJoin::SortedRows(const std::vector<TRow>& rows, const std::vector<int>& fields) {
  std::vector<int64_t> sorted;
  for (size_t r = 0; r < rows.size(); ++r)
    if (std::none_of(fields.begin(), fields.end(), [&](int f) { return rows[r][static_cast<size_t>(f)].IsNull; }))
      sorted.push_back(static_cast<int64_t>(r));
  std::stable_sort(sorted.begin(), sorted.end(), [&](int64_t a, int64_t b) {
    return CompareKeys(rows[static_cast<size_t>(a)], fields, rows[static_cast<size_t>(b)], fields) == ecrLower;
  });
  return sorted;
}

// Reads both children again on each call, so a repeated pass starts from fresh rows and pairs.
void TEasyAOJoin::RowsFirst() {
  FLeftRows = ReadRows(*FLeftAO);
  FRightRows = ReadRows(*FRightAO);
  FPairs.clear();
  FPosition = 0;
  if (FJoinType == ejtCross) {
    // The right row varies fastest; 3 left and 4 right rows give 12 pairs.
    for (size_t l = 0; l < FLeftRows.size(); ++l)
      for (size_t r = 0; r < FRightRows.size(); ++r) FPairs.push_back({static_cast<int64_t>(l), static_cast<int64_t>(r)});
    return;
  }
  Merge();
}

// Walks both sides in join-column order: the lower side advances; a run of
// equal right rows is paired with each equal left row.
void TEasyAOJoin::Merge() {
  const bool leftOuter = FJoinType == ejtLeftOuter || FJoinType == ejtFullOuter;
  const bool rightOuter = FJoinType == ejtRightOuter || FJoinType == ejtFullOuter;
  const std::vector<int64_t> left = SortedRows(FLeftRows, FFields1);
  const std::vector<int64_t> right = SortedRows(FRightRows, FFields2);
  // Indexed by row number, not by sorted position, so that rows SortedRows left out have a flag
  // too.
  std::vector<bool> leftMatched(FLeftRows.size()), rightMatched(FRightRows.size());
  auto compare = [&](size_t l, size_t r) {
    return CompareKeys(FLeftRows[static_cast<size_t>(left[l])], FFields1, FRightRows[static_cast<size_t>(right[r])],
                       FFields2);
  };
  size_t l = 0, r = 0;
  while (l < left.size() && r < right.size()) {
    const TETblCompareResult order = compare(l, r);
    // The right side ascends, so no right row from r on can equal this left row; it is passed over
    // unmarked.
    if (order == ecrLower) {
      ++l;
    } else if (order == ecrGreater) {
      ++r;
    } else {
      // With left keys 1, 2, 2, 4 and right keys 2, 2, 3, the walk gets here at l = 1, r = 0 and
      // finds runEnd = 2. Both left rows with key 2 pair with right positions 0 and 1, giving four
      // pairs, and the walk goes on at l = 3, r = 2.
      size_t runEnd = r;
      while (runEnd < right.size() && compare(l, runEnd) == ecrEqual) ++runEnd;
      // r stays at the start of the run meanwhile, so each equal left row goes through the whole
      // run again.
      for (; l < left.size() && compare(l, r) == ecrEqual; ++l) {
        leftMatched[static_cast<size_t>(left[l])] = true;
        for (size_t k = r; k < runEnd; ++k) {
          rightMatched[static_cast<size_t>(right[k])] = true;
          FPairs.push_back({left[l], right[k]});
        }
      }
      // The left rows equal to this run are used up by now, so the run can be skipped as a whole.
      r = runEnd;
    }
  }
  // Unmatched rows follow all matched pairs, in the order their side was read, so the joined rows
  // as a whole are not in join-column order.
  if (leftOuter)
    for (size_t i = 0; i < FLeftRows.size(); ++i)
      if (!leftMatched[i]) FPairs.push_back({static_cast<int64_t>(i), -1});
  if (rightOuter)
    for (size_t i = 0; i < FRightRows.size(); ++i)
      if (!rightMatched[i]) FPairs.push_back({-1, static_cast<int64_t>(i)});
}

// Computed columns go to the base class; the others are looked up in the rows held in memory,
// without touching the children's positions.
void TEasyAOJoin::ReadLink(const TETblFieldLink& link, TETblDataValue& value) {
  if (link.IsExpression) return TEasyAO::ReadLink(link, value);
  const TPair& pair = FPairs[FPosition];
  // The link's child pointer tells the sides apart; FieldNo alone cannot, as both sides count from
  // 0.
  const bool fromLeft = link.AO == FLeftAO.get();
  const int64_t row = fromLeft ? pair.Left : pair.Right;
  // The missing side of an outer row: NULL, but with the column's own type.
  if (row < 0) return value.SetNull(link.FieldType);
  value = (fromLeft ? FLeftRows : FRightRows)[static_cast<size_t>(row)][static_cast<size_t>(link.FieldNo)];
}
