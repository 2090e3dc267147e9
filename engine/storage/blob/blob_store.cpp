// BLOB values: checksum, compression, encipherment, blocks; and the BLOB
// index kept in step with the table's records.
#include "engine/storage/blob/blob_store.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/storage/files/abstract_file.h"
#include "engine/storage/record/buffer_log.h"
#include "engine/storage/record/write_batch.h"
#include "engine/storage/codec/checksums.h"
#include "engine/storage/codec/compression_level.h"
#include "engine/storage/codec/page_cipher.h"
#include "engine/storage/codec/ppmd_compressor.h"
#include "platform/sys/exception.h"

namespace {

// Stores BLOB values in blocks of the data file and reads them back, while keeping the index in
// step with the records. Writing takes the checksum of the plain value, compresses, enciphers,
// pads to whole blocks and hands them to the log; reading undoes these steps in reverse and
// compares the checksum last. Each write also queues a journal entry in FJournal.
// SaveBLOBHeadersToDisk appends the queue behind the saved image, or writes a new image when
// FModified is set, records were lost or the journal has grown too long. LoadBLOBHeadersFromDisk
// must run before saved values can be read.
const std::string kWriteError = "Error in TEasyDataManager.aaWriteBLOBValue - ";
const std::string kReadError = "Error in TEasyDataManager.aaReadBLOBValue - ";
constexpr double kFirstZlibVersion = 2.199;
// Must not exceed the 15 characters an index header holds, or the text read back would be cut and
// no longer match.
constexpr size_t kChecksumLength = 12;
// zlib cannot shrink data by more than about 1032 to 1.
constexpr uint64_t kMaxZlibInflation = 1032;
// The journal may grow to the image's size, and at least to this.
constexpr int64_t kMinJournalSize = 64 * 1024;

// A Windows bitmap behind the 8-byte header a graphic field puts before it.
bool HasGraphicHeader(std::string_view value) {
  // Contains zero bytes, so it is compared by its length of 4 and not as a C string.
  static const char kPrefix[] = {1, 0, 0, 1};
  return value.size() >= 10 && value.compare(0, 4, std::string_view(kPrefix, 4)) == 0 && value[8] == 'B' &&
         value[9] == 'M';
}

std::string Compress(const std::string& value, TCompressionLevel level) {
  // The two PPMd levels leave here; any other level passed in is compressed with zlib at level 1.
  if (level == clDefault || level == clMax) return PpmdCompress(value, level);
  uLongf size = compressBound(value.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(value.data()),
                value.size(), 1) != Z_OK)
    throw Exception(kWriteError + "aaCompress compressing error! mode = " + std::to_string(level) +
                    ", tSize = " + std::to_string(value.size()) + ", hSize = " + std::to_string(size));
  out.resize(size);
  return out;
}

std::string Decompress(const std::string& stored, TCompressionLevel level, int32_t trueSize) {
  uLongf size = 0;
  // Captures size by reference, so the message shows the length zlib reported and not the initial
  // 0.
  auto error = [&] {
    return Exception(kReadError + "aaDecompress decompressing error! mode = " + std::to_string(level) +
                     ", k = " + std::to_string(size) + ", tSize = " + std::to_string(trueSize) +
                     ", hSize = " + std::to_string(stored.size()));
  };
  // A damaged index must not make us allocate more than the stored bytes
  // can give: a PPMd chunk takes at least 8 bytes.
  if (level == clDefault || level == clMax) {
    if (static_cast<uint64_t>(trueSize) > (stored.size() / 8 + 1) * PpmdBlockSize(level)) throw error();
    return PpmdDecompress(stored, level, static_cast<size_t>(trueSize));
  }
  // 10 stored bytes allow a true size of up to 10 * 1032 + 64 = 10384. A negative size turns into
  // a huge number in the cast and is refused too.
  if (static_cast<uint64_t>(trueSize) > stored.size() * kMaxZlibInflation + 64) throw error();
  // Holds the room on entry and the produced length on return, so a value that comes out shorter
  // than the index says is an error as well.
  size = static_cast<uLongf>(trueSize);
  std::string out(static_cast<size_t>(trueSize), '\0');
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(stored.data()),
                 stored.size()) != Z_OK ||
      size != static_cast<uLongf>(trueSize))
    throw error();
  return out;
}

