// The BLOB index: headers, free list and the compressed ".bif" image.
#include "engine/storage/blob/blob_index.h"

#include "engine/storage/codec/checksums.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

// Keeps the map from (record, BLOB column) to block runs, hands out and takes back blocks, and
// converts the whole to and from a compressed image. Each slot in FSlots is empty, names a compact
// value as Decode read it, or names a full header; Header turns the compact form into a full one
// on demand. Encode writes fixed-size headers first, then the runs, then the free list, and Decode
// checks the same layout. JournalEntry describes one written value and ApplyJournal replays such
// entries on a decoded index. The block number where the file grows is not in the image, so the
// caller sets it after decoding.
constexpr size_t kFileHeaderSize = 24;
// Run count, run offset, size and true size take 16 bytes; the checksum's length byte and its 15
// characters take the other 16.
constexpr size_t kHeaderSize = 32;
constexpr size_t kRunSize = 8;
constexpr size_t kCrcCapacity = 15;
constexpr size_t kDecodeChunkHeaders = 2048;  // headers inflated at a time
// zlib cannot shrink data by more than about 1032 to 1: a larger stated
// length is a damaged file, not a reason to allocate.
constexpr uint64_t kMaxInflation = 1032;

// Copied bytewise because the offsets need not be aligned, and in the host's byte order. The
// caller must have sized the buffer to at least at + 4 bytes.
void PutInt(std::vector<uint8_t>& out, size_t at, int32_t value) { std::memcpy(&out[at], &value, 4); }

int32_t GetInt(const uint8_t* in, size_t at) {
  int32_t value;
  std::memcpy(&value, in + at, 4);
  return value;
}

int32_t GetInt(const std::vector<uint8_t>& in, size_t at) { return GetInt(in.data(), at); }

// Inflates a zlib stream piece by piece.
class TInflater {
public:
  TInflater(const uint8_t* data, size_t size) {
    // zlib counts input in a uInt, so a larger size is refused before anything is set up. When
    // this throws, the destructor does not run.
    if (size > std::numeric_limits<uInt>::max() || inflateInit(&FStream) != Z_OK) throw EBlobIndexCorrupt();
    FStream.next_in = const_cast<Bytef*>(data);
    FStream.avail_in = static_cast<uInt>(size);
  }
  ~TInflater() { inflateEnd(&FStream); }
  // zlib's internal state is tied to this z_stream, and a copy would release it a second time.
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // The next count bytes of the output; a stream that is damaged or ends
  // first is a damaged index.
  void Read(uint8_t* out, size_t count) {
    FStream.next_out = out;
    FStream.avail_out = static_cast<uInt>(count);
    while (FStream.avail_out > 0) {
      // The stream ended while output is still owed, so the image is shorter than its stated
      // length.
      if (FEnded) throw EBlobIndexCorrupt();
      // When the input runs out, inflate makes no progress and returns Z_BUF_ERROR, which ends the
      // loop with an exception instead of spinning.
      const int result = inflate(&FStream, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        FEnded = true;
      } else if (result != Z_OK) {
        throw EBlobIndexCorrupt();
      }
    }
  }
  // The input bytes the stream took; the stream must end where the output
  // read so far does.
  size_t Finish() {
    uint8_t extra;
    // The last output byte can be delivered before zlib has read the end mark and its check value.
    // Offering one more byte makes it do so: the stream must then end with that byte unused.
    if (!FEnded) {
      FStream.next_out = &extra;
      FStream.avail_out = 1;
      if (inflate(&FStream, Z_NO_FLUSH) != Z_STREAM_END || FStream.avail_out == 0) throw EBlobIndexCorrupt();
    }
    return FStream.total_in;
  }

private:
  z_stream FStream{};
  bool FEnded = false;
};

}  // namespace

TaaBlobIndex::TaaBlobIndex(int32_t fieldCount, double version, int32_t blockSize) {
  FFileHeader.blockSize = blockSize;
  FFileHeader.fieldCount = fieldCount;
  FFileHeader.version = version;
}

