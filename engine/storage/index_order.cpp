// Building, inserting into and searching index orders.
#include "engine/storage/index_order.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

namespace {

// Quicksort with the middle element as pivot. The pivot's image is copied,
// because the source may reuse its buffers between calls.
class TOrderSorter {
public:
  TOrderSorter(TIndexOrder& order, const TIndexKeyComparer& key, const TRecordSource& source, int32_t recordLength)
      : FOrder(order), FKey(key), FSource(source), FPivot(recordLength) {}

  void Sort(int64_t low, int64_t high) {
    // Recurse into the smaller part and loop over the larger one, so that
    // the stack stays shallow whatever the keys.
    while (low < high) {
      const int64_t split = Partition(low, high);
      if (split - low < high - split) {
        Sort(low, split);
        low = split + 1;
      } else {
        Sort(split + 1, high);
        high = split;
      }
    }
  }

private:
  int Compare(int64_t position) { return FKey.Compare(FSource(FOrder[position]), FPivot.data()); }

  // Hoare's partition: afterwards [low, result] holds no key above the
  // pivot and (result, high] none below it.
  int64_t Partition(int64_t low, int64_t high) {
    std::memcpy(FPivot.data(), FSource(FOrder[low + (high - low) / 2]), FPivot.size());
    int64_t i = low - 1, j = high + 1;
    for (;;) {
      do ++i;
      while (Compare(i) < 0);
      do --j;
      while (Compare(j) > 0);
      if (i >= j) return j;
      std::swap(FOrder[i], FOrder[j]);
    }
  }

  TIndexOrder& FOrder;
  const TIndexKeyComparer& FKey;
  const TRecordSource& FSource;
  std::vector<uint8_t> FPivot;
};

}  // namespace

void BuildOrder(TIndexOrder& order, int64_t recordCount, const TIndexKeyComparer& key, const TRecordSource& source,
                int32_t recordLength) {
  order.resize(static_cast<size_t>(recordCount));
  std::iota(order.begin(), order.end(), 0);
  TOrderSorter(order, key, source, recordLength).Sort(0, recordCount - 1);
}

int64_t InsertPosition(const TIndexOrder& order, const uint8_t* image, const TIndexKeyComparer& key,
                       const TRecordSource& source) {
  int64_t low = 0, high = static_cast<int64_t>(order.size());
  // Records mostly arrive in key order (the record ID always does): one
  // comparison with the last entry settles those.
  if (high == 0 || key.Compare(image, source(order[high - 1])) >= 0) return high;
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    if (key.Compare(image, source(order[middle])) < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

int64_t FindInOrder(const TIndexOrder& order, int64_t recNo, const uint8_t* image, const TIndexKeyComparer& key,
                    const TRecordSource& source) {
  const int64_t size = static_cast<int64_t>(order.size());
  if (size == 0) return -1;
  // The first entry whose key is not below the record's.
  int64_t low = 0, high = size;
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    if (key.Compare(image, source(order[middle])) > 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  const int64_t found = std::min(low, size - 1);
  for (int64_t step = 0; found - step >= 0 || found + step < size; ++step) {
    if (found - step >= 0 && order[found - step] == recNo) return found - step;
    if (found + step < size && order[found + step] == recNo) return found + step;
  }
  return -1;
}

bool IsPermutation(const TIndexOrder& order, int64_t recordCount) {
  if (static_cast<int64_t>(order.size()) != recordCount) return false;
  std::vector<bool> seen(static_cast<size_t>(recordCount), false);
  for (const int32_t recNo : order) {
    if (recNo < 0 || recNo >= recordCount || seen[recNo]) return false;
    seen[recNo] = true;
  }
  return true;
}
