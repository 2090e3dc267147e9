// TEasyAOUnion: pairing the sides' columns and walking their rows.
#include "engine/query/easy_ao_union.h"

#include <algorithm>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/expr/etbl_value_convert.h"
#include "platform/text/ansi.h"

namespace {

// Returns the position in the side's result, not a column number; when a name is repeated, the
// first position wins.
int ResultFieldByName(const TEasyAO& side, const std::string& name) {
  for (int n = 0; n < side.ResultFieldCount(); ++n)
    if (AnsiSameText(side.ResultFieldName(n), name)) return n;
  throw ETblException(33, "", {name});
}

}  // namespace

// Pairs the result columns of both sides, by name with CORRESPONDING and by position otherwise.
// FFields1[k] and FFields2[k] are the result positions that feed column k.
TEasyAOUnion::TEasyAOUnion(TEasyQuery& query, std::unique_ptr<TEasyAO> left, std::unique_ptr<TEasyAO> right,
                           TETblQueryExprType unionType, bool corresponding, bool distinct,
                           const std::vector<std::string>& fieldList)
    : TEasyAO(query), FUnionType(unionType) {
  if (unionType != qetUnion && unionType != qetIntersect && unionType != qetExcept)
    throw ETblException(40, "", {static_cast<int64_t>(unionType)});
  FLeftAO = std::move(left);
  FRightAO = std::move(right);
  const int count1 = FLeftAO->ResultFieldCount(), count2 = FRightAO->ResultFieldCount();
  if (count1 == 0) throw ETblException(36, "", {int64_t{0}});
  if (count2 == 0) throw ETblException(37, "", {int64_t{0}});
  if (corresponding) {
    std::vector<std::string> names = fieldList;
    // Without a list the shared names are taken in the left side's order: left A, B, C and right
    // C, A give A, C, so FFields1 becomes 0, 2 and FFields2 becomes 1, 0.
    if (names.empty())
      for (int n = 0; n < count1; ++n)
        for (int m = 0; m < count2; ++m)
          if (AnsiSameText(FLeftAO->ResultFieldName(n), FRightAO->ResultFieldName(m)))
            names.push_back(FLeftAO->ResultFieldName(n));
    if (names.empty()) throw ETblException(36, "", {int64_t{0}});
    for (const std::string& name : names) {
      FFields1.push_back(ResultFieldByName(*FLeftAO, name));
      FFields2.push_back(ResultFieldByName(*FRightAO, name));
    }
  } else {
    // Pairing by position needs equally many columns on both sides.
    if (count1 != count2) throw ETblException(35, "", {static_cast<int64_t>(count1), static_cast<int64_t>(count2)});
    for (int n = 0; n < count1; ++n) {
      FFields1.push_back(n);
      FFields2.push_back(n);
    }
  }
  for (size_t k = 0; k < FFields1.size(); ++k) {
    const TETblFieldLink& a = FLeftAO->FieldLinks()[static_cast<size_t>(FLeftAO->ResultField(FFields1[k]))];
    const TETblFieldLink& b = FRightAO->FieldLinks()[static_cast<size_t>(FRightAO->ResultField(FFields2[k]))];
    TETblFieldLink link;
    link.FieldName = FLeftAO->ResultFieldName(FFields1[k]);
    link.FieldType = a.FieldType;
    // Name and type come from the left side, but the size is the larger one: 20 and 30 give 30, so
    // that values of either side fit.
    link.FieldSize = std::max(a.FieldSize, b.FieldSize);
    // Here FieldNo is the index into FFields1 and FFields2, not a child's column number.
    link.FieldNo = static_cast<int32_t>(k);
    FFieldLinks.push_back(std::move(link));
    AddResultField(static_cast<int>(k), {});
  }
  // Recorded only; the row walk below passes repeated rows on.
  FDistinct = distinct;
}

// Builds a byte string that is equal for equal rows: "ab", NULL gives V2:abN when the bytes are
// plain characters. Two NULLs therefore match here, unlike in a join.
std::string TEasyAOUnion::RowKey(TEasyAO& side, const std::vector<int>& fields) {
  std::string key;
  TETblDataValue value;
  for (size_t k = 0; k < fields.size(); ++k) {
    side.GetResultValue(fields[k], value);
    if (value.IsNull) {
      key += 'N';
      continue;
    }
    // Both sides are brought to the result column's type first, otherwise equal values stored in
    // different types would give different keys.
    ConvertInPlace(value, FFieldLinks[k].FieldType);
    key += 'V' + std::to_string(value.DataSize()) + ':';
    key.append(reinterpret_cast<const char*>(value.pData()), static_cast<size_t>(value.DataSize()));
  }
  return key;
}

// Moves the left side on to the next row to show, or to its end. The set holds no counts: a row
// found three times on the left and once on the right appears three times for INTERSECT and not at
// all for EXCEPT.
void TEasyAOUnion::SkipLeftRows() {
  if (FUnionType == qetUnion) return;
  const bool wanted = FUnionType == qetIntersect;
  while (!FLeftAO->Eof() && (FRightKeys.count(RowKey(*FLeftAO, FFields1)) != 0) != wanted) FLeftAO->Next();
}

void TEasyAOUnion::RowsFirst() {
  FRightKeys.clear();
  // The right side must be read completely before the first left row is judged; a plain UNION
  // needs no keys.
  if (FUnionType != qetUnion)
    for (FRightAO->First(); !FRightAO->Eof(); FRightAO->Next()) FRightKeys.insert(RowKey(*FRightAO, FFields2));
  FShowLeft = true;
  FLeftAO->First();
  SkipLeftRows();
  // An empty left side goes straight over to the right one. The other two kinds stay on the left,
  // as the right side only serves as the lookup set.
  if (FLeftAO->Eof() && FUnionType == qetUnion) {
    FShowLeft = false;
    FRightAO->First();
  }
}

// Once the walk is on the right side, its rows pass unfiltered. Otherwise the left side advances,
// and a UNION changes over in the same step that reaches its end, so RowsEof does not report an
// end between the sides.
void TEasyAOUnion::RowsNext() {
  if (!FShowLeft) return FRightAO->Next();
  FLeftAO->Next();
  SkipLeftRows();
  if (FLeftAO->Eof() && FUnionType == qetUnion) {
    FShowLeft = false;
    FRightAO->First();
  }
}

bool TEasyAOUnion::RowsEof() { return FShowLeft ? FLeftAO->Eof() : FRightAO->Eof(); }

// Reads from the side being shown, through that side's own list, as a column can stand at
// different positions in the two results.
void TEasyAOUnion::ReadLink(const TETblFieldLink& link, TETblDataValue& value) {
  const size_t k = static_cast<size_t>(link.FieldNo);
  if (FShowLeft) FLeftAO->GetResultValue(FFields1[k], value);
  else FRightAO->GetResultValue(FFields2[k], value);
}
