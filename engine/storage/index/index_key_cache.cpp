// The sort keys of an index's records, handed over by the order's build or
// made on first use.
#include "engine/storage/index/index_key_cache.h"

#include <utility>

// Holds each known key as a slot (offset and length) into one shared byte block, FBytes. KeyOf
// fills missing slots from the record source, Assign replaces everything after a build, and the
// record operations replace, move or drop single slots. FHeldBytes counts only the bytes slots
// still refer to, and its distance from the block's size tells when compacting pays.
std::string_view TIndexKeyCache::KeyOf(int64_t recNo) {
  const size_t at = static_cast<size_t>(recNo);
  if (!Known(at)) Store(recNo, KeyOfImage(FSource(recNo)));
  return std::string_view(FBytes).substr(FSlots[at].Offset, FSlots[at].Length);
}

std::string TIndexKeyCache::KeyOfImage(const uint8_t* image) const {
  std::string key;
  FKey.AppendSortKey(image, key);
  return key;
}

void TIndexKeyCache::Assign(std::string keys, const std::vector<size_t>& ends) {
  FBytes = std::move(keys);
  FBytes.shrink_to_fit();
  FSlots.resize(ends.size());
  size_t start = 0;
  for (size_t at = 0; at < ends.size(); ++at) {
    FSlots[at] = {start, static_cast<uint32_t>(ends[at] - start)};
    start = ends[at];
  }
  FHeldBytes = FBytes.size();
}

void TIndexKeyCache::Store(int64_t recNo, std::string_view key) {
  const size_t at = static_cast<size_t>(recNo);
  if (at >= FSlots.size()) FSlots.resize(at + 1);
  // The old key is released first so that its bytes count as waste, and compaction runs before the
  // new offset is taken, since it moves the block's end.
  Forget(at);
  CompactWhenWasteful();
  FSlots[at] = {FBytes.size(), static_cast<uint32_t>(key.size())};
  FBytes.append(key);
  FHeldBytes += key.size();
}

void TIndexKeyCache::Forget(size_t at) {
  if (!Known(at)) return;
  FHeldBytes -= FSlots[at].Length;
  FSlots[at] = {};
}

void TIndexKeyCache::CompactWhenWasteful() {
  const size_t waste = FBytes.size() - FHeldBytes;
  // With 10000 bytes held, 9000 wasted bytes stay and 10000 trigger the copy.
  if (waste < 4096 || waste < FHeldBytes) return;
  std::string bytes;
  bytes.reserve(FHeldBytes);
  for (TSlot& slot : FSlots) {
    if (slot.Length == kUnknown) continue;
    const size_t offset = bytes.size();
    bytes.append(FBytes, slot.Offset, slot.Length);
    slot.Offset = offset;
  }
  FBytes = std::move(bytes);
}

// A key is kept only where one was held before: a record that is never
// searched for costs nothing.
void TIndexKeyCache::RecordAdded(int64_t recNo) { Forget(static_cast<size_t>(recNo)); }

void TIndexKeyCache::RecordUpdated(int64_t recNo, const uint8_t* image) {
  if (Known(static_cast<size_t>(recNo))) Store(recNo, KeyOfImage(image));
}

void TIndexKeyCache::RecordDeleted(int64_t recNo, int64_t last) {
  const size_t gap = static_cast<size_t>(recNo), end = static_cast<size_t>(last);
  if (gap < end && gap < FSlots.size()) {
    Forget(gap);
    // Only the slots trade places; the key bytes stay where they are. Deleting record 2 of 0 to 5
    // gives slot 2 the key of record 5, and slot 5 is then dropped.
    if (end < FSlots.size()) std::swap(FSlots[gap], FSlots[end]);
  }
  // Nothing is known from the last record on.
  while (FSlots.size() > end) {
    Forget(FSlots.size() - 1);
    FSlots.pop_back();
  }
}

void TIndexKeyCache::Cleared() {
  FBytes.clear();
  FSlots.clear();
  FHeldBytes = 0;
}
