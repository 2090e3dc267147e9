// TDIRArray: the directory elements in memory and their indexes.
#include "engine/storage/container/dir_array.h"

#include <algorithm>
#include <cstring>

#include "platform/text/ansi.h"

// Keeps the directory elements in a list where an element's position is its number, with a
// parallel list of open counts. Two index lists hold the numbers of the elements not marked
// deleted, sorted by name and by parent. Add and Set store the element first and then index it,
// because the sort order is read from the stored elements. FindChild and Children search the
// indexes by halving and go wrong if an element changes without Set.
std::string_view ElementName(const TDirectoryElement& element) {
  return std::string_view(element.FileName, strnlen(element.FileName, sizeof element.FileName));
}

TDirectoryElement StoredElement(const uint8_t* pageData, int32_t slot) {
  TDirectoryElement element;
  std::memcpy(&element, pageData + slot * sizeof element, sizeof element);
  element.FileName[kMaxInnerNameLength] = 0;
  return element;
}

// Equal names are ordered by element number, so every element has one definite place.
bool TDIRArray::NameLess(int32_t a, int32_t b) const {
  int c = AnsiCompareText(ElementName(Item(a)), ElementName(Item(b)));
  return c < 0 || (c == 0 && a < b);
}

bool TDIRArray::ParentLess(int32_t a, int32_t b) const {
  int32_t pa = Item(a).ParentID, pb = Item(b).ParentID;
  return pa < pb || (pa == pb && a < b);
}

void TDIRArray::AddToIndexes(int32_t elementNo) {
  auto byName = std::lower_bound(FNameIndex.begin(), FNameIndex.end(), elementNo,
                                 [this](int32_t a, int32_t b) { return NameLess(a, b); });
  FNameIndex.insert(byName, elementNo);
  auto byParent = std::lower_bound(FParentIndex.begin(), FParentIndex.end(), elementNo,
                                   [this](int32_t a, int32_t b) { return ParentLess(a, b); });
  FParentIndex.insert(byParent, elementNo);
}

// Searches by number, not by sort order, so it works whatever the stored element now holds.
void TDIRArray::RemoveFromIndexes(int32_t elementNo) {
  FNameIndex.erase(std::remove(FNameIndex.begin(), FNameIndex.end(), elementNo), FNameIndex.end());
  FParentIndex.erase(std::remove(FParentIndex.begin(), FParentIndex.end(), elementNo), FParentIndex.end());
}

void TDIRArray::Add(const TDirectoryElement& element) {
  FItems.push_back(element);
  FOpenedFiles.push_back(0);
  if (!element.IsDeleted) AddToIndexes(Count() - 1);
}

void TDIRArray::Set(int32_t elementNo, const TDirectoryElement& element) {
  const TDirectoryElement& old = Item(elementNo);
  // Most changes (size, times, page map) keep the element where the indexes
  // have it.
  if (!old.IsDeleted && !element.IsDeleted && old.ParentID == element.ParentID &&
      ElementName(old) == ElementName(element)) {
    FItems[static_cast<size_t>(elementNo)] = element;
    return;
  }
  // Must come before the assignment below: old refers to the stored element and would then show
  // the new flag.
  if (!old.IsDeleted) RemoveFromIndexes(elementNo);
  FItems[static_cast<size_t>(elementNo)] = element;
  if (element.IsDeleted) {
    FOpenedFiles[static_cast<size_t>(elementNo)] = 0;
  } else {
    AddToIndexes(elementNo);
  }
}

void TDIRArray::Clear() {
  FItems.clear();
  FNameIndex.clear();
  FParentIndex.clear();
  FOpenedFiles.clear();
}

int32_t TDIRArray::FindChild(int32_t parentID, std::string_view name) const {
  auto it = std::lower_bound(FNameIndex.begin(), FNameIndex.end(), name, [this](int32_t a, std::string_view n) {
    return AnsiCompareText(ElementName(Item(a)), n) < 0;
  });
  // Files of the same name in different folders lie side by side here; the parent picks the right
  // one.
  for (; it != FNameIndex.end() && AnsiCompareText(ElementName(Item(*it)), name) == 0; ++it)
    if (Item(*it).ParentID == parentID) return *it;
  return -1;
}

// With sorted parents -1, -1, 4, 4, 7, asking for 4 gives the third and fourth entries.
std::vector<int32_t> TDIRArray::Children(int32_t parentID) const {
  auto first = std::lower_bound(FParentIndex.begin(), FParentIndex.end(), parentID,
                                [this](int32_t a, int32_t p) { return Item(a).ParentID < p; });
  auto last = std::upper_bound(first, FParentIndex.end(), parentID,
                               [this](int32_t p, int32_t a) { return p < Item(a).ParentID; });
  return std::vector<int32_t>(first, last);
}

int32_t TDIRArray::FirstDeleted() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Item(i).IsDeleted) return i;
  return -1;
}
