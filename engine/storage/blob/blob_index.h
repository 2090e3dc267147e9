// TaaBlobIndex: which blocks of a table's BLOB data file hold each value.
// One header per record and BLOB column, with the value's runs of blocks,
// its sizes and checksum text; the free list of released runs; and the
// compressed file image (".bif") all of it is saved as and loaded from.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "engine/storage/record/buffer_log.h"

// A value's place in the BLOB data file.
struct TaaBLOBHeader {
  std::vector<TaaBlockRun> Parts;  // runs of blocks; none for an empty value
  int32_t size = 0;                // stored bytes (compressed, enciphered)
  int32_t trueSize = 0;            // bytes of the value itself
  std::string crc32;               // checksum text of the value

  bool Empty() const { return Parts.empty(); }
};

struct BLOBIndexFileHeaderType {
  int32_t blockSize = 512;
  int32_t numDeletedParts = 0;
  int32_t fieldCount = 0;
  int32_t recordCount = 0;
  double version = 0;
};

// Raised when a ".bif" image cannot be read back.
class EBlobIndexCorrupt : public std::exception {
public:
  const char* what() const noexcept override { return "damaged BLOB index"; }
};

class TaaBlobIndex {
public:
  static constexpr int32_t kBlockSize = 512;

  TaaBlobIndex(int32_t fieldCount, double version, int32_t blockSize = kBlockSize);

  // The header of (record, BLOB column counted among BLOB columns only).
  // References stay valid until the record is deleted.
  TaaBLOBHeader& Header(int64_t recNo, int blobFieldNo);
  const TaaBLOBHeader& Header(int64_t recNo, int blobFieldNo) const;

  // Runs for count blocks: the free list's last runs first (the last one cut
  // when longer than needed), the rest at the end of the file.
  std::vector<TaaBlockRun> AllocateBlocks(int32_t count);
  // Puts a value's runs on the free list and empties its header.
  void ReleaseValue(TaaBLOBHeader& header);

  // Appends empty headers for a new record.
  void AddRecord();
  // Releases a record's values and moves the last record's headers into
  // its place.
  void DeleteRecord(int64_t recNo);
  // No records, no free list, no blocks.
  void Clear();

  // The image: a 4-byte length and the zlib stream (level 1) of the header,
  // the value headers, their runs and the free list. Decode raises
  // EBlobIndexCorrupt on anything that does not add up.
  // imageEnd, when given, receives where the zlib stream ends in data.
  std::vector<uint8_t> Encode() const;
  static TaaBlobIndex Decode(const uint8_t* data, size_t size, int32_t fieldCount, double version,
                             size_t* imageEnd = nullptr);

  // The journal: entries appended behind the image, each recording one value
  // written since the image was, so that a value posted to a large table
  // costs a short append instead of a new image. Readers of the image alone
  // stop at the end of the zlib stream and never see them.
  // Entries carry the key of the image they follow (the CRC-32 of its
  // file bytes), so that entries left behind a newer image are not taken.
  // The entry for the value just written at (record, BLOB column), with the
  // state of the free list after its blocks were taken.
  std::vector<uint8_t> JournalEntry(int64_t recNo, int blobFieldNo, uint32_t imageKey) const;
  // Replays entries in order, adding empty records up to the one an entry
  // names; stops at the first entry that is cut, damaged, of another image
  // or names a record from recordLimit on. The bytes of the entries replayed.
  size_t ApplyJournal(const uint8_t* data, size_t size, int64_t recordLimit, uint32_t imageKey);

  int64_t RecordCount() const { return FFileHeader.recordCount; }
  int32_t FieldCount() const { return FFileHeader.fieldCount; }
  int32_t BlockSize() const { return FFileHeader.blockSize; }
  const std::vector<TaaBlockRun>& DeletedParts() const { return FDeletedParts; }
  int32_t LastBlockNumber() const { return FLastBlockNumber; }
  void SetLastBlockNumber(int32_t block) { FLastBlockNumber = block; }

private:
  size_t SlotOf(int64_t recNo, int blobFieldNo) const {
    return static_cast<size_t>(recNo * FFileHeader.fieldCount + blobFieldNo);
  }
  // A value as the image holds it: its runs are FStoredRuns[FirstRun ..
  // FirstRun + RunCount).
  struct TStoredValue {
    int32_t Size;
    int32_t TrueSize;
    int32_t RunCount;
    uint32_t FirstRun;
    char Crc[15];
    uint8_t CrcLength;
  };
  // A slot with this bit names FStored[slot without it].
  static constexpr uint32_t kStoredSlot = 0x80000000u;

  // The header of a stored slot, made and named by the slot from now on.
  TaaBLOBHeader& Materialize(uint32_t& slot) const;
  TaaBLOBHeader StoredHeader(uint32_t slot) const;

  // Most values of a large table are empty: a slot per (record, column)
  // names its header only once one was asked for, which keeps opening a
  // large table from building a header per record. The values read from
  // the image stay in their compact stored form until first asked for
  // (a table's open seldom needs any); asking, even through a const
  // reference, makes their header, hence the mutable members.
  BLOBIndexFileHeaderType FFileHeader;
  mutable std::vector<uint32_t> FSlots;       // fieldCount per record, in record order: 0 empty,
                                              // kStoredSlot | stored value, else 1 + header
  mutable std::deque<TaaBLOBHeader> FValues;  // headers named by slots, or (empty) on FFreeValues
  mutable std::vector<uint32_t> FFreeValues;  // FValues entries no slot names
  std::vector<TStoredValue> FStored;
  std::vector<TaaBlockRun> FStoredRuns;
  std::vector<TaaBlockRun> FDeletedParts;
  int32_t FLastBlockNumber = 0;
};