TaaBLOBHeader TaaBlobIndex::StoredHeader(uint32_t slot) const {
  // The slot without its top bit is the position in FStored. The runs and the checksum are copied,
  // so the stored form stays as it was.
  const TStoredValue& stored = FStored[slot & ~kStoredSlot];
  TaaBLOBHeader header;
  header.Parts.assign(FStoredRuns.begin() + stored.FirstRun, FStoredRuns.begin() + stored.FirstRun + stored.RunCount);
  header.size = stored.Size;
  header.trueSize = stored.TrueSize;
  header.crc32.assign(stored.Crc, stored.CrcLength);
  return header;
}

TaaBLOBHeader& TaaBlobIndex::Materialize(uint32_t& slot) const {
  // The header is built before slot is overwritten, since slot is what names the stored value.
  TaaBLOBHeader header = StoredHeader(slot);
  if (FFreeValues.empty()) {
    FValues.push_back(std::move(header));
    slot = static_cast<uint32_t>(FValues.size());
  } else {
    // FFreeValues holds positions from 0 while slots count from 1, because 0 means empty: a free
    // position 4 becomes slot 5 and refers to FValues[4].
    slot = FFreeValues.back() + 1;
    FFreeValues.pop_back();
    FValues[slot - 1] = std::move(header);
  }
  return FValues[slot - 1];
}

TaaBLOBHeader& TaaBlobIndex::Header(int64_t recNo, int blobFieldNo) {
  uint32_t& slot = FSlots.at(SlotOf(recNo, blobFieldNo));
  if (slot & kStoredSlot) return Materialize(slot);
  // The caller may write to the header, so an empty slot gets one of its own. A reused entry is
  // already blank, because DeleteRecord resets it before listing it as free.
  if (slot == 0) {
    if (FFreeValues.empty()) {
      FValues.emplace_back();
      slot = static_cast<uint32_t>(FValues.size());
    } else {
      slot = FFreeValues.back() + 1;
      FFreeValues.pop_back();
    }
  }
  return FValues[slot - 1];
}

const TaaBLOBHeader& TaaBlobIndex::Header(int64_t recNo, int blobFieldNo) const {
  static const TaaBLOBHeader kEmpty;
  uint32_t& slot = FSlots.at(SlotOf(recNo, blobFieldNo));
  if (slot & kStoredSlot) return Materialize(slot);
  // Reading an empty value creates no header. The shared blank one does not follow later writes,
  // so ask again after a value was stored.
  return slot == 0 ? kEmpty : FValues[slot - 1];
}

std::vector<TaaBlockRun> TaaBlobIndex::AllocateBlocks(int32_t count) {
  std::vector<TaaBlockRun> runs;
  while (count > 0 && !FDeletedParts.empty()) {
    TaaBlockRun& last = FDeletedParts.back();
    // With free runs {10, 4} and {50, 3}, a request for 5 blocks takes {50, 3} whole, then {10,
    // 2}, and leaves {12, 2}. A run of exactly the needed length is removed, so no run of zero
    // blocks stays behind.
    if (last.BlockCount > count) {
      runs.push_back({last.FirstBlock, count});
      last.FirstBlock += count;
      last.BlockCount -= count;
      count = 0;
      break;
    }
    runs.push_back(last);
    count -= last.BlockCount;
    FDeletedParts.pop_back();
  }
  if (count > 0) {
    // FLastBlockNumber is the first block past the end: at 100, a request for 3 blocks gives {100,
    // 3} and moves it to 103.
    runs.push_back({FLastBlockNumber, count});
    FLastBlockNumber += count;
  }
  FFileHeader.numDeletedParts = static_cast<int32_t>(FDeletedParts.size());
  return runs;
}

void TaaBlobIndex::ReleaseValue(TaaBLOBHeader& header) {
  // The runs go to the end of the list, where AllocateBlocks takes from first.
  FDeletedParts.insert(FDeletedParts.end(), header.Parts.begin(), header.Parts.end());
  FFileHeader.numDeletedParts = static_cast<int32_t>(FDeletedParts.size());
  header = TaaBLOBHeader();
}

void TaaBlobIndex::AddRecord() {
  // New slots are zero, which means empty, so no header is built for them.
  FSlots.resize(FSlots.size() + FFileHeader.fieldCount);
  ++FFileHeader.recordCount;
}

