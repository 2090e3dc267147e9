// TFieldDefs: the column descriptions a dataset reports when it opens (name,
// type, size, required) and a table definition declares; the field objects
// are made from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/field_type.h"

// Strings, wide strings and bytes give their length in characters or bytes;
// the other types take their fixed size and give 0.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;
  bool Required = false;
};

class TFieldDefs {
public:
  TFieldDef& Add(std::string name, TFieldType dataType, int32_t size = 0, bool required = false);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TFieldDef& operator[](int i) const { return FItems[i]; }
  // Names compare without case; -1 or null when there is none.
  int IndexOf(std::string_view name) const;
  const TFieldDef* Find(std::string_view name) const;
  const std::vector<TFieldDef>& Items() const { return FItems; }

private:
  std::vector<TFieldDef> FItems;
};