std::string ValueChecksum(const std::string& value) {
  return ChecksumText(value.data(), value.size()).substr(0, kChecksumLength);
}

}  // namespace

TaaBlobStore::TaaBlobStore(TAbstractFile& indexFile, TAbstractFile& dataFile, TaaBufferLogArray& log,
                           const TableHeaderType& tableHeader, const std::vector<TFieldHeader>& fields,
                           const std::unique_ptr<TRijndaelCipher>& cipher)
    : FIndexFile(indexFile),
      FDataFile(dataFile),
      FLog(log),
      FTableHeader(tableHeader),
      FFields(fields),
      FCipher(cipher),
      FIndex(static_cast<int32_t>(std::count_if(fields.begin(), fields.end(),
                                                [](const TFieldHeader& f) { return IsBlobType(f.Type); })),
             tableHeader.version) {}

void TaaBlobStore::WriteEmptyIndex(TAbstractFile& indexFile, int32_t fieldCount, double version,
                                   int32_t blockSize) {
  const std::vector<uint8_t> image = TaaBlobIndex(fieldCount, version, blockSize).Encode();
  indexFile.SetPosition(0);
  indexFile.WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
  // Cuts off what a longer earlier file would leave behind the new image.
  indexFile.SetSize(static_cast<int64_t>(image.size()));
}

void TaaBlobStore::LoadBLOBHeadersFromDisk(bool startEmpty) {
  const int32_t fieldCount = FIndex.FieldCount();
  try {
    std::vector<uint8_t> bytes(static_cast<size_t>(FIndexFile.GetSize()));
    FIndexFile.SetPosition(0);
    FIndexFile.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    size_t imageEnd = 0;
    FIndex = TaaBlobIndex::Decode(bytes.data(), bytes.size(), fieldCount, FTableHeader.version, &imageEnd);
    // Taken before the journal is replayed, because replaying may add records the image does not
    // hold.
    FSavedRecordCount = FIndex.RecordCount();
    FImageSize = static_cast<int64_t>(imageEnd);
    FImageKey = Crc32(bytes.data(), imageEnd);
    // Entries for records the table does not have are left out. FJournalEnd stops behind the last
    // entry replayed, so the next append overwrites whatever was rejected.
    FJournalEnd = FImageSize + static_cast<int64_t>(FIndex.ApplyJournal(bytes.data() + imageEnd, bytes.size() - imageEnd,
                                                                          FTableHeader.recordCount, FImageKey));
  } catch (const std::exception&) {
    if (!startEmpty) throw EBlobIndexCorrupt();
    FIndex = TaaBlobIndex(fieldCount, FTableHeader.version);
    // Forces a full image at the next save, since there is no readable one to append to.
    FModified = true;
    FSavedRecordCount = 0;
  }
  // Needs the final index, because its block size may come from the image. New blocks then start
  // behind the present data.
  FIndex.SetLastBlockNumber(static_cast<int32_t>(FDataFile.GetSize() / FIndex.BlockSize()));
  FLog.SetBlobFile(&FDataFile, FIndex.BlockSize());
}

void TaaBlobStore::SaveBLOBHeadersToDisk(TFileWriteBatch& batch, bool complete) {
  // A journal entry can describe only a written value. Released runs, deleted records or a cleared
  // index need a new image.
  const bool inJournal = !FModified && FIndex.RecordCount() >= FSavedRecordCount;
  const int64_t journalSize = FJournalEnd - FImageSize + static_cast<int64_t>(FJournal.size());
  // With a 10 KB image the journal may reach 64 KB, and with a 1 MB image 1 MB, before it is
  // folded into a new image.
  if (inJournal && !complete && journalSize <= std::max<int64_t>(FImageSize, kMinJournalSize)) {
    // Records added without BLOB values leave no entry; MatchRecordCount can add their empty
    // headers again.
    if (FJournal.empty()) return;
    batch.Write(FIndexFile, FJournalEnd, FJournal.data(), static_cast<int64_t>(FJournal.size()));
    FJournalEnd += static_cast<int64_t>(FJournal.size());
    FJournal.clear();
    return;
  }
  // A complete save asks for an image without a journal, and the file already is one.
  if (inJournal && complete && journalSize == 0 && FIndex.RecordCount() == FSavedRecordCount) return;
  // Without records no value names a block, so the free list is dropped and the data file emptied.
  if (FIndex.RecordCount() == 0) {
    FIndex.Clear();
    batch.SetSize(FDataFile, 0);
  }
  const std::vector<uint8_t> image = FIndex.Encode();
  // The file is cut only once the new image is in place: until then the old
  // journal behind it belongs to another image and is not replayed.
  batch.RequireJournal();
  batch.Write(FIndexFile, 0, image.data(), static_cast<int64_t>(image.size()));
  batch.SetSize(FIndexFile, static_cast<int64_t>(image.size()));
  FModified = false;
  FSavedRecordCount = FIndex.RecordCount();
  // The queued entries are already part of the new image, and they carry the old image's key.
  FJournal.clear();
  FImageSize = FJournalEnd = static_cast<int64_t>(image.size());
  FImageKey = Crc32(image.data(), image.size());
}

