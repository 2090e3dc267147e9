// The packed record copies. A packed image is a sequence of pieces, each a
// count of bytes that follow as they are and a count of zero bytes, both as
// variable-length numbers (7 bits a byte, low bits first), until the record
// length is covered.
#include "engine/storage/record/packed_records.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

void PutCount(std::vector<uint8_t>& out, size_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

size_t GetCount(const uint8_t*& in) {
  size_t value = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = *in++;
    value |= static_cast<size_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return value;
  }
}

uint64_t Word(const uint8_t* at) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

// Where the next run of zero bytes worth leaving out begins, at or after
// from: a run that covers a whole 8-byte word (counted from from), or that
// reaches the end; size when there is none. Looking a word at a time keeps
// packing cheap; a shorter run stays among the bytes kept as they are.
size_t NextZeroRun(const uint8_t* image, size_t from, size_t size) {
  size_t i = from;
  for (; i + 8 <= size; i += 8) {
    if (Word(image + i) != 0) continue;
    while (i > from && image[i - 1] == 0) --i;
    return i;
  }
  size_t end = size;
  while (end > i && image[end - 1] == 0) --end;
  return end;
}

// The end of the run of zero bytes starting at from.
size_t ZeroRunEnd(const uint8_t* image, size_t from, size_t size) {
  size_t end = from;
  while (end + 8 <= size && Word(image + end) == 0) end += 8;
  while (end < size && image[end] == 0) ++end;
  return end;
}

}  // namespace

TPackedRecords::TPackedRecords(int32_t recordLength, size_t budgetBytes)
    : FRecordLength(recordLength), FBudget(budgetBytes) {}

TPackedRecords::~TPackedRecords() { Clear(); }

void TPackedRecords::SwapSpare(TStore& store) {
  static std::mutex lock;
  static TStore spare;
  const std::lock_guard<std::mutex> guard(lock);
  std::swap(store, spare);
}

bool TPackedRecords::Add(int64_t recNo, const uint8_t* image) {
  const size_t size = static_cast<size_t>(FRecordLength);
  const size_t start = FStore.Bytes.size();
  // A packed image is at most twice as long: a piece per zero word, its
  // counts a few bytes.
  if (start + 2 * size + 16 + (FStore.Entries.size() + 1) * sizeof(TEntry) > FBudget || start > UINT32_MAX - 2 * size - 16)
    return false;
  // Room for the whole budget at once: growing would copy, and pages not
  // yet written take no memory.
  if (FStore.Bytes.capacity() == 0) SwapSpare(FStore);
  if (FStore.Bytes.capacity() < FBudget) FStore.Bytes.reserve(FBudget);
  for (size_t at = 0; at < size;) {
    const size_t zeros = NextZeroRun(image, at, size);
    const size_t end = ZeroRunEnd(image, zeros, size);
    PutCount(FStore.Bytes, zeros - at);
    FStore.Bytes.insert(FStore.Bytes.end(), image + at, image + zeros);
    PutCount(FStore.Bytes, end - zeros);
    at = end;
  }
  FStore.Entries.push_back({recNo, static_cast<uint32_t>(start), false});
  return true;
}

bool TPackedRecords::Take(int64_t recNo, uint8_t* image) {
  const auto it = std::lower_bound(FStore.Entries.begin(), FStore.Entries.end(), recNo,
                                   [](const TEntry& e, int64_t n) { return e.RecNo < n; });
  if (it == FStore.Entries.end() || it->RecNo != recNo) return false;
  const uint8_t* in = FStore.Bytes.data() + it->Offset;
  for (size_t at = 0; at < static_cast<size_t>(FRecordLength);) {
    const size_t kept = GetCount(in);
    std::memcpy(image + at, in, kept);
    in += kept;
    at += kept;
    const size_t zeros = GetCount(in);
    std::memset(image + at, 0, zeros);
    at += zeros;
  }
  if (!it->Taken) {
    it->Taken = true;
    if (++FTakenCount == FStore.Entries.size()) Clear();
  }
  return true;
}

void TPackedRecords::Clear() {
  FTakenCount = 0;
  if (FStore.Bytes.capacity() == 0) return;
  FStore.Entries.clear();
  FStore.Bytes.clear();
  SwapSpare(FStore);
  FStore = {};
}
