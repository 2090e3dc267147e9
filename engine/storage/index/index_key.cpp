// Key comparison of index orders.
#include "engine/storage/index/index_key.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "platform/text/ansi.h"

namespace {

// Ranks records by an index key in two ways that must agree: Compare walks two record images
// column by column, while AppendSortKey turns one image into bytes whose plain comparison gives
// the same sequence. The constructor resolves the index's fields once into FColumns, and both
// paths follow that list. A change to how CompareValues treats a type needs its counterpart in
// AppendValueKey, or orders sorted by bytes stop matching Compare. Matching by a prefix exists in
// Compare alone.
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

// Stops at the first 0 byte or after size bytes, so a value filling its whole slot needs no
// terminator. The view points into the record image and lives no longer than it.
std::string_view AnsiSlot(const uint8_t* slot, int32_t size) {
  const char* text = reinterpret_cast<const char*>(slot);
  return std::string_view(text, strnlen(text, static_cast<size_t>(size)));
}

// size counts bytes, not characters: a slot of 6 yields at most 3 units, each stored low byte
// first. An odd last byte is ignored.
std::u16string WideSlot(const uint8_t* slot, int32_t size) {
  std::u16string text;
  for (int32_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(slot[i] | (slot[i + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  return text;
}

// With "abcdef" and "abc" both become "abc" and compare equal; an empty value therefore matches
// every string.
template <typename S>
void CutToShorter(S& a, S& b) {
  const size_t length = std::min(a.size(), b.size());
  a = a.substr(0, length);
  b = b.substr(0, length);
}

// Sort keys: numbers big-endian with the sign bit flipped, so that their
// bytes sort as their values.
template <typename T>
void AppendOrdered(std::string& key, T value) {
  using U = std::make_unsigned_t<T>;
  U bits = static_cast<U>(value);
  // For 16 bits, -1 is 0xFFFF and becomes 0x7FFF, 0 becomes 0x8000 and 1 becomes 0x8001, so
  // negatives sort below zero.
  if constexpr (std::is_signed_v<T>) bits ^= U(1) << (sizeof(U) * 8 - 1);
  for (int shift = static_cast<int>(sizeof(U) * 8) - 8; shift >= 0; shift -= 8)
    key += static_cast<char>((bits >> shift) & 0xFF);
}

// A NaN first, then the values; -0 and 0 alike.
void AppendOrderedDouble(std::string& key, double value) {
  if (std::isnan(value)) {
    key += '\0';
    return;
  }
  key += '\1';
  uint64_t bits;
  // The bits of -0 differ from those of 0, so without this step the two would get different keys
  // although Sign finds them equal.
  value = value == 0 ? 0 : value;
  std::memcpy(&bits, &value, sizeof bits);
  // Negative doubles have larger bits the further they lie from zero, so all their bits are
  // inverted; the others only get the top bit set, which puts them above. The leading bytes of -2,
  // -1 and 1 become 3F FF, 40 0F and BF F0.
  bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
  AppendOrdered(key, bits);
}

}  // namespace

// Only the layout is kept by reference and must outlive the comparer; what is needed of the index
// and the fields is copied into the columns. A column starts out as the record ID and is
// overwritten when it names a field.
TIndexKeyComparer::TIndexKeyComparer(const IndexHeaderType& index, const std::vector<TFieldHeader>& fields,
                                     const TRecordLayout& layout)
    : FLayout(layout) {
  for (int k = 0; k < index.indexCount(); ++k) {
    const int32_t fieldNo = index.indexFields[k];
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

// The first column that differs decides. Inversion covers the null rule too, so nulls come last in
// a descending column.
int TIndexKeyComparer::Compare(const uint8_t* a, const uint8_t* b, bool partial) const {
  for (const TKeyColumn& column : FColumns) {
    int result;
    if (column.FieldNo == -1) {
      result = Sign(FLayout.RecordID(a), FLayout.RecordID(b));
    } else {
      const bool aNull = FLayout.IsNull(a, column.FieldNo);
      const bool bNull = FLayout.IsNull(b, column.FieldNo);
      // A null against a value gives Sign(false, true), which is -1; two nulls are equal, and the
      // next column decides.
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
      // Sign reduces the collation's result to -1, 0 or 1, so Compare can negate it without
      // overflow.
      return Sign(column.CaseInsensitive ? AnsiCompareText(x, y) : AnsiCompareStr(x, y), 0);
    }
    case ftWideString: {
      std::u16string x = WideSlot(a, column.Size), y = WideSlot(b, column.Size);
      if (partial) CutToShorter(x, y);
      return Sign(column.CaseInsensitive ? WideCompareText(x, y) : WideCompareStr(x, y), 0);
    }
    case ftSmallint:
      return Sign(LoadValue<int16_t>(a), LoadValue<int16_t>(b));
    case ftInteger:
      return Sign(LoadValue<int32_t>(a), LoadValue<int32_t>(b));
    case ftWord:
      return Sign(LoadValue<uint16_t>(a), LoadValue<uint16_t>(b));
    case ftLargeint:
      return Sign(LoadValue<int64_t>(a), LoadValue<int64_t>(b));
    case ftBoolean:
      return Sign(a[0], b[0]);
    case ftFloat:
    case ftCurrency:
      return CompareDoubles(LoadValue<double>(a), LoadValue<double>(b));
    case ftDate:
      // Dates below 1 count as 1, so 0 and 1 are equal; AppendValueKey applies the same floor.
      return Sign(std::max<int32_t>(LoadValue<int32_t>(a), 1), std::max<int32_t>(LoadValue<int32_t>(b), 1));
    case ftTime:
      return Sign(LoadValue<int32_t>(a), LoadValue<int32_t>(b));
    case ftDateTime:
      return CompareDoubles(std::round(LoadValue<double>(a)), std::round(LoadValue<double>(b)));
    default:
      return 0;
  }
}

// Each column's bytes are prefix-free (fixed sizes, or collation keys ending
// with their only 0 byte), so the columns can simply follow each other, and
// inverting a column's bytes inverts its order.
void TIndexKeyComparer::AppendSortKey(const uint8_t* record, std::string& key) const {
  for (const TKeyColumn& column : FColumns) {
    // The key may already hold earlier columns or, during a build, other records' keys, so
    // inversion must start at this column's first byte.
    const size_t start = key.size();
    if (column.FieldNo == -1) {
      AppendOrdered(key, FLayout.RecordID(record));
    } else if (FLayout.IsNull(record, column.FieldNo)) {
      // The marker byte 0 sorts a null before the 1 that precedes a value; inverted they are 0xFF
      // and 0xFE, and the null comes last.
      key += '\0';
    } else {
      key += '\1';
      AppendValueKey(column, record + column.Offset, key);
    }
    if (column.Inverted)
      for (size_t i = start; i < key.size(); ++i) key[i] = static_cast<char>(~key[i]);
  }
}

void TIndexKeyComparer::AppendValueKey(const TKeyColumn& column, const uint8_t* slot, std::string& key) const {
  switch (column.Type) {
    case ftString:
      AppendAnsiSortKey(key, AnsiSlot(slot, column.Size), column.CaseInsensitive);
      return;
    case ftWideString:
      AppendWideSortKey(key, WideSlot(slot, column.Size), column.CaseInsensitive);
      return;
    case ftSmallint:
      AppendOrdered(key, LoadValue<int16_t>(slot));
      return;
    case ftInteger:
      AppendOrdered(key, LoadValue<int32_t>(slot));
      return;
    case ftWord:
      AppendOrdered(key, LoadValue<uint16_t>(slot));
      return;
    case ftLargeint:
      AppendOrdered(key, LoadValue<int64_t>(slot));
      return;
    case ftBoolean:
      AppendOrdered(key, slot[0]);
      return;
    case ftFloat:
    case ftCurrency:
      AppendOrderedDouble(key, LoadValue<double>(slot));
      return;
    case ftDate:
      AppendOrdered(key, std::max<int32_t>(LoadValue<int32_t>(slot), 1));
      return;
    case ftTime:
      AppendOrdered(key, LoadValue<int32_t>(slot));
      return;
    case ftDateTime:
      AppendOrderedDouble(key, std::round(LoadValue<double>(slot)));
      return;
    default:  // compared equal
      return;
  }
}
