// TEasyAOUnion: two query expressions combined. UNION gives the left rows,
// then the right rows; INTERSECT the left rows that have an equal right row;
// EXCEPT those that have none. Without ALL the result's rows are made
// distinct. The columns are compared by position, or with CORRESPONDING by
// name; the result takes the left side's names.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/query/easy_ao.h"
#include "engine/sql/command/easy_sql_union.h"

class TEasyAOUnion : public TEasyAO {
public:
  // Native 35 for sides of different widths, 36 and 37 for a side without
  // columns, 40 for another kind of combination.
  TEasyAOUnion(TEasyQuery& query, std::unique_ptr<TEasyAO> left, std::unique_ptr<TEasyAO> right,
               TETblQueryExprType unionType, bool corresponding, bool distinct,
               const std::vector<std::string>& fieldList);

protected:
  void RowsFirst() override;
  void RowsNext() override;
  bool RowsEof() override;
  void ReadLink(const TETblFieldLink& link, TETblDataValue& value) override;

private:
  // The compared columns of a side's current row, as a key.
  std::string RowKey(TEasyAO& side, const std::vector<int>& fields);
  // Moves past left rows INTERSECT or EXCEPT does not give.
  void SkipLeftRows();

  TETblQueryExprType FUnionType;
  std::vector<int> FFields1;  // result columns of each side, pairwise
  std::vector<int> FFields2;
  std::set<std::string> FRightKeys;
  bool FShowLeft = true;
};
