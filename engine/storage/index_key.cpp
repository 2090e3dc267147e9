// Key comparison of index orders.
#include "engine/storage/index_key.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/text/ansi.h"

namespace {

// Orders two raw record images by the columns of one index. The constructor turns the index
// definition into a list of columns with type, offset and flags. Compare walks that list, settles
// nulls and record IDs itself and passes other values to CompareValues, which reads the slots
// through the small helpers here. Each result is reduced to -1, 0 or 1, so a descending column
// only needs its sign flipped.
template <typename T>
T Load(const uint8_t* slot) {
  T value;
  std::memcpy(&value, slot, sizeof value);
  return value;
}

template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Doubles in a total order: a NaN (only a damaged record holds one) comes
// first, so that sorting stays consistent.
int CompareDoubles(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return Sign(!std::isnan(a), !std::isnan(b));
  return Sign(a, b);
}

// Text that fills its slot has no terminator, hence the bounded length. The view points into the
// record image and is valid only as long as that image.
std::string_view AnsiSlot(const uint8_t* slot, int32_t size) {
  const char* text = reinterpret_cast<const char*>(slot);
  return std::string_view(text, strnlen(text, static_cast<size_t>(size)));
}

// The size is in bytes and units are stored low byte first; an odd last byte is ignored.
std::u16string WideSlot(const uint8_t* slot, int32_t size) {
  std::u16string text;
  for (int32_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(slot[i] | (slot[i + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  return text;
}

// Makes a partial key match: "Smi" against "Smith" compares as equal, and an empty text equals
// everything.
template <typename S>
void CutToShorter(S& a, S& b) {
  const size_t length = std::min(a.size(), b.size());
  a = a.substr(0, length);
  b = b.substr(0, length);
}

}  // namespace

TIndexKeyComparer::TIndexKeyComparer(const IndexHeaderType& index, const std::vector<TFieldHeader>& fields,
                                     const TRecordLayout& layout)
    : FLayout(layout) {
  for (int k = 0; k < index.indexCount(); ++k) {
    const int32_t fieldNo = index.indexFields[k];
    // These defaults describe the record ID, used when the field number is -1.
    TKeyColumn column{fieldNo, ftAutoInc, layout.recIdOffset, 4, false, false};
    if (fieldNo >= 0) {
      column.Type = fields[fieldNo].Type;
      column.Offset = layout.fieldOffsets[fieldNo];
      column.Size = fields[fieldNo].Size;
    }
    column.CaseInsensitive = index.ColumnCaseInsensitive(k) || index.ignoreCase == 1;
    // An index declared descending as a whole is kept ascending.
    column.Inverted = index.ColumnDescending(k) && index.descending == 0;
    FColumns.push_back(column);
  }
}

int TIndexKeyComparer::Compare(const uint8_t* a, const uint8_t* b, bool partial) const {
  for (const TKeyColumn& column : FColumns) {
    int result;
    if (column.FieldNo == -1) {
      result = Sign(FLayout.RecordID(a), FLayout.RecordID(b));
    } else {
      const bool aNull = FLayout.IsNull(a, column.FieldNo);
      const bool bNull = FLayout.IsNull(b, column.FieldNo);
      // Null sorts before a value and equals another null; on an inverted column it therefore
      // comes last.
      result = (aNull || bNull) ? Sign(!aNull, !bNull)
                                : CompareValues(column, a + column.Offset, b + column.Offset, partial);
    }
    if (result != 0) return column.Inverted ? -result : result;
  }
  return 0;
}

int TIndexKeyComparer::CompareValues(const TKeyColumn& column, const uint8_t* a, const uint8_t* b,
                                     bool partial) const {
  switch (column.Type) {
    case ftString: {
      std::string_view x = AnsiSlot(a, column.Size), y = AnsiSlot(b, column.Size);
      if (partial) CutToShorter(x, y);
      return Sign(column.CaseInsensitive ? AnsiCompareText(x, y) : AnsiCompareStr(x, y), 0);
    }
    case ftWideString: {
      std::u16string x = WideSlot(a, column.Size), y = WideSlot(b, column.Size);
      if (partial) CutToShorter(x, y);
      return Sign(column.CaseInsensitive ? WideCompareText(x, y) : WideCompareStr(x, y), 0);
    }
    case ftSmallint:
      return Sign(Load<int16_t>(a), Load<int16_t>(b));
    case ftInteger:
      return Sign(Load<int32_t>(a), Load<int32_t>(b));
    // Unsigned, so 40000 sorts above 100.
    case ftWord:
      return Sign(Load<uint16_t>(a), Load<uint16_t>(b));
    case ftLargeint:
      return Sign(Load<int64_t>(a), Load<int64_t>(b));
    case ftBoolean:
      return Sign(a[0], b[0]);
    case ftFloat:
    case ftCurrency:
      return CompareDoubles(Load<double>(a), Load<double>(b));
    case ftDate:
      // Dates below 1 all count as 1, so 0 and 1 are equal keys.
      return Sign(std::max<int32_t>(Load<int32_t>(a), 1), std::max<int32_t>(Load<int32_t>(b), 1));
    case ftTime:
      return Sign(Load<int32_t>(a), Load<int32_t>(b));
    case ftDateTime:
      // Fractions are rounded away first: 999.6 and 1000.4 both become 1000 and compare as equal.
      return CompareDoubles(std::round(Load<double>(a)), std::round(Load<double>(b)));
    // A column of another type never separates two records; the next column decides.
    default:
      return 0;
  }
}
