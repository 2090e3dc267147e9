// TaaBufferLogArray: the delayed-write log of a table. Changed record images
// and BLOB blocks wait here, with a copy of their bytes, until the log is
// written out in one go: when asked, or when it grows too old, too long or
// too large.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/sys/environment.h"

class TAbstractFile;
class TFileWriteBatch;

enum TaaRecordOperation { roMove, roBLOBWrite };

// A run of consecutive BLOB blocks.
struct TaaBlockRun {
  int32_t FirstBlock;
  int32_t BlockCount;

  bool operator==(const TaaBlockRun&) const = default;
};

struct TaaBufferLogRecord {
  uint64_t TimeStamp;  // milliseconds, when logged
  int64_t RecNo;       // physical record number (roMove)
  TaaRecordOperation Operation;
  size_t DataIndex;  // the copy of the bytes
  std::vector<TaaBlockRun> Runs;  // roBLOBWrite
};

class TaaBufferLogArray {
public:
  static constexpr uint64_t kMaxAgeMs = 1000;
  static constexpr size_t kMaxCount = 10000;

  // dataFile: the record file, records from headerSize on. The
  // environment's clock dates the entries; its free memory sets what their
  // copies may take.
  TaaBufferLogArray(TAbstractFile& dataFile, int64_t headerSize, int32_t recordLength,
                    const TEnvironment& env = SystemEnvironment());

  // The BLOB data file and its block size, for roBLOBWrite entries.
  void SetBlobFile(TAbstractFile* blobFile, int32_t blockSize);

  // Logs a record image as it goes to the file; a record already in the log
  // has its copy replaced.
  void LogRecord(int64_t recNo, const uint8_t* image);
  // Logs BLOB blocks: data holds the runs' blocks one after another.
  void LogBlobBlocks(std::vector<TaaBlockRun> runs, std::vector<uint8_t> data);
  // The logged image of a record, or null.
  const uint8_t* FindRecord(int64_t recNo) const;
  // The bytes of a BLOB run still waiting in the log (the newest entry that
  // wrote those blocks), or null.
  const uint8_t* FindBlobRun(const TaaBlockRun& run) const;

  // Whether the log should be written out now.
  bool NeedsWriting() const;
  // Hands every entry to the batch. Record images from recordCount on
  // belong to records deleted since and are left out. The log keeps its
  // entries until the batch is applied and the caller clears it: a batch
  // that fails is handed over again by the next flush.
  void AddTo(int64_t recordCount, TFileWriteBatch& batch) const;
  void Clear();

  size_t Count() const { return FEntries.size(); }
  bool Empty() const { return FEntries.empty(); }

private:
  TAbstractFile& FDataFile;
  const TEnvironment& FEnv;
  int64_t FHeaderSize;
  int32_t FRecordLength;
  TAbstractFile* FBlobFile = nullptr;
  int32_t FBlockSize = 0;
  std::vector<TaaBufferLogRecord> FEntries;
  std::vector<std::vector<uint8_t>> FCopies;
  std::map<int64_t, size_t> FRecordEntries;  // record number -> its entry
  uint64_t FCopiedBytes = 0;
  // What the copies may take, one twentieth of the available memory, looked
  // up at most once per kMaxAgeMs: the lookup reads a file, and the log is
  // asked after every change.
  uint64_t CopiesLimit(uint64_t now) const;
  mutable uint64_t FCopiesLimit = 0;
  mutable uint64_t FCopiesLimitTime = 0;
  mutable bool FCopiesLimitKnown = false;
};
