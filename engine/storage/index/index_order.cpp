// Building, inserting into and searching index orders.
#include "engine/storage/index/index_order.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The sort keys of every record are made first in one pass over the
// records (one collation per string), and the order is then sorted by
// comparing key bytes alone. Each key's first sixteen bytes are kept beside
// its record number, so that most comparisons stay within one array; a key
// shorter than that is padded with zeros, which the full comparison then
// tells apart. The keys stay in the cache: searching the new order then reads
// no record.
void BuildOrder(TIndexOrder& order, int64_t recordCount, const TIndexKeyComparer& key, const TRecordScan& scan,
                TIndexKeyCache& keyCache) {
  struct TEntry {
    uint64_t High, Low;
    int32_t RecNo;
  };
  auto bytesAt = [](std::string_view k, size_t from) {
    uint64_t value = 0;
    for (size_t i = from; i < from + 8; ++i) value = value << 8 | (i < k.size() ? static_cast<uint8_t>(k[i]) : 0);
    return value;
  };
  std::string keys;
  std::vector<size_t> ends;
  std::vector<TEntry> entries;
  ends.reserve(static_cast<size_t>(recordCount));
  entries.reserve(static_cast<size_t>(recordCount));
  // The scan visits the records in record order, so ends[recNo] and
  // entries[recNo] are appended in turn.
  scan([&](int64_t recNo, const uint8_t* image) {
    const size_t start = keys.size();
    key.AppendSortKey(image, keys);
    ends.push_back(keys.size());
    const std::string_view k(keys.data() + start, keys.size() - start);
    entries.push_back({bytesAt(k, 0), bytesAt(k, 8), static_cast<int32_t>(recNo)});
    // Room for all, as long as the first record's key, at once.
    if (recNo == 0) keys.reserve(keys.size() * static_cast<size_t>(recordCount) * 5 / 4);
  });
  auto keyOf = [&](int32_t recNo) {
    const size_t start = recNo == 0 ? 0 : ends[recNo - 1];
    return std::string_view(keys.data() + start, ends[recNo] - start);
  };
  std::sort(entries.begin(), entries.end(), [&](const TEntry& a, const TEntry& b) {
    if (a.High != b.High) return a.High < b.High;
    if (a.Low != b.Low) return a.Low < b.Low;
    return keyOf(a.RecNo) < keyOf(b.RecNo);
  });
  order.resize(static_cast<size_t>(recordCount));
  for (size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].RecNo;
  std::vector<TEntry>().swap(entries);  // room for the cache to trim the keys into
  keyCache.Assign(std::move(keys), ends);
}

int64_t InsertPosition(const TIndexOrder& order, std::string_view key, TIndexKeyCache& keys) {
  int64_t low = 0, high = static_cast<int64_t>(order.size());
  // Records mostly arrive in key order (the record ID always does): one
  // comparison with the last entry settles those.
  if (high == 0 || key >= keys.KeyOf(order[high - 1])) return high;
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    if (key < keys.KeyOf(order[middle])) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

int64_t LowerBound(const TIndexOrder& order, std::string_view key, TIndexKeyCache& keys) {
  int64_t low = 0, high = static_cast<int64_t>(order.size());
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    if (keys.KeyOf(order[middle]) < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

int64_t FindInOrder(const TIndexOrder& order, int64_t recNo, std::string_view key, TIndexKeyCache& keys) {
  const int64_t size = static_cast<int64_t>(order.size());
  if (size == 0) return -1;
  const int64_t found = std::min(LowerBound(order, key, keys), size - 1);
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
