// TFieldDefs and TIndexDefs: adding and finding by name.
#include "platform/db/field_defs.h"

#include "platform/db/index_defs.h"
#include "platform/text/ansi.h"

// Keeps column and index descriptions in the order they were added and finds them by a linear
// search; names are not checked for duplicates, so the first match wins.
TFieldDef& TFieldDefs::Add(std::string name, TFieldType dataType, int32_t size, bool required) {
  return FItems.emplace_back(TFieldDef{std::move(name), dataType, size, required});
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (AnsiSameText(FItems[i].Name, name)) return static_cast<int>(i);
  return -1;
}

const TFieldDef* TFieldDefs::Find(std::string_view name) const {
  const int i = IndexOf(name);
  // Points into the vector, so it holds only until the next Add or Clear.
  return i < 0 ? nullptr : &FItems[i];
}

TIndexDef& TIndexDefs::Add(TIndexDef def) { return FItems.emplace_back(std::move(def)); }

int TIndexDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (AnsiSameText(FItems[i].Name, name)) return static_cast<int>(i);
  return -1;
}