void TaaBlobIndex::DeleteRecord(int64_t recNo) {
  const int64_t last = FFileHeader.recordCount - 1;
  for (int f = 0; f < FFileHeader.fieldCount; ++f) {
    uint32_t& slot = FSlots.at(SlotOf(recNo, f));
    // ReleaseValue works on a full header, so a stored value must become one before its runs can
    // be given back.
    if (slot & kStoredSlot) Materialize(slot);
    if (slot != 0) {
      ReleaseValue(FValues[slot - 1]);
      FFreeValues.push_back(slot - 1);
      slot = 0;
    }
    // Only the slot numbers move; the headers stay where they are. Deleting record 1 of 5 gives
    // record 4's values the number 1, and the emptied slots land at the end, where the resize cuts
    // them off.
    if (recNo < last) std::swap(slot, FSlots.at(SlotOf(last, f)));
  }
  FSlots.resize(FSlots.size() - FFileHeader.fieldCount);
  --FFileHeader.recordCount;
}

void TaaBlobIndex::Clear() {
  FSlots.clear();
  FValues.clear();
  FFreeValues.clear();
  FStored.clear();
  FStoredRuns.clear();
  FDeletedParts.clear();
  FFileHeader.recordCount = 0;
  FFileHeader.numDeletedParts = 0;
  // The next allocation starts at block 0 again. Block size, column count and version are kept.
  FLastBlockNumber = 0;
}

std::vector<uint8_t> TaaBlobIndex::Encode() const {
  // Runs are counted first so that the image gets its exact size at once: 2 records with 1 column
  // and 3 runs in total make 24 + 2 * 32 + 3 * 8 = 112 bytes.
  size_t runCount = FDeletedParts.size();
  for (const uint32_t slot : FSlots) {
    if (slot & kStoredSlot) {
      runCount += static_cast<size_t>(FStored[slot & ~kStoredSlot].RunCount);
    } else if (slot != 0) {
      runCount += FValues[slot - 1].Parts.size();
    }
  }
  std::vector<uint8_t> image(kFileHeaderSize + FSlots.size() * kHeaderSize + runCount * kRunSize, 0);
  PutInt(image, 0, FFileHeader.blockSize);
  PutInt(image, 4, static_cast<int32_t>(FDeletedParts.size()));
  PutInt(image, 8, FFileHeader.fieldCount);
  PutInt(image, 12, FFileHeader.recordCount);
  std::memcpy(&image[16], &FFileHeader.version, 8);
  size_t runAt = kFileHeaderSize + FSlots.size() * kHeaderSize;
  auto putRuns = [&](const std::vector<TaaBlockRun>& runs) {
    for (const TaaBlockRun& run : runs) {
      PutInt(image, runAt, run.FirstBlock);
      PutInt(image, runAt + 4, run.BlockCount);
      runAt += kRunSize;
    }
  };
  static const TaaBLOBHeader kEmpty;
  for (size_t i = 0; i < FSlots.size(); ++i) {
    // A stored value is expanded into a local copy and its slot is left alone, so saving does not
    // fill FValues with headers nobody asked for.
    const TaaBLOBHeader stored = (FSlots[i] & kStoredSlot) ? StoredHeader(FSlots[i]) : TaaBLOBHeader();
    const TaaBLOBHeader& h = (FSlots[i] & kStoredSlot) ? stored : FSlots[i] == 0 ? kEmpty : FValues[FSlots[i] - 1];
    const size_t at = kFileHeaderSize + i * kHeaderSize;
    PutInt(image, at, static_cast<int32_t>(h.Parts.size()));
    // Must come before putRuns below, which moves runAt past this value's runs.
    PutInt(image, at + 4, static_cast<int32_t>(runAt));
    PutInt(image, at + 8, h.size);
    PutInt(image, at + 12, h.trueSize);
    const size_t length = std::min(h.crc32.size(), kCrcCapacity);
    image[at + 16] = static_cast<uint8_t>(length);
    std::memcpy(&image[at + 17], h.crc32.data(), length);
    putRuns(h.Parts);
  }
  // No offset is stored for the free list: Decode expects it right behind the values' runs.
  putRuns(FDeletedParts);

  // Goes in as the room available and comes back as the bytes used, to which the buffer is then
  // cut.
  uLongf compressedSize = compressBound(image.size());
  std::vector<uint8_t> out(4 + compressedSize);
  if (compress2(&out[4], &compressedSize, image.data(), image.size(), 1) != Z_OK)
    throw std::runtime_error("TaaBlobIndex - cannot compress the BLOB index");
  out.resize(4 + compressedSize);
  // The length of the image before compression, which Decode uses to bound its memory.
  PutInt(out, 0, static_cast<int32_t>(image.size()));
  return out;
}

