// TPackedRecords: compact copies of some records of a table, by physical
// record number, for a pass that picks records and a walk over them that
// follows at once: a filter keeps the images of the records it accepted, so
// that the walk reads them from memory instead of going back to the file.
// An image is packed by leaving out its runs of zero bytes (the unused ends
// of the text slots), and the copies take at most a fixed budget of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TPackedRecords {
public:
  TPackedRecords(int32_t recordLength, size_t budgetBytes);

  // Keeps a copy of a record; records come in ascending number. False, and
  // nothing kept, once the copies would pass the budget.
  bool Add(int64_t recNo, const uint8_t* image);
  // Writes the copy of a record into image; false when it has none. Once
  // every copy has been taken the memory goes.
  bool Take(int64_t recNo, uint8_t* image);
  void Clear();
  bool Empty() const { return FEntries.empty(); }

private:
  struct TEntry {
    int64_t RecNo;
    uint32_t Offset;  // of its packed image in FBytes
    bool Taken;
  };

  int32_t FRecordLength;
  size_t FBudget;
  std::vector<TEntry> FEntries;
  std::vector<uint8_t> FBytes;
  size_t FTakenCount = 0;
};
