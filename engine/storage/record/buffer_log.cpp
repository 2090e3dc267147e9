// The delayed-write log. Record images are written ordered by record number,
// neighbours joined into one write, so a burst of appends costs one write.
#include "engine/storage/record/buffer_log.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/files/abstract_file.h"
#include "engine/storage/record/write_batch.h"

// Collects copies of changed records and BLOB blocks and later turns them into batch writes. An
// entry finds its bytes through DataIndex in FCopies, and FRecordEntries leads from a record
// number to its entry, so a record has one copy at a time and AddTo meets records in ascending
// order. Entries and copies are only appended, which keeps those indexes valid until Clear empties
// all the containers together. SetBlobFile has to come before BLOB blocks are looked up or handed
// over, since their offsets depend on the block size.
TaaBufferLogArray::TaaBufferLogArray(TAbstractFile& dataFile, int64_t headerSize, int32_t recordLength,
                                     const TEnvironment& env)
    : FDataFile(dataFile),
      FEnv(env),
      FHeaderSize(headerSize),
      FRecordLength(recordLength) {}

void TaaBufferLogArray::SetBlobFile(TAbstractFile* blobFile, int32_t blockSize) {
  FBlobFile = blobFile;
  FBlockSize = blockSize;
}

void TaaBufferLogArray::LogRecord(int64_t recNo, const uint8_t* image) {
  auto it = FRecordEntries.find(recNo);
  if (it != FRecordEntries.end()) {
    // The entry keeps its first time stamp, so a record changed again and again cannot put off the
    // write for ever.
    std::memcpy(FCopies[FEntries[it->second].DataIndex].data(), image, FRecordLength);
    return;
  }
  FRecordEntries[recNo] = FEntries.size();
  FEntries.push_back({FEnv.TickCount(), recNo, roMove, FCopies.size(), {}});
  FCopies.emplace_back(image, image + FRecordLength);
  FCopiedBytes += FRecordLength;
}

void TaaBufferLogArray::LogBlobBlocks(std::vector<TaaBlockRun> runs, std::vector<uint8_t> data) {
  // Counted before the move below, which takes the bytes out of data.
  FCopiedBytes += data.size();
  FEntries.push_back({FEnv.TickCount(), -1, roBLOBWrite, FCopies.size(), std::move(runs)});
  FCopies.push_back(std::move(data));
}

const uint8_t* TaaBufferLogArray::FindRecord(int64_t recNo) const {
  auto it = FRecordEntries.find(recNo);
  return it == FRecordEntries.end() ? nullptr : FCopies[FEntries[it->second].DataIndex].data();
}

const uint8_t* TaaBufferLogArray::FindBlobRun(const TaaBlockRun& run) const {
  for (auto entry = FEntries.rbegin(); entry != FEntries.rend(); ++entry) {
    if (entry->Operation != roBLOBWrite) continue;
    const uint8_t* data = FCopies[entry->DataIndex].data();
    for (const TaaBlockRun& logged : entry->Runs) {
      if (logged == run) return data;
      // Runs lie back to back in the copy: with 512-byte blocks, passing a run of 3 moves data on
      // by 1536.
      data += static_cast<size_t>(logged.BlockCount) * FBlockSize;
    }
  }
  return nullptr;
}

uint64_t TaaBufferLogArray::CopiesLimit(uint64_t now) const {
  if (!FCopiesLimitKnown || now - FCopiesLimitTime >= kMaxAgeMs) {
    FCopiesLimit = FEnv.AvailableMemory() / 20;
    FCopiesLimitTime = now;
    FCopiesLimitKnown = true;
  }
  return FCopiesLimit;
}

bool TaaBufferLogArray::NeedsWriting() const {
  if (FEntries.empty()) return false;
  const uint64_t now = FEnv.TickCount();
  // Entries are appended as time passes, so the front one is the oldest. The memory limit comes
  // last, so its lookup is skipped when count or age already decides.
  return FEntries.size() >= kMaxCount || now - FEntries.front().TimeStamp > kMaxAgeMs ||
         FCopiedBytes > CopiesLimit(now);
}

void TaaBufferLogArray::AddTo(int64_t recordCount, TFileWriteBatch& batch) const {
  // BLOB writes go out in the order they were logged, so a later image of the same blocks follows
  // the earlier one.
  for (const TaaBufferLogRecord& entry : FEntries) {
    if (entry.Operation != roBLOBWrite) continue;
    const uint8_t* data = FCopies[entry.DataIndex].data();
    for (const TaaBlockRun& run : entry.Runs) {
      const int64_t size = static_cast<int64_t>(run.BlockCount) * FBlockSize;
      batch.Write(*FBlobFile, static_cast<int64_t>(run.FirstBlock) * FBlockSize, data, size);
      data += size;
    }
  }
  // Runs of neighbouring records go out as one write.
  std::vector<uint8_t> run;
  int64_t runStart = -1;
  auto writeRun = [&] {
    if (run.empty()) return;
    batch.Write(FDataFile, FHeaderSize + runStart * FRecordLength, run.data(), static_cast<int64_t>(run.size()));
    run.clear();
  };
  for (const auto& [recNo, entryIndex] : FRecordEntries) {
    // The map is sorted, so all records after this one are past the end too.
    if (recNo >= recordCount) break;
    // With 100-byte records, a run from record 5 holding 300 bytes expects record 8 next; record 9
    // sends out 5 to 7 and starts a new run.
    if (!run.empty() && recNo != runStart + static_cast<int64_t>(run.size()) / FRecordLength) writeRun();
    if (run.empty()) runStart = recNo;
    const std::vector<uint8_t>& copy = FCopies[FEntries[entryIndex].DataIndex];
    run.insert(run.end(), copy.begin(), copy.end());
  }
  // No gap follows the last run, so it has to be written here.
  writeRun();
}

void TaaBufferLogArray::Clear() {
  FEntries.clear();
  FCopies.clear();
  FRecordEntries.clear();
  FCopiedBytes = 0;
}