TaaBlobIndex TaaBlobIndex::Decode(const uint8_t* data, size_t size, int32_t fieldCount, double version,
                                  size_t* imageEnd) {
  if (size < 4) throw EBlobIndexCorrupt();
  uint32_t imageSize;
  std::memcpy(&imageSize, data, 4);
  // The first test of size keeps size - 4 from wrapping. With 100 bytes of stream, a stated length
  // above 103200 is refused before anything is allocated.
  if (imageSize < kFileHeaderSize || imageSize > (size - 4) * kMaxInflation) throw EBlobIndexCorrupt();
  TInflater inflater(data + 4, size - 4);

  uint8_t fileHeader[kFileHeaderSize];
  inflater.Read(fileHeader, kFileHeaderSize);
  TaaBlobIndex index(fieldCount, version);
  const int32_t blockSize = GetInt(fileHeader, 0);
  const int32_t deleted = GetInt(fileHeader, 4);
  const int32_t records = GetInt(fileHeader, 12);
  // The column count must match the table's, because slots are found by multiplying with it. The
  // version in the image is not compared; the index takes the caller's.
  if (blockSize <= 0 || deleted < 0 || records < 0 || GetInt(fileHeader, 8) != fieldCount) throw EBlobIndexCorrupt();
  const uint64_t headerCount = static_cast<uint64_t>(records) * static_cast<uint64_t>(fieldCount);
  // Bounds the slot array before it is allocated, and also keeps runsStart within the image, so
  // the subtraction for runsSize cannot wrap.
  if (headerCount > (imageSize - kFileHeaderSize) / kHeaderSize) throw EBlobIndexCorrupt();
  index.FFileHeader.blockSize = blockSize;
  index.FFileHeader.recordCount = records;

  // The headers are inflated a chunk at a time, so that a large table's
  // image never sits in memory whole; the runs they name follow them. Until
  // those are read, a stored value's FirstRun holds where its runs are.
  index.FSlots.resize(headerCount);
  const auto chunk = std::make_unique_for_overwrite<uint8_t[]>(kDecodeChunkHeaders * kHeaderSize);
  for (size_t first = 0; first < headerCount; first += kDecodeChunkHeaders) {
    const size_t count = std::min<size_t>(kDecodeChunkHeaders, headerCount - first);
    inflater.Read(chunk.get(), count * kHeaderSize);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* at = chunk.get() + i * kHeaderSize;
      // An empty value needs no header of its own (its run offset says
      // nothing).
      if (GetInt(at, 0) == 0 && GetInt(at, 8) == 0 && GetInt(at, 12) == 0 && at[16] == 0) continue;
      const size_t crcLength = at[16];
      if (crcLength > kCrcCapacity) throw EBlobIndexCorrupt();
      TStoredValue& stored = index.FStored.emplace_back();
      stored.Size = GetInt(at, 8);
      stored.TrueSize = GetInt(at, 12);
      stored.RunCount = GetInt(at, 0);
      stored.FirstRun = static_cast<uint32_t>(GetInt(at, 4));
      std::memcpy(stored.Crc, at + 17, kCrcCapacity);
      stored.CrcLength = static_cast<uint8_t>(crcLength);
      index.FSlots[first + i] = kStoredSlot | static_cast<uint32_t>(index.FStored.size() - 1);
    }
  }
  const size_t runsStart = kFileHeaderSize + headerCount * kHeaderSize;
  const size_t runsSize = imageSize - runsStart;
  const auto runs = std::make_unique_for_overwrite<uint8_t[]>(runsSize);
  inflater.Read(runs.get(), runsSize);
  const size_t consumed = inflater.Finish();
  // Counts the 4-byte length as well, so this is the offset in data where the journal begins.
  if (imageEnd) *imageEnd = 4 + consumed;

  // Runs are read from where each header says they are, checked against the
  // image's bounds; the free list follows the last header's runs.
  size_t runsEnd = runsStart;
  auto readRuns = [&](size_t at, int32_t count, std::vector<TaaBlockRun>& out) {
    // Leaves before the offset is looked at, since it means nothing without runs.
    if (count == 0) return int64_t{0};
    // The order matters: a negative count is refused before the cast, and an offset past the image
    // before the subtraction that would wrap.
    if (count < 0 || at < runsStart || at > imageSize || static_cast<size_t>(count) > (imageSize - at) / kRunSize)
      throw EBlobIndexCorrupt();
    int64_t blocks = 0;
    out.reserve(out.size() + static_cast<size_t>(count));
    for (int32_t r = 0; r < count; ++r) {
      const size_t from = at - runsStart + r * kRunSize;
      const TaaBlockRun run{GetInt(runs.get(), from), GetInt(runs.get(), from + 4)};
      if (run.FirstBlock < 0 || run.BlockCount <= 0 ||
          run.BlockCount > std::numeric_limits<int32_t>::max() - run.FirstBlock)
        throw EBlobIndexCorrupt();
      out.push_back(run);
      blocks += run.BlockCount;
    }
    // Headers may name their runs in any order, so the furthest end is kept, not the latest.
    runsEnd = std::max(runsEnd, at + count * kRunSize);
    return blocks;
  };
  // Each run belongs to one value: values naming more runs than the image
  // holds share runs, which only a damaged image does (and copying them
  // for each would let it size memory at will).
  const size_t runLimit = runsSize / kRunSize;
  index.FStoredRuns.reserve(runLimit);
  for (TStoredValue& stored : index.FStored) {
    if (stored.RunCount < 0 || static_cast<size_t>(stored.RunCount) > runLimit - index.FStoredRuns.size())
      throw EBlobIndexCorrupt();
    const size_t runsAt = stored.FirstRun;
    // From here on FirstRun is a position in FStoredRuns. The image offset it held was saved in
    // runsAt just before.
    stored.FirstRun = static_cast<uint32_t>(index.FStoredRuns.size());
    const int64_t blocks = readRuns(runsAt, stored.RunCount, index.FStoredRuns);
    // The runs must have room for the stored bytes: with blocks of 512, a size of 1000 needs at
    // least 2 blocks.
    if (stored.Size < 0 || stored.TrueSize < 0 || stored.Size > blocks * blockSize) throw EBlobIndexCorrupt();
  }
  readRuns(runsEnd, deleted, index.FDeletedParts);
  index.FFileHeader.numDeletedParts = deleted;
  return index;
}

