// TPackedRecords: compact copies of some records of a table, by physical
// record number, for a pass that picks records and a walk over them that
// follows at once: a filter keeps the images of the records it accepted, so
// that the walk reads them from memory instead of going back to the file.
// An image is packed by leaving out its runs of zero bytes (the unused ends
// of the text slots), and the copies take at most a fixed budget of memory.
// The memory of the copies that went last is kept for the next pass: fresh
// pages of a large block cost a fault each, and on some machines touching
// them costs as much as packing the records that fill them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TPackedRecords {
public:
  TPackedRecords(int32_t recordLength, size_t budgetBytes);
  ~TPackedRecords();
  TPackedRecords(const TPackedRecords&) = delete;
  TPackedRecords& operator=(const TPackedRecords&) = delete;

  // Keeps a copy of a record; records come in ascending number. False, and
  // nothing kept, once the copies would pass the budget.
  bool Add(int64_t recNo, const uint8_t* image);
  // Writes the copy of a record into image; false when it has none. Once
  // every copy has been taken the memory goes.
  bool Take(int64_t recNo, uint8_t* image);
  void Clear();
  bool Empty() const { return FStore.Entries.empty(); }

private:
  struct TEntry {
    int64_t RecNo;
    uint32_t Offset;  // of its packed image in the store's bytes
    bool Taken;
  };

  struct TStore {
    std::vector<TEntry> Entries;
    std::vector<uint8_t> Bytes;
  };
  // Swaps store with the one kept for the next pass (empty, its memory
  // reserved).
  static void SwapSpare(TStore& store);

  int32_t FRecordLength;
  size_t FBudget;
  TStore FStore;
  size_t FTakenCount = 0;
};