// Puts back the fields that SaveBLOBHeadersToDisk changes for its own bookkeeping. FIndex is not
// part of the state and stays as it is.
void TaaBlobStore::RestoreSavedState(TSavedState state) {
  FModified = state.Modified;
  FSavedRecordCount = state.SavedRecordCount;
  FJournal = std::move(state.Journal);
  FImageSize = state.ImageSize;
  FJournalEnd = state.JournalEnd;
  FImageKey = state.ImageKey;
}

// Surplus records are deleted from the end, so no remaining record changes its number. Deleting
// marks the index as modified; adding does not.
void TaaBlobStore::MatchRecordCount(int64_t recordCount) {
  while (FIndex.RecordCount() < recordCount) FIndex.AddRecord();
  while (FIndex.RecordCount() > recordCount) aaDeleteBLOBRecord(FIndex.RecordCount() - 1);
}

int TaaBlobStore::BlobFieldNo(int fieldNo) const {
  if (fieldNo < 0 || fieldNo >= static_cast<int>(FFields.size()) || !IsBlobType(FFields[fieldNo].Type))
    throw Exception("TEasyDataManager - field " + std::to_string(fieldNo) + " is not a BLOB field.");
  // Counts the BLOB columns before this one: if only fields 1 and 3 are BLOB columns, field 3 is
  // BLOB column 1.
  return static_cast<int>(std::count_if(FFields.begin(), FFields.begin() + fieldNo,
                                        [](const TFieldHeader& f) { return IsBlobType(f.Type); }));
}

std::string TaaBlobStore::aaReadBLOBValue(int fieldNo, int64_t recNo) const {
  const TaaBLOBHeader& header = FIndex.Header(recNo, BlobFieldNo(fieldNo));
  if (header.Empty()) return {};
  const auto level = static_cast<TCompressionLevel>(FTableHeader.blobCompressed);
  if (level == clFastest && FTableHeader.version < kFirstZlibVersion)
    throw Exception(kReadError + "zlib compressed BLOBs of tables older than version 2.199 cannot be read.");

  const int64_t blockSize = FIndex.BlockSize();
  std::string bytes;
  for (const TaaBlockRun& run : header.Parts) {
    const size_t runBytes = static_cast<size_t>(run.BlockCount * blockSize);
    const size_t at = bytes.size();
    bytes.resize(at + runBytes);
    // The log is asked first, because blocks written since the last flush may not be in the data
    // file yet.
    if (const uint8_t* logged = FLog.FindBlobRun(run)) {
      std::memcpy(&bytes[at], logged, runBytes);
    } else {
      // Blocks beyond the end of the file read as zeros: the checksum tells.
      FDataFile.SetPosition(run.FirstBlock * blockSize);
      FDataFile.Read(&bytes[at], static_cast<int64_t>(runBytes));
    }
  }
  // Drops the last block's padding, so 1000 stored bytes in two blocks of 512 are cut from 1024
  // back to 1000. It has to precede decryption, since encryption ran without the padding.
  bytes.resize(static_cast<size_t>(header.size));
  if (FTableHeader.cipherUsed == 1) {
    if (!FCipher) throw Exception(kReadError + "no password specified.");
    try {
      FCipher->Decrypt(bytes.data(), bytes.size());
    } catch (const std::exception&) {
      throw Exception(kReadError + "decoding error.");
    }
  }
  if (level != clNone) {
    try {
      bytes = Decompress(bytes, level, header.trueSize);
    } catch (const Exception&) {
      throw;
    } catch (const std::exception&) {
      throw Exception(kReadError + "decompressing error! mode = " + std::to_string(level));
    }
  }
  // Taken over the plain value, so a wrong key or bad blocks that got past the earlier steps show
  // up here.
  if (ValueChecksum(bytes) != header.crc32) throw Exception(kReadError + "crc error", ekDamagedFile);
  return bytes;
}

