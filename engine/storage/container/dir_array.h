// TDIRArray: the container's directory in memory. All elements in element
// number order, with two sorted lists of the live elements: by name (locale
// collation, without case) and by parent folder; and the count of open
// handles of each element.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/storage/container/container_format.h"

// The name of an element: its bytes up to the first zero.
std::string_view ElementName(const TDirectoryElement& element);
// The element in slot of a directory page's data, its name cut to the
// longest a name may be (a damaged page may lack the closing zero).
TDirectoryElement StoredElement(const uint8_t* pageData, int32_t slot);

class TDIRArray {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const TDirectoryElement& Item(int32_t elementNo) const { return FItems[static_cast<size_t>(elementNo)]; }
  void Add(const TDirectoryElement& element);
  // Replaces an element; a deleted element leaves the indexes and has no
  // open handles.
  void Set(int32_t elementNo, const TDirectoryElement& element);
  void Clear();

  // The live element of that name in the folder (-1 the root); -1 if none.
  int32_t FindChild(int32_t parentID, std::string_view name) const;
  // The live elements of a folder, by element number.
  std::vector<int32_t> Children(int32_t parentID) const;
  // The first deleted element, or -1.
  int32_t FirstDeleted() const;

  int32_t OpenCount(int32_t elementNo) const { return FOpenedFiles[static_cast<size_t>(elementNo)]; }
  void ChangeOpenCount(int32_t elementNo, int32_t delta) { FOpenedFiles[static_cast<size_t>(elementNo)] += delta; }

 private:
  void AddToIndexes(int32_t elementNo);
  void RemoveFromIndexes(int32_t elementNo);
  bool NameLess(int32_t a, int32_t b) const;
  bool ParentLess(int32_t a, int32_t b) const;

  std::vector<TDirectoryElement> FItems;
  std::vector<int32_t> FNameIndex;
  std::vector<int32_t> FParentIndex;
  std::vector<int32_t> FOpenedFiles;
};
