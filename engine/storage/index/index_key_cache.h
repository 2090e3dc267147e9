// TIndexKeyCache: the sort keys of one index's records, by physical record
// number, so that searching an order compares bytes in memory instead of
// reading a record from the table for each comparison. A key is made from
// the record's image the first time it is asked for; the table's record
// operations keep every key made exact (added, changed, deleted records,
// the table emptied).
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

  // The record operations, with the image a changed record has afterwards.
  // Deleting moves the key of the last record (last) into recNo's place.
  void RecordAdded(int64_t recNo);
  void RecordUpdated(int64_t recNo, const uint8_t* image);
  void RecordDeleted(int64_t recNo, int64_t last);
  void Cleared();

private:
  void Store(int64_t recNo, std::string key);

  const TIndexKeyComparer& FKey;
  const TRecordSource& FSource;
  std::vector<std::string> FKeys;
  std::vector<bool> FKnown;
};
