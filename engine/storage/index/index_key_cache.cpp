// The sort keys of an index's records, made on first use.
#include "engine/storage/index/index_key_cache.h"

#include <utility>

std::string_view TIndexKeyCache::KeyOf(int64_t recNo) {
  const size_t at = static_cast<size_t>(recNo);
  if (at >= FKnown.size() || !FKnown[at]) Store(recNo, KeyOfImage(FSource(recNo)));
  return FKeys[at];
}

std::string TIndexKeyCache::KeyOfImage(const uint8_t* image) const {
  std::string key;
  FKey.AppendSortKey(image, key);
  return key;
}

void TIndexKeyCache::Store(int64_t recNo, std::string key) {
  const size_t at = static_cast<size_t>(recNo);
  if (at >= FKnown.size()) {
    FKeys.resize(at + 1);
    FKnown.resize(at + 1, false);
  }
  FKeys[at] = std::move(key);
  FKnown[at] = true;
}

// A key is kept only where one was made before: a record that is never
// searched for costs nothing.
void TIndexKeyCache::RecordAdded(int64_t recNo) {
  if (static_cast<size_t>(recNo) < FKnown.size()) FKnown[static_cast<size_t>(recNo)] = false;
}

void TIndexKeyCache::RecordUpdated(int64_t recNo, const uint8_t* image) {
  if (static_cast<size_t>(recNo) < FKnown.size() && FKnown[static_cast<size_t>(recNo)])
    Store(recNo, KeyOfImage(image));
}

void TIndexKeyCache::RecordDeleted(int64_t recNo, int64_t last) {
  const size_t gap = static_cast<size_t>(recNo), end = static_cast<size_t>(last);
  if (gap < end && gap < FKnown.size()) {
    const bool known = end < FKnown.size() && FKnown[end];
    FKnown[gap] = known;
    FKeys[gap] = known ? std::move(FKeys[end]) : std::string();
  }
  // Nothing is known from the last record on.
  if (end < FKnown.size()) {
    FKnown.resize(end);
    FKeys.resize(end);
  }
}

void TIndexKeyCache::Cleared() {
  FKeys.clear();
  FKnown.clear();
}
