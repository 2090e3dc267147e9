// TIndexDefs: the indexes a dataset's table has or a table definition
// declares: a name, the key columns and the option bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The option bits of an index, as tables store them.
inline constexpr uint8_t ixPrimary = 1;
inline constexpr uint8_t ixUnique = 2;
inline constexpr uint8_t ixDescending = 4;
inline constexpr uint8_t ixCaseInsensitive = 8;
inline constexpr uint8_t ixExpression = 16;
inline constexpr uint8_t ixNonMaintained = 32;

// Column lists hold names separated by "," or ";".
struct TIndexDef {
  std::string Name = {};
  std::string Fields = {};
  uint8_t Options = 0;
  std::string DescFields = {};     // columns sorted descending
  std::string CaseInsFields = {};  // columns compared without case
};

class TIndexDefs {
public:
  TIndexDef& Add(TIndexDef def);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TIndexDef& operator[](int i) const { return FItems[i]; }
  // Names compare without case; -1 when there is none.
  int IndexOf(std::string_view name) const;
  const std::vector<TIndexDef>& Items() const { return FItems; }

private:
  std::vector<TIndexDef> FItems;
};