void TaaBlobStore::aaWriteBLOBValue(std::string_view value, int fieldNo, int64_t recNo) {
  const int blobFieldNo = BlobFieldNo(fieldNo);
  if (value.empty()) {
    aaDeleteBLOBValue(fieldNo, recNo);
    return;
  }
  TaaBLOBHeader& header = FIndex.Header(recNo, blobFieldNo);
  // The 8 bytes are not stored, so reading returns the bare bitmap.
  if (FFields[fieldNo].Type == ftGraphic && HasGraphicHeader(value)) value.remove_prefix(8);
  const std::string plain(value);
  std::string crc;
  try {
    crc = ValueChecksum(plain);
  } catch (const std::exception&) {
    throw Exception(kWriteError + "crc calc error");
  }
  const auto level = static_cast<TCompressionLevel>(FTableHeader.blobCompressed);
  // Compression comes before encryption, because enciphered bytes hardly compress.
  std::string stored = level == clNone ? plain : Compress(plain, level);
  if (FTableHeader.cipherUsed == 1) {
    if (!FCipher) throw Exception(kWriteError + "no password specified.");
    try {
      FCipher->Encrypt(stored.data(), stored.size());
    } catch (const std::exception&) {
      throw Exception(kWriteError + "encoding error.");
    }
  }
  const int32_t blockSize = FIndex.BlockSize();
  // Rounds up to whole blocks: 1025 bytes give (1025 + 511) / 512 = 3.
  const auto blocks = static_cast<int32_t>((stored.size() + blockSize - 1) / blockSize);
  std::vector<uint8_t> padded(static_cast<size_t>(blocks) * blockSize, 0);
  std::memcpy(padded.data(), stored.data(), stored.size());

  // The runs of the previous value are left alone: the index in the file
  // may still point at them until the next flush.
  header.size = static_cast<int32_t>(stored.size());
  header.trueSize = static_cast<int32_t>(plain.size());
  header.crc32 = crc;
  header.Parts = FIndex.AllocateBlocks(blocks);
  // Made only after the header is filled and the blocks are taken, since it records both the
  // header and the free list left over.
  const std::vector<uint8_t> entry = FIndex.JournalEntry(recNo, blobFieldNo, FImageKey);
  FJournal.insert(FJournal.end(), entry.begin(), entry.end());
  FLog.LogBlobBlocks(header.Parts, std::move(padded));
}

void TaaBlobStore::aaDeleteBLOBValue(int fieldNo, int64_t recNo) {
  TaaBLOBHeader& header = FIndex.Header(recNo, BlobFieldNo(fieldNo));
  if (header.Empty()) return;
  FIndex.ReleaseValue(header);
  // The free list has grown, which a journal entry cannot express.
  FModified = true;
}

void TaaBlobStore::aaAddBLOBRecord(int64_t tableRecordCount) {
  // The new record's number is the current count, so the index and the table must agree before it
  // is added.
  if (FIndex.RecordCount() != tableRecordCount)
    throw Exception("TEasyDataManager.aaAddBLOBRecord - blobMap.ItemCount <> blobFileHeader.RecordCount");
  FIndex.AddRecord();
}

void TaaBlobStore::aaDeleteBLOBRecord(int64_t recNo) {
  // The last record's values take over the number recNo, so the caller must renumber that record
  // in the same way.
  FIndex.DeleteRecord(recNo);
  FModified = true;
}

void TaaBlobStore::Empty() {
  // The data file keeps its size here; the next save finds no records and cuts it to zero.
  FIndex.Clear();
  FModified = true;
}
