// The table integrity check. Each table's files are read through the
// database's store with the table layer's own readers (header and column
// definitions, index file, BLOB store). The records are read in passes of
// runs, so that memory does not grow with them: one finds what cannot be read
// and the pages of zeros, one checks each record, and one collects the sort
// keys of every index, as building an order does, so that every index order
// can be compared neighbour by neighbour.
#include "engine/storage/table/table_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>

#include "engine/storage/files/abstract_file.h"
#include "engine/storage/blob/blob_store.h"
#include "engine/storage/record/buffer_log.h"
#include "engine/storage/codec/checksums.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/files/esfs_plain_file_system.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/index/index_key.h"
#include "engine/storage/codec/page_cipher.h"
#include "engine/storage/record/table_format.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace {

// A record's checksum text: a length byte and up to 12 characters.
constexpr size_t kChecksumTextCapacity = 12;
// Records are read in runs of about this many bytes.
constexpr int64_t kRecordsReadSize = 1 << 20;

// A table file opened read-only for the check and closed when it goes; empty
// when the file does not exist. The readers of the table layer take a file's
// size as it says; an inner file that says it holds more than its whole
// database file is damage of the directory, and is refused before any reader
// sizes its buffers by it.
class TCheckedFile {
 public:
  TCheckedFile(TEasyDatabaseManager& database, const std::string& name) : FDatabase(database) {
    if (!database.aaFileExists(name, fsmDefault)) return;
    FFile = database.OpenFile(name, fsmDefault, true, false, false);
    if (!FFile) return;
    if (auto* store = dynamic_cast<TESFSPlainFileSystem*>(FFile->PFSHandle());
        store && FFile->GetSize() > store->Container().DiskSize()) {
      const int64_t size = FFile->GetSize();
      database.CloseFile(FFile);
      FFile = nullptr;
      throw Exception(name + " says it holds " + std::to_string(size) + " bytes, more than the whole database file");
    }
  }
  ~TCheckedFile() {
    if (FFile) FDatabase.CloseFile(FFile);
  }
  TCheckedFile(const TCheckedFile&) = delete;
  TCheckedFile& operator=(const TCheckedFile&) = delete;

  explicit operator bool() const { return FFile != nullptr; }
  TAbstractFile& operator*() const { return *FFile; }

 private:
  TEasyDatabaseManager& FDatabase;
  TAbstractFile* FFile = nullptr;
};

// A run of BLOB blocks and what holds it: a value (its header number) or the
// free list (-1).
struct TBlockClaim {
  int64_t First, End;
  int64_t Holder;
};

class TTableChecker {
 public:
  TTableChecker(TEasyDatabaseManager& database, const std::string& name, const std::string& password,
                TTableCheckResult& result)
      : FDatabase(database), FName(name), FPassword(password), FResult(result) {}

  void Run() {
    TCheckedFile data(FDatabase, FName + ".dat");
    if (!data) {
      Damage(FName + ".dat", "it cannot be opened");
      return;
    }
    try {
      ReadTableHeaders(*data, FName, FHeader, FFields);
    } catch (const std::exception& e) {
      Damage(FName + ".dat", std::string("its header and column definitions cannot be read: ") + e.what());
      return;
    }
    ++FResult.TablesChecked;
    FLayout = ComputeRecordLayout(FHeader, FFields);
    CheckDefinitions();
    CheckLength(*data);
    if (!ReadRecords(*data)) return;
    CheckIndexes(*data);
    CheckBlobs(*data);
  }

 private:
  void Damage(const std::string& place, const std::string& text) {
    FResult.Findings.push_back({csDamage, place, text});
  }

