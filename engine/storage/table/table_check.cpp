// The table integrity check. Each table's files are read through the
// database's store with the table layer's own readers (header and column
// definitions, index file, BLOB store); the records are read into memory
// once, deciphered when the table is enciphered, so that every index order
// can be compared neighbour by neighbour.
#include "engine/storage/table/table_check.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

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
    CheckIndexes();
    CheckBlobs(*data);
  }

 private:
  void Damage(const std::string& place, const std::string& text) {
    FResult.Findings.push_back({csDamage, place, text});
  }

  const uint8_t* Record(int64_t recNo) const {
    return &FRecords[static_cast<size_t>(recNo * FLayout.recInfoBufferSize)];
  }
  uint8_t* Record(int64_t recNo) { return &FRecords[static_cast<size_t>(recNo * FLayout.recInfoBufferSize)]; }

  std::string RecordPlace(int64_t recNo) const {
    const std::string id =
        FReadable[static_cast<size_t>(recNo)] ? std::to_string(FLayout.RecordID(Record(recNo))) : "unknown";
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

  // All records, deciphered and checked against their checksum texts when
  // the table is enciphered. A record that cannot be read (its page is
  // damaged) is left out of the later checks. False when nothing more can be
  // checked.
  bool ReadRecords(TAbstractFile& data) {
    const int64_t count = FHeader.recordCount;
    const int64_t length = FLayout.recInfoBufferSize;
    FRecords.assign(static_cast<size_t>(count * length), 0);
    FReadable.assign(static_cast<size_t>(count), true);
    const int64_t perRead = std::max<int64_t>(1, kRecordsReadSize / length);
    for (int64_t r = 0; r < count;) {
      const int64_t wanted = std::min(perRead, count - r);
      int64_t got = 0;
      try {
        data.SetPosition(FLayout.RecordOffset(r));
        got = data.Read(Record(r), wanted * length);
      } catch (const std::exception&) {
      }
      const int64_t whole = std::max<int64_t>(0, got) / length;
      r += whole;
      // A read stops at the first page it cannot read: the record there is lost.
      if (whole < wanted) FReadable[static_cast<size_t>(r++)] = false;
    }
    const int64_t unreadable = ReportUnreadable();
    FResult.RecordsChecked += count - unreadable;
    if (FHeader.cipherUsed != 1) return true;
    if (FPassword.empty()) {
      Damage(FName, "it is enciphered and no password was given: its records, indexes and BLOB values are not checked");
      return false;
    }
    FCipher = std::make_unique<TRijndaelCipher>(FPassword);
    std::vector<int64_t> damaged;
    for (int64_t r = 0; r < count; ++r) {
      if (!FReadable[static_cast<size_t>(r)]) continue;
      uint8_t* record = Record(r);
      FCipher->Decrypt(record, static_cast<size_t>(FLayout.recordSize));
      const uint8_t* text = record + FLayout.recCrcOffset;
      const size_t length = std::min<size_t>(text[0], kChecksumTextCapacity);
      if (std::string(reinterpret_cast<const char*>(text + 1), length) != ChecksumText(record, FLayout.recordSize))
        damaged.push_back(r);
    }
    if (count > unreadable && static_cast<int64_t>(damaged.size()) == count - unreadable) {
      Damage(FName, "the password deciphers none of its records (or every record is damaged)");
      return false;
    }
    for (int64_t r : damaged) Damage(RecordPlace(r), "its checksum text does not match its data");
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

  void CheckIndexes() {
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
    for (size_t k = 0; k < contents.Headers.size(); ++k) CheckOrder(contents.Headers[k], contents.Orders[k]);
  }

  // The table state the index file's orders were written for.
  static int32_t StoredState(TAbstractFile& file) {
    int32_t state = 0;
    file.SetPosition(0);
    file.Read(&state, sizeof state);
    return state;
  }

  // Neighbours in key order by the index's own comparison; no two equal keys
  // in a unique index.
  void CheckOrder(const IndexHeaderType& index, const TIndexOrder& order) {
    const TIndexKeyComparer key(index, FFields, FLayout);
    const bool unique = (index.indexOptions & ixUnique) != 0;
    int64_t disorders = 0, duplicates = 0;
    std::string firstDisorder, firstDuplicate;
    auto where = [&](size_t i) {
      return "positions " + std::to_string(i - 1) + " and " + std::to_string(i) + " (records " +
             std::to_string(order[i - 1]) + " and " + std::to_string(order[i]) + ")";
    };
    for (size_t i = 1; i < order.size(); ++i) {
      if (!FReadable[static_cast<size_t>(order[i - 1])] || !FReadable[static_cast<size_t>(order[i])]) continue;
      const int c = key.Compare(Record(order[i - 1]), Record(order[i]));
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
  std::vector<uint8_t> FRecords;  // every record, deciphered
  std::vector<bool> FReadable;    // per record: read whole from the file
  std::unique_ptr<TRijndaelCipher> FCipher;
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
