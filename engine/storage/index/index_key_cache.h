// TIndexKeyCache: the sort keys of one index's records, by physical record
// number, so that searching an order compares bytes in memory instead of
// reading a record from the table for each comparison. Building the order
// hands over the key of every record it made for sorting; otherwise a key is
// made from the record's image the first time it is asked for. The table's
// record operations keep every key held exact (added, changed, deleted
// records, the table emptied).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/index/index_key.h"

// The plain image of a record by its physical number, valid until the next
// call.
using TRecordSource = std::function<const uint8_t*(int64_t recNo)>;

class TIndexKeyCache {
public:
  TIndexKeyCache(const TIndexKeyComparer& key, const TRecordSource& source) : FKey(key), FSource(source) {}

  // The key of the record recNo, valid until the cache next changes.
  std::string_view KeyOf(int64_t recNo);
  // The key of a record image that need not be in the table.
  std::string KeyOfImage(const uint8_t* image) const;
  // The keys of records 0 .. ends.size() - 1 side by side, record recNo's
  // ending at ends[recNo]; they replace every key held.
  void Assign(std::string keys, const std::vector<size_t>& ends);

  // The record operations, with the image a changed record has afterwards.
  // Deleting moves the key of the last record (last) into recNo's place.
  void RecordAdded(int64_t recNo);
  void RecordUpdated(int64_t recNo, const uint8_t* image);
  void RecordDeleted(int64_t recNo, int64_t last);
  void Cleared();

private:
  // Where a record's key lies in FBytes; kUnknown as length when no key is
  // held.
  struct TSlot {
    size_t Offset = 0;
    uint32_t Length = kUnknown;
  };
  static constexpr uint32_t kUnknown = UINT32_MAX;

  bool Known(size_t at) const { return at < FSlots.size() && FSlots[at].Length != kUnknown; }
  void Store(int64_t recNo, std::string_view key);
  void Forget(size_t at);
  // Drops the bytes of replaced keys once they outweigh the keys held.
  void CompactWhenWasteful();

  const TIndexKeyComparer& FKey;
  const TRecordSource& FSource;
  // All keys in one block: a key that changes is appended anew, and the old
  // bytes stay until a compaction.
  std::string FBytes;
  std::vector<TSlot> FSlots;
  size_t FHeldBytes = 0;
};