  // The records are read in passes of runs of about kRecordsReadSize bytes,
  // so that the check's memory does not grow with the records. onRun gets
  // each run as read: its first record, its bytes (the records read whole
  // first), how many bytes were read, how many records whole, and whether
  // the read stopped at a page it cannot read: the record there is lost, and
  // the next run starts after it.
  template <class TOnRun>
  void ReadRuns(TAbstractFile& data, const TOnRun& onRun) {
    const int64_t count = FHeader.recordCount;
    const int64_t length = FLayout.recInfoBufferSize;
    const int64_t perRead = std::max<int64_t>(1, kRecordsReadSize / length);
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(perRead, count) * length));
    for (int64_t r = 0; r < count;) {
      const int64_t wanted = std::min(perRead, count - r);
      int64_t got = 0;
      try {
        data.SetPosition(FLayout.RecordOffset(r));
        got = data.Read(buffer.data(), wanted * length);
      } catch (const std::exception&) {
      }
      got = std::max<int64_t>(0, got);
      const int64_t whole = got / length;
      onRun(r, buffer.data(), got, whole, whole < wanted);
      r += whole + (whole < wanted ? 1 : 0);
    }
  }

  // Each record that was read whole and is not lost, as stored.
  template <class TVisit>
  void ForEachReadable(TAbstractFile& data, const TVisit& visit) {
    ReadRuns(data, [&](int64_t first, uint8_t* bytes, int64_t, int64_t whole, bool) {
      for (int64_t i = 0; i < whole; ++i)
        if (FReadable[static_cast<size_t>(first + i)]) visit(first + i, bytes + i * FLayout.recInfoBufferSize);
    });
  }

  std::string RecordPlace(int64_t recNo) const {
    const std::string id = FReadable[static_cast<size_t>(recNo)] ? std::to_string(FIds[static_cast<size_t>(recNo)])
                                                                : "unknown";
    return FName + ", record " + std::to_string(recNo) + " (ID " + id + ")";
  }

  // Column names a table could have been created with, each once; the
  // auto-increment column's name among them.
  void CheckDefinitions() {
    if (FHeader.cipherUsed > 1)
      Damage(FName + ".dat", "its cipher flag is " + std::to_string(FHeader.cipherUsed) + ", not 0 or 1");
    std::set<std::string> names{AnsiUpperCase(FHeader.sequenceName)};
    for (const TFieldHeader& field : FFields) {
      const std::string place = FName + ", column " + field.Name;
      try {
        ValidateFieldName(field.Name);
      } catch (const std::exception& e) {
        Damage(place, e.what());
      }
      if (!names.insert(AnsiUpperCase(field.Name)).second) Damage(place, "another column has the same name");
    }
  }

  // Reading the header has made sure the records fit into the file.
  void CheckLength(TAbstractFile& data) {
    const int64_t extra = data.GetSize() - FLayout.FileSize(FHeader.recordCount);
    if (extra > 0)
      FResult.Findings.push_back({csLeak, FName + ".dat",
                                  std::to_string(extra) + " bytes follow its " + std::to_string(FHeader.recordCount) +
                                      " records; opening the table cuts them off"});
  }

  // All records: which can be read, which are lost, and, deciphered, whether
  // they match their checksum texts (enciphered tables) and hold possible
  // values. A record that cannot be read (its page is damaged) or is lost is
  // left out of the later checks. False when nothing more can be checked.
  // Findings keep the order of the kinds: unreadable, lost, checksum, values.
  bool ReadRecords(TAbstractFile& data) {
    const int64_t count = FHeader.recordCount;
    FReadable.assign(static_cast<size_t>(count), true);
    FIds.assign(static_cast<size_t>(count), 0);
    std::vector<bool> pageHasData = PagesWithData(data);
    int64_t unreadable = ReportUnreadable();
    const bool enciphered = FHeader.cipherUsed == 1;
    if (enciphered && !FPassword.empty()) FCipher = std::make_unique<TRijndaelCipher>(FPassword);
    std::vector<TCheckFinding> lost, values;
    std::vector<int64_t> damaged;
    ForEachReadable(data, [&](int64_t r, uint8_t* record) {
      FIds[static_cast<size_t>(r)] = FLayout.RecordID(record);
      const std::string lostText = LostText(r, record, pageHasData);
      if (!lostText.empty()) {
        lost.push_back({csDamage, FName + ", record " + std::to_string(r), lostText});
        FReadable[static_cast<size_t>(r)] = false;
        ++unreadable;
        return;
      }
      if (enciphered) {
        if (!FCipher) return;
        FCipher->Decrypt(record, static_cast<size_t>(FLayout.recordSize));
        const uint8_t* text = record + FLayout.recCrcOffset;
        const size_t length = std::min<size_t>(text[0], kChecksumTextCapacity);
        if (std::string(reinterpret_cast<const char*>(text + 1), length) != ChecksumText(record, FLayout.recordSize))
          damaged.push_back(r);
      }
      CheckValues(r, record, values);
    });
    FResult.Findings.insert(FResult.Findings.end(), lost.begin(), lost.end());
    FResult.RecordsChecked += count - unreadable;
    if (enciphered && !FCipher) {
      Damage(FName, "it is enciphered and no password was given: its records, indexes and BLOB values are not checked");
      return false;
    }
    if (enciphered && count > unreadable && static_cast<int64_t>(damaged.size()) == count - unreadable) {
      Damage(FName, "the password deciphers none of its records (or every record is damaged)");
      return false;
    }
    for (int64_t r : damaged) Damage(RecordPlace(r), "its checksum text does not match its data");
    FResult.Findings.insert(FResult.Findings.end(), values.begin(), values.end());
    return true;
  }

  // One finding per run of records that could not be read; their number.
  int64_t ReportUnreadable() {
    int64_t unreadable = 0;
    const auto count = static_cast<int64_t>(FReadable.size());
    for (int64_t first = 0; first < count; ++first) {
      if (FReadable[static_cast<size_t>(first)]) continue;
      int64_t last = first;
      while (last + 1 < count && !FReadable[static_cast<size_t>(last + 1)]) ++last;
      Damage(FName + (first == last ? ", record " + std::to_string(first)
                                    : ", records " + std::to_string(first) + "-" + std::to_string(last)),
             "cannot be read from " + FName + ".dat");
      unreadable += last - first + 1;
      first = last;
    }
    return unreadable;
  }

  // Records a compaction lost: it copies a page it cannot read as zeros. A
  // record whose every byte is zero, or that lies in part or whole in a page
  // of zeros, is lost (no record is stored so: its record ID is never 0).
  // Why the record is lost; empty when it is not.
  std::string LostText(int64_t recNo, const uint8_t* record, const std::vector<bool>& pageHasData) const {
    if (!pageHasData.empty()) {
      const int64_t first = FLayout.RecordOffset(recNo) / FPageDataSize;
      const int64_t last = (FLayout.RecordOffset(recNo + 1) - 1) / FPageDataSize;
      for (int64_t p = first; p <= last; ++p)
        if (!pageHasData[static_cast<size_t>(p)])
          return "it lies in a page of zeros (" + FName + ".dat bytes " + std::to_string(p * FPageDataSize) + "-" +
                 std::to_string((p + 1) * FPageDataSize - 1) + "), as a compaction leaves a page it could not " +
                 "read: the record is lost";
    }
    if (std::none_of(record, record + FLayout.recInfoBufferSize, [](uint8_t b) { return b != 0; }))
      return "all its bytes are zero: the record is lost";
    return {};
  }

  // The first pass over the records: marks the records that cannot be read
  // and, per page of the record file in a database file, whether any of its
  // records' bytes is not zero (the header's pages count as such). Empty for
  // files of other stores, which have no pages.
  std::vector<bool> PagesWithData(TAbstractFile& data) {
    auto* store = dynamic_cast<TESFSPlainFileSystem*>(data.PFSHandle());
    std::vector<bool> hasData;
    if (store) {
      FPageDataSize = store->Container().PageManager().GetPageDataSize();
      const int64_t end = FLayout.FileSize(FHeader.recordCount);
      hasData.assign(static_cast<size_t>((end + FPageDataSize - 1) / FPageDataSize), false);
      // Only pages wholly after the header can be pages of zeros: the
      // header's pages were readable.
      const int64_t firstPage = (FLayout.tableHeaderSize + FPageDataSize - 1) / FPageDataSize;
      std::fill_n(hasData.begin(), std::min<int64_t>(firstPage, static_cast<int64_t>(hasData.size())), true);
    }
    ReadRuns(data, [&](int64_t first, const uint8_t* bytes, int64_t got, int64_t whole, bool stopped) {
      if (stopped) FReadable[static_cast<size_t>(first + whole)] = false;
      const int64_t offset = FLayout.RecordOffset(first), end = offset + got;
      for (int64_t p = offset / std::max<int64_t>(FPageDataSize, 1); !hasData.empty() && p * FPageDataSize < end; ++p) {
        if (hasData[static_cast<size_t>(p)]) continue;
        const uint8_t* from = bytes + (std::max(offset, p * FPageDataSize) - offset);
        const uint8_t* to = bytes + (std::min(end, (p + 1) * FPageDataSize) - offset);
        hasData[static_cast<size_t>(p)] = std::any_of(from, to, [](uint8_t b) { return b != 0; });
      }
    });
    return hasData;
  }

  // Values no program stores for their column's type: readable, but suspect.
  void CheckValues(int64_t recNo, const uint8_t* record, std::vector<TCheckFinding>& findings) const {
    for (int f = 0; f < static_cast<int>(FFields.size()); ++f) {
      if (FLayout.IsNull(record, f)) continue;
      const std::string problem = ValueProblem(FFields[f].Type, record + FLayout.fieldOffsets[f]);
      if (!problem.empty()) findings.push_back({csWarning, RecordPlace(recNo) + ", column " + FFields[f].Name, problem});
    }
  }

  // What is impossible about a stored value; empty when nothing is.
  static std::string ValueProblem(TFieldType type, const uint8_t* slot) {
    // Day numbers count from 1 January of year 1 (day 1) to 31 December 9999.
    constexpr int32_t kLastDay = 3652059;
    constexpr double kMillisecondsPerDay = 86400000.0;
    switch (type) {
      case ftBoolean: {
        const uint8_t value = slot[0];
        return value > 1 ? "a boolean of " + std::to_string(value) + ", not 0 or 1" : std::string();
      }
      case ftDate: {
        const auto day = LoadValue<int32_t>(slot);
        return day < 1 || day > kLastDay ? "a date of day " + std::to_string(day) + ", before year 1 or after 9999"
                                         : std::string();
      }
      case ftTime: {
        const auto ms = LoadValue<int32_t>(slot);
        return ms < 0 || ms >= kMillisecondsPerDay ? "a time of " + std::to_string(ms) + " ms, outside a day"
                                                   : std::string();
      }
      case ftDateTime: {
        const auto ms = LoadValue<double>(slot);
        if (ms >= 0 && ms < (kLastDay + 1) * kMillisecondsPerDay) return {};
        char text[32];
        std::snprintf(text, sizeof text, "%g", ms);
        return "a date and time of " + std::string(text) + " ms, before year 1 or after 9999";
      }
      default:
        return {};
    }
  }

  void CheckIndexes(TAbstractFile& data) {
    const std::string place = FName + ".idx";
    TCheckedFile file(FDatabase, place);
    if (!file) {
      Damage(place, "it is missing: opening the table recreates only the automatic indexes");
      return;
    }
    const TIndexFileContents contents = ReadIndexFile(*file, FHeader, FFields, true);
    if (!contents.DefinitionsValid) {
      Damage(place, "its index definitions are damaged: opening the table recreates only the automatic indexes");
      return;
    }
    // Orders written before the table's last change are stale, not damaged:
    // opening rebuilds them. Current ones must be whole.
    if (!contents.OrdersValid) {
      if (FHeader.recordCount > 0 && StoredState(*file) == FHeader.state)
        Damage(place,
               "its index orders are cut short or not permutations of the records: opening the table "
               "rebuilds them");
      return;
    }
    const std::vector<TSortKeys> keys = ReadSortKeys(data, contents.Headers);
    for (size_t k = 0; k < contents.Headers.size(); ++k) CheckOrder(contents.Headers[k], contents.Orders[k], keys[k]);
  }

  // The table state the index file's orders were written for.
  static int32_t StoredState(TAbstractFile& file) {
    int32_t state = 0;
    file.SetPosition(0);
    file.Read(&state, sizeof state);
    return state;
  }

  // The sort keys of one index, record after record; a record that cannot
  // be read has an empty key.
  struct TSortKeys {
    std::string Bytes;
    std::vector<size_t> Ends;
    std::string_view Of(int64_t recNo) const {
      const size_t start = recNo == 0 ? 0 : Ends[static_cast<size_t>(recNo - 1)];
      return std::string_view(Bytes).substr(start, Ends[static_cast<size_t>(recNo)] - start);
    }
  };

  // A pass over the records collecting the sort keys of every index, as
  // building an order does: they sort as the index compares its records.
  std::vector<TSortKeys> ReadSortKeys(TAbstractFile& data, const std::vector<IndexHeaderType>& indexes) {
    std::vector<TIndexKeyComparer> comparers;
    for (const IndexHeaderType& index : indexes) comparers.emplace_back(index, FFields, FLayout);
    std::vector<TSortKeys> keys(indexes.size());
    for (TSortKeys& k : keys) k.Ends.assign(static_cast<size_t>(FHeader.recordCount), 0);
    int64_t next = 0;  // the records before it have their keys
    auto skipTo = [&](int64_t recNo) {
      for (; next < recNo; ++next)
        for (TSortKeys& k : keys) k.Ends[static_cast<size_t>(next)] = k.Bytes.size();
    };
    ForEachReadable(data, [&](int64_t r, uint8_t* record) {
      skipTo(r);
      if (FCipher) FCipher->Decrypt(record, static_cast<size_t>(FLayout.recordSize));
      for (size_t k = 0; k < keys.size(); ++k) {
        comparers[k].AppendSortKey(record, keys[k].Bytes);
        keys[k].Ends[static_cast<size_t>(r)] = keys[k].Bytes.size();
      }
      next = r + 1;
    });
    skipTo(FHeader.recordCount);
    return keys;
  }

  // Neighbours in key order by the index's own comparison; no two equal keys
  // in a unique index.
  void CheckOrder(const IndexHeaderType& index, const TIndexOrder& order, const TSortKeys& keys) {
    const bool unique = (index.indexOptions & ixUnique) != 0;
    int64_t disorders = 0, duplicates = 0;
    std::string firstDisorder, firstDuplicate;
    auto where = [&](size_t i) {
      return "positions " + std::to_string(i - 1) + " and " + std::to_string(i) + " (records " +
             std::to_string(order[i - 1]) + " and " + std::to_string(order[i]) + ")";
    };
    for (size_t i = 1; i < order.size(); ++i) {
      if (!FReadable[static_cast<size_t>(order[i - 1])] || !FReadable[static_cast<size_t>(order[i])]) continue;
      const int c = keys.Of(order[i - 1]).compare(keys.Of(order[i]));
      if (c > 0 && disorders++ == 0) firstDisorder = where(i);
      if (c == 0 && unique && duplicates++ == 0) firstDuplicate = where(i);
    }
    const std::string place = FName + ", index " + index.indexName;
    if (disorders > 0)
      Damage(place,
             std::to_string(disorders) + " neighbouring entries are out of key order, the first at " + firstDisorder);
    if (duplicates > 0)
      Damage(place, "it is unique, but " + std::to_string(duplicates) +
                        " neighbouring entries have equal keys, the first at " + firstDuplicate);
  }

  void CheckBlobs(TAbstractFile& data) {
    std::vector<int> blobFields;
    for (int f = 0; f < static_cast<int>(FFields.size()); ++f)
      if (IsBlobType(FFields[f].Type)) blobFields.push_back(f);
    if (blobFields.empty()) return;
    TCheckedFile indexFile(FDatabase, FName + ".bif"), dataFile(FDatabase, FName + ".bdf");
    if (!indexFile || !dataFile) {
      Damage(FName, "its BLOB files are missing");
      return;
    }
    TaaBufferLogArray log(data, FLayout.tableHeaderSize, FLayout.recInfoBufferSize);
    TaaBlobStore store(*indexFile, *dataFile, log, FHeader, FFields, FCipher);
    try {
      store.LoadBLOBHeadersFromDisk(false);
    } catch (const std::exception&) {
      Damage(FName + ".bif", "the BLOB index cannot be read: the table cannot be opened");
      return;
    }
    const TaaBlobIndex& index = store.Index();
    if (index.RecordCount() > FHeader.recordCount)
      FResult.Findings.push_back({csLeak, FName + ".bif",
                                  "it holds the values of " +
                                      std::to_string(index.RecordCount() - FHeader.recordCount) +
                                      " records after the table's last; opening the table drops them"});
    const int64_t blocks = (*dataFile).GetSize() / index.BlockSize();
    const auto fieldCount = static_cast<int64_t>(blobFields.size());
    auto valuePlace = [&](int64_t holder) {
      return RecordPlace(holder / fieldCount) + ", column " + FFields[blobFields[holder % fieldCount]].Name;
    };
    std::vector<TBlockClaim> claims;
    auto claimRuns = [&](const std::vector<TaaBlockRun>& runs, int64_t holder) {
      bool inside = true;
      for (const TaaBlockRun& run : runs) {
        const int64_t end = static_cast<int64_t>(run.FirstBlock) + run.BlockCount;
        if (run.FirstBlock < 0 || run.BlockCount <= 0 || end > blocks) {
          Damage(holder < 0 ? FName + ".bif" : valuePlace(holder),
                 std::string(holder < 0 ? "a run of its free list" : "its value") + " takes blocks " +
                     std::to_string(run.FirstBlock) + " to " + std::to_string(end - 1) + ", outside the " +
                     std::to_string(blocks) + " blocks of the BLOB data file");
          inside = false;
        } else {
          claims.push_back({run.FirstBlock, end, holder});
        }
      }
      return inside;
    };
    const int64_t records = std::min<int64_t>(index.RecordCount(), FHeader.recordCount);
    for (int64_t r = 0; r < records; ++r) {
      for (int64_t b = 0; b < fieldCount; ++b) {
        const TaaBLOBHeader& header = index.Header(r, static_cast<int>(b));
        if (header.Empty()) continue;
        const int64_t holder = r * fieldCount + b;
        int64_t capacity = 0;
        for (const TaaBlockRun& run : header.Parts)
          capacity += static_cast<int64_t>(run.BlockCount) * index.BlockSize();
        bool readable = claimRuns(header.Parts, holder);
        if (header.size <= 0 || header.size > capacity) {
          Damage(valuePlace(holder), "its " + std::to_string(header.size) + " stored bytes do not fit its blocks");
          readable = false;
        }
        if (!readable) continue;
        try {
          store.aaReadBLOBValue(blobFields[b], r);
        } catch (const std::exception& e) {
          Damage(valuePlace(holder), std::string("its value cannot be read: ") + e.what());
        }
      }
    }
    claimRuns(index.DeletedParts(), -1);
    CheckBlockClaims(claims, valuePlace);
  }

  // Runs sorted by their first block overlap when one starts before the
  // furthest end seen so far.
  template <class TPlace>
  void CheckBlockClaims(std::vector<TBlockClaim>& claims, const TPlace& valuePlace) {
    std::sort(claims.begin(), claims.end(),
              [](const TBlockClaim& a, const TBlockClaim& b) { return a.First < b.First; });
    auto holderText = [&](int64_t holder) { return holder < 0 ? std::string("the free list") : valuePlace(holder); };
    const TBlockClaim* furthest = nullptr;
    for (const TBlockClaim& claim : claims) {
      if (furthest && claim.First < furthest->End)
        Damage(FName + ".bdf", "block " + std::to_string(claim.First) + " is used twice: by " +
                                   holderText(furthest->Holder) + " and by " + holderText(claim.Holder));
      if (!furthest || claim.End > furthest->End) furthest = &claim;
    }
  }

  TEasyDatabaseManager& FDatabase;
  const std::string& FName;
  const std::string& FPassword;
  TTableCheckResult& FResult;
  TableHeaderType FHeader;
  std::vector<TFieldHeader> FFields;
  TRecordLayout FLayout;
  std::vector<bool> FReadable;  // per record: read whole from the file, and not lost
  std::vector<uint32_t> FIds;   // per record read: its record ID
  std::unique_ptr<TRijndaelCipher> FCipher;
  int64_t FPageDataSize = 0;  // of the database file holding the table, when it is one
};

}  // namespace

TTableCheckResult CheckTables(TEasyDatabaseManager& database, const std::string& password) {
  TTableCheckResult result;
  std::vector<std::string> tables = database.GetNonTempTablesList();
  std::sort(tables.begin(), tables.end(),
            [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
  for (const std::string& table : tables) {
    try {
      TTableChecker(database, table, password, result).Run();
    } catch (const std::exception& e) {
      // Whatever the damage, the check ends with a finding, not a crash.
      result.Findings.push_back({csDamage, table, std::string("the check stopped: ") + e.what()});
    }
  }
  return result;
}