// An entry: its payload length, the payload, and the payload's CRC-32
// (exclusive-or the image key). The
// payload: record, BLOB column, size, true size, checksum text (16 bytes),
// run count and runs, then the free list's length after the allocation and,
// when not empty, its last run (an allocation only takes from the end).
std::vector<uint8_t> TaaBlobIndex::JournalEntry(int64_t recNo, int blobFieldNo, uint32_t imageKey) const {
  const TaaBLOBHeader& h = Header(recNo, blobFieldNo);
  // With one run and a free list that is not empty this is 4 + 36 + 8 + 4 + 8 + 4 = 64 bytes, 56
  // of them payload.
  std::vector<uint8_t> entry(4 + 36 + h.Parts.size() * kRunSize + 4 + (FDeletedParts.empty() ? 0 : kRunSize) + 4, 0);
  const auto payload = static_cast<int32_t>(entry.size() - 8);
  PutInt(entry, 0, payload);
  PutInt(entry, 4, static_cast<int32_t>(recNo));
  PutInt(entry, 8, blobFieldNo);
  PutInt(entry, 12, h.size);
  PutInt(entry, 16, h.trueSize);
  const size_t length = std::min(h.crc32.size(), kCrcCapacity);
  entry[20] = static_cast<uint8_t>(length);
  std::memcpy(&entry[21], h.crc32.data(), length);
  PutInt(entry, 36, static_cast<int32_t>(h.Parts.size()));
  size_t at = 40;
  for (const TaaBlockRun& run : h.Parts) {
    PutInt(entry, at, run.FirstBlock);
    PutInt(entry, at + 4, run.BlockCount);
    at += kRunSize;
  }
  PutInt(entry, at, static_cast<int32_t>(FDeletedParts.size()));
  at += 4;
  if (!FDeletedParts.empty()) {
    PutInt(entry, at, FDeletedParts.back().FirstBlock);
    PutInt(entry, at + 4, FDeletedParts.back().BlockCount);
    at += kRunSize;
  }
  PutInt(entry, at, static_cast<int32_t>(Crc32(&entry[4], payload) ^ imageKey));
  return entry;
}

