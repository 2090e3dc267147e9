// TaaBlobStore: the BLOB values of one open table. Values live in blocks of
// the BLOB data file (".bdf"), compressed and enciphered as the table says;
// the BLOB index (".bif") tells where. New blocks reach the data file through
// the table's delayed-write log; the index is written when the table
// flushes, as a journal entry behind the index image when that suffices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/blob/blob_index.h"
#include "engine/storage/record/table_format.h"

class TAbstractFile;
class TFileWriteBatch;
class TaaBufferLogArray;
class TRijndaelCipher;

class TaaBlobStore {
public:
  // The files, the log, the header, the columns and the cipher (null
  // without a password) stay the table's and are read as they are now.
  TaaBlobStore(TAbstractFile& indexFile, TAbstractFile& dataFile, TaaBufferLogArray& log,
               const TableHeaderType& tableHeader, const std::vector<TFieldHeader>& fields,
               const std::unique_ptr<TRijndaelCipher>& cipher);

  // Writes the index of a new table: no records, no blocks.
  static void WriteEmptyIndex(TAbstractFile& indexFile, int32_t fieldCount, double version, int32_t blockSize);

  // Reads the index; a damaged one raises EBlobIndexCorrupt, unless
  // startEmpty, which replaces it by empty headers (for a repair).
  void LoadBLOBHeadersFromDisk(bool startEmpty);
  // Hands the writes of the index to the batch. Unless complete, a flush
  // writes as little as opening needs to restore the same index: records
  // appended with empty values are left out (opening adds them back as
  // empty), and values written since the last image go to the journal
  // behind it, until the journal grows as large as the image. Complete
  // writes one image alone. A new image replaces the old one in place, so
  // its batch must go through the table's journal file.
  void SaveBLOBHeadersToDisk(TFileWriteBatch& batch, bool complete);
  // What the store counts as written to the index file: taken before its
  // writes go into a batch and put back when the batch fails, so that the
  // next flush hands them over again.
  struct TSavedState {
    bool Modified;
    int64_t SavedRecordCount;
    std::vector<uint8_t> Journal;
    int64_t ImageSize;
    int64_t JournalEnd;
    uint32_t ImageKey;
  };
  TSavedState SavedState() const {
    return {FModified, FSavedRecordCount, FJournal, FImageSize, FJournalEnd, FImageKey};
  }
  void RestoreSavedState(TSavedState state);
  // Adds empty records or drops records at the end until there are
  // recordCount.
  void MatchRecordCount(int64_t recordCount);

  // fieldNo: the table's column number of a BLOB column.
  std::string aaReadBLOBValue(int fieldNo, int64_t recNo) const;
  void aaWriteBLOBValue(std::string_view value, int fieldNo, int64_t recNo);
  void aaDeleteBLOBValue(int fieldNo, int64_t recNo);
  void aaAddBLOBRecord(int64_t tableRecordCount);
  void aaDeleteBLOBRecord(int64_t recNo);
  // Every value and block goes.
  void Empty();

  const TaaBlobIndex& Index() const { return FIndex; }
  int64_t RecordCount() const { return FIndex.RecordCount(); }

private:
  int BlobFieldNo(int fieldNo) const;

  TAbstractFile& FIndexFile;
  TAbstractFile& FDataFile;
  TaaBufferLogArray& FLog;
  const TableHeaderType& FTableHeader;
  const std::vector<TFieldHeader>& FFields;
  const std::unique_ptr<TRijndaelCipher>& FCipher;
  TaaBlobIndex FIndex;
  bool FModified = false;         // changed beyond what the journal records
  int64_t FSavedRecordCount = 0;  // records in the index file
  std::vector<uint8_t> FJournal;  // entries not yet written
  int64_t FImageSize = 0;         // of the index file's image
  int64_t FJournalEnd = 0;        // where the index file's journal ends
  uint32_t FImageKey = 0;         // CRC-32 of the index file's image
};
