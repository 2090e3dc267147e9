// Index orders: the physical record numbers of a table sorted by an index
// key. Building one, the position where a record belongs, and where a record
// stands. Searches compare sort keys, which a key cache holds for each
// record.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/storage/index/index_key.h"
#include "engine/storage/index/index_key_cache.h"

using TIndexOrder = std::vector<int32_t>;
// A pass over every record in record order, handing each record's plain
// image to the visitor, valid only during that call.
using TRecordVisitor = std::function<void(int64_t recNo, const uint8_t* image)>;
using TRecordScan = std::function<void(const TRecordVisitor& visit)>;

// Fills the order with 0 .. recordCount - 1 and sorts it by the key (equal
// keys in no particular order); the sort keys made on the way go to keys.
void BuildOrder(TIndexOrder& order, int64_t recordCount, const TIndexKeyComparer& key, const TRecordScan& scan,
                TIndexKeyCache& keys);
// Where a record with this sort key belongs: after every entry whose key
// is not greater.
int64_t InsertPosition(const TIndexOrder& order, std::string_view key, TIndexKeyCache& keys);
// The first position whose key is not below the sort key (the order's size
// when there is none).
int64_t LowerBound(const TIndexOrder& order, std::string_view key, TIndexKeyCache& keys);
// The position of the record recNo, whose sort key is given: a binary
// search, then alternately one further left and right among the neighbours;
// -1 when it is not in the order.
int64_t FindInOrder(const TIndexOrder& order, int64_t recNo, std::string_view key, TIndexKeyCache& keys);
// Whether the order lists each of 0 .. recordCount - 1 exactly once.
bool IsPermutation(const TIndexOrder& order, int64_t recordCount);