size_t TaaBlobIndex::ApplyJournal(const uint8_t* data, size_t size, int64_t recordLimit, uint32_t imageKey) {
  const std::vector<uint8_t> bytes(data, data + size);
  size_t at = 0;
  while (size - at >= 8) {
    const int32_t payload = GetInt(bytes, at);
    // 40 is the smallest payload: 36 fixed bytes and the free list's length, without any run.
    if (payload < 40 || static_cast<size_t>(payload) > size - at - 8) break;
    if (static_cast<uint32_t>(GetInt(bytes, at + 4 + payload)) != (Crc32(&bytes[at + 4], payload) ^ imageKey)) break;
    const size_t p = at + 4;
    const int32_t recNo = GetInt(bytes, p);
    const int32_t field = GetInt(bytes, p + 4);
    const int32_t parts = GetInt(bytes, p + 32);
    if (recNo < 0 || recNo >= recordLimit || field < 0 || field >= FFileHeader.fieldCount || parts < 0 ||
        static_cast<size_t>(parts) > (payload - 40) / kRunSize)
      break;
    // The value is gathered here and the index changes only after every check has passed, so a
    // rejected entry leaves no trace.
    TaaBLOBHeader h;
    h.size = GetInt(bytes, p + 8);
    h.trueSize = GetInt(bytes, p + 12);
    const size_t crcLength = bytes[p + 16];
    if (crcLength > kCrcCapacity) break;
    h.crc32.assign(reinterpret_cast<const char*>(&bytes[p + 17]), crcLength);
    size_t q = p + 36;
    int64_t blocks = 0;
    bool valid = true;
    for (int32_t r = 0; r < parts; ++r, q += kRunSize) {
      const TaaBlockRun run{GetInt(bytes, q), GetInt(bytes, q + 4)};
      valid = valid && run.FirstBlock >= 0 && run.BlockCount > 0 &&
              run.BlockCount <= std::numeric_limits<int32_t>::max() - run.FirstBlock;
      h.Parts.push_back(run);
      blocks += run.BlockCount;
    }
    const int32_t freeCount = GetInt(bytes, q);
    // Compared with the payload length before the free list's last run is read, which keeps that
    // read inside the entry.
    const size_t expected = 36 + parts * kRunSize + 4 + (freeCount > 0 ? kRunSize : 0);
    if (!valid || h.size < 0 || h.trueSize < 0 || h.size > blocks * FFileHeader.blockSize || freeCount < 0 ||
        static_cast<size_t>(freeCount) > FDeletedParts.size() || expected != static_cast<size_t>(payload) ||
        (freeCount > 0 && (GetInt(bytes, q + 4) < 0 || GetInt(bytes, q + 8) <= 0)))
      break;
    while (RecordCount() <= recNo) AddRecord();
    Header(recNo, field) = std::move(h);
    // The list can only shrink here, as an allocation shrinks it. If it held 3 runs and the entry
    // says 2, the third was used up and the second gets the bounds it had after being cut.
    FDeletedParts.resize(static_cast<size_t>(freeCount));
    if (freeCount > 0) FDeletedParts.back() = {GetInt(bytes, q + 4), GetInt(bytes, q + 8)};
    FFileHeader.numDeletedParts = freeCount;
    // Advances only past a replayed entry, so the result is where the next entry may be written.
    at += 8 + payload;
  }
  return at;
}
