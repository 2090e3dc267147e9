// TEasyAOJoin: two operators joined. A cross join pairs every left row with
// every right row; an inner or outer join pairs the rows whose join columns
// are equal (a NULL never equals anything), found by sorting both sides on
// them and merging; a left, right or full outer join also gives the rows of
// its side without partner, the other side's columns NULL. The joined rows
// of both sides are read once into memory.
#pragma once

#include <memory>
#include <vector>

#include "engine/query/easy_ao.h"
#include "engine/sql/command/etbl_table_reference.h"

class TEasyAOJoin : public TEasyAO {
public:
  // fields1 and fields2: the join columns of each side, pairwise. An inner
  // join without join columns pairs every row with every row; an outer one
  // fails with native error 6.
  TEasyAOJoin(TEasyQuery& query, std::unique_ptr<TEasyAO> left, std::unique_ptr<TEasyAO> right,
              TETblJoinType joinType, std::vector<int> fields1, std::vector<int> fields2);

  bool IsOuterJoin() const override;

protected:
  void RowsFirst() override;
  void RowsNext() override { ++FPosition; }
  bool RowsEof() override { return FPosition >= FPairs.size(); }
  void ReadLink(const TETblFieldLink& link, TETblDataValue& value) override;

private:
  using TRow = std::vector<TETblDataValue>;
  struct TPair {
    int64_t Left;  // row of each side, -1 for the missing side of an outer row
    int64_t Right;
  };
  static std::vector<TRow> ReadRows(TEasyAO& side);
  // The rows of a side with all join columns set, ordered on them.
  static std::vector<int64_t> SortedRows(const std::vector<TRow>& rows, const std::vector<int>& fields);
  void Merge();

  TETblJoinType FJoinType;
  std::vector<int> FFields1;
  std::vector<int> FFields2;
  std::vector<TRow> FLeftRows;
  std::vector<TRow> FRightRows;
  std::vector<TPair> FPairs;
  size_t FPosition = 0;
};
