// BLOB storage: block allocation and the free list, the BLOB index image and
// its damage, values through every compression level and the cipher in every
// store mode, BLOB records kept in step with records, and a writer killed
// while posting memos.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/blob/blob_index.h"
#include "engine/storage/blob/blob_store.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/files/pfs_manager.h"
#include "platform/sys/exception.h"
#include "tests/support/file_bytes.h"
#include "tests/support/killed_writer.h"
#include "platform/sys/temp_dir.h"
#include "tests/support/own_database.h"

namespace {

using TRuns = std::vector<TaaBlockRun>;

// A std::mt19937 gives the same sequence for a seed on every platform, so a test can call this
// again for the expected bytes instead of keeping them. Such bytes hardly compress, the opposite
// of NoteText.
std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Customer notes: compressible text of about size bytes.
std::string NoteText(size_t size, int seed = 0) {
  // The last sentence is cut so that the text has exactly size bytes. Equal arguments give equal
  // text, and the seed changes the customer number, so memos of different records cannot be
  // mistaken for one another.
  std::string text;
  for (int i = 0; text.size() < size; ++i)
    text += "Cliente " + std::to_string(seed) + " ligou sobre a parcela " + std::to_string(i) + " do contrato. ";
  text.resize(size);
  return text;
}

// ---------------------------------------------------------------- the index in memory

// An index of one BLOB column whose free list holds the given runs.
TaaBlobIndex IndexWithFreeList(const TRuns& freeRuns, int32_t lastBlock) {
  // The free list is filled the way the index itself does it, by releasing a value that owns the
  // runs. The last block number is set afterwards and is where new blocks begin once the free list
  // is used up.
  TaaBlobIndex index(1, 4.5);
  index.AddRecord();
  index.Header(0, 0).Parts = freeRuns;
  index.ReleaseValue(index.Header(0, 0));
  index.SetLastBlockNumber(lastBlock);
  return index;
}

// A run is its first block and its length. Allocation takes runs from the end of the free list,
// cuts the last one it needs from the front, and takes new blocks at the end of the file only for
// what is still lacking.
TEST(BlobIndexTest, AllocationTakesTheFreeListLastInFirstOut) {
  struct TCase {
    const char* What;
    TRuns FreeList;
    int32_t Needed;
    TRuns Expected;
    TRuns FreeListAfter;
    int32_t LastBlockAfter;  // starts at 10
  };
  // In the last case 4 blocks are needed: {5, 2} goes first, then {1, 1}, and the one still
  // lacking is new block 10, which moves the last block number from 10 to 11.
  const TCase cases[] = {
      {"empty free list", {}, 2, {{10, 2}}, {}, 12},
      {"a longer run is cut", {{5, 3}}, 2, {{5, 2}}, {{7, 1}}, 10},
      {"a run of the same length is taken whole", {{5, 3}}, 3, {{5, 3}}, {}, 10},
      {"the last run first", {{1, 1}, {5, 2}}, 1, {{5, 1}}, {{1, 1}, {6, 1}}, 10},
      {"the rest at the end", {{1, 1}, {5, 2}}, 4, {{5, 2}, {1, 1}, {10, 1}}, {}, 11},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TaaBlobIndex index = IndexWithFreeList(c.FreeList, 10);
    EXPECT_EQ(index.AllocateBlocks(c.Needed), c.Expected);
    EXPECT_EQ(index.DeletedParts(), c.FreeListAfter);
    EXPECT_EQ(index.LastBlockNumber(), c.LastBlockAfter);
  }
}

// The last record takes the place of the deleted one, so record numbers are not stable across a
// deletion. Here record 2 moves to 0 with its run {3, 1} and its size, and only the run {0, 3} of
// the deleted record becomes free.
TEST(BlobIndexTest, DeletingARecordReleasesItsValuesAndMovesTheLastOne) {
  TaaBlobIndex index(2, 4.5);
  for (int r = 0; r < 3; ++r) index.AddRecord();
  index.Header(0, 1).Parts = {{0, 3}};
  index.Header(2, 0).Parts = {{3, 1}};
  index.Header(2, 0).size = 100;
  index.DeleteRecord(0);
  EXPECT_EQ(index.RecordCount(), 2);
  EXPECT_EQ(index.DeletedParts(), (TRuns{{0, 3}}));
  EXPECT_EQ(index.Header(0, 0).Parts, (TRuns{{3, 1}}));
  EXPECT_EQ(index.Header(0, 0).size, 100);
  // Record 2 had no value in this column, so its empty header must also replace the deleted
  // record's; otherwise blocks 0 to 2 would be both free and in use.
  EXPECT_TRUE(index.Header(0, 1).Empty());
}

// ---------------------------------------------------------------- the index image

TBytes Inflate(const TBytes& file) {
  // The file starts with the length of the image in four bytes, and the zlib stream follows. A
  // function that returns a value cannot use ASSERT, so a failed restore is reported and the image
  // is returned all the same.
  uint32_t size;
  std::memcpy(&size, file.data(), 4);
  TBytes image(size);
  uLongf restored = size;
  EXPECT_EQ(uncompress(image.data(), &restored, file.data() + 4, file.size() - 4), Z_OK);
  return image;
}

// The counterpart of Inflate, for images damaged on purpose. compressBound gives the room for the
// worst case; compress2 then sets size to what it used, and the file is cut to that.
TBytes Deflate(const TBytes& image) {
  uLongf size = compressBound(image.size());
  TBytes file(4 + size);
  compress2(file.data() + 4, &size, image.data(), image.size(), 1);
  file.resize(4 + size);
  const auto length = static_cast<uint32_t>(image.size());
  std::memcpy(file.data(), &length, 4);
  return file;
}

// Copied with memcpy because an offset into the bytes need not be aligned for an int32_t.
int32_t IntAt(const TBytes& bytes, size_t at) {
  int32_t value;
  std::memcpy(&value, &bytes[at], 4);
  return value;
}

void SetIntAt(TBytes& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }

// Two records of two BLOB columns: record 0 has a value in two runs, record
// 1 one in one run; one run is free.
TaaBlobIndex SampleIndex() {
  // The values respect the limits that Decode checks: 1400 bytes fit in three blocks of 512
  // (1536), and 600 in two. The free run {9, 2} is made by releasing record 1, column 1, which
  // leaves that value empty.
  TaaBlobIndex sample(2, 4.5);
  sample.AddRecord();
  sample.AddRecord();
  sample.Header(1, 1).Parts = {{9, 2}};
  sample.ReleaseValue(sample.Header(1, 1));
  TaaBLOBHeader& first = sample.Header(0, 1);
  first.Parts = {{0, 2}, {4, 1}};
  first.size = 1400;
  first.trueSize = 5000;
  first.crc32 = "AbCdEf==";
  TaaBLOBHeader& second = sample.Header(1, 0);
  second.Parts = {{2, 2}};
  second.size = second.trueSize = 600;
  second.crc32 = "12345678";
  return sample;
}

TEST(BlobIndexImageTest, HeadersRunsAndTheFreeListRoundTrip) {
  const TaaBlobIndex index = SampleIndex();
  const TBytes file = index.Encode();
  // The image is a 24-byte header, then one 32-byte header per value, record by record, then the
  // runs at 8 bytes each: 24 + 128 + 32 = 184 bytes.
  const TBytes image = Inflate(file);
  // 24 header bytes, 4 value headers, 3 runs of values and 1 free run.
  ASSERT_EQ(image.size(), 24u + 4 * 32 + 4 * 8);
  EXPECT_EQ(IntAt(image, 0), 512);
  EXPECT_EQ(IntAt(image, 4), 1);   // free runs
  EXPECT_EQ(IntAt(image, 8), 2);   // BLOB columns
  EXPECT_EQ(IntAt(image, 12), 2);  // records
  const size_t second = 24 + 32;   // record 0, column 1
  EXPECT_EQ(IntAt(image, second), 2);
  // Runs are named by their offset in the image, 24 + 128 = 152 here. Record 0, column 0 is empty
  // and has none, so those of column 1 come first.
  EXPECT_EQ(IntAt(image, second + 4), 24 + 4 * 32);  // its runs come first
  EXPECT_EQ(IntAt(image, second + 8), 1400);
  EXPECT_EQ(IntAt(image, second + 12), 5000);
  EXPECT_EQ(image[second + 16], 8);
  EXPECT_EQ(IntAt(image, 24 + 4 * 32 + 8), 4);  // its second run
  EXPECT_EQ(IntAt(image, 24 + 4 * 32 + 24), 9);  // the free run comes last

  // Decode is told the number of BLOB columns, 2, and refuses an image that says otherwise.
  const TaaBlobIndex back = TaaBlobIndex::Decode(file.data(), file.size(), 2, 4.5);
  // Values not yet asked for are written back as they were read.
  EXPECT_EQ(back.Encode(), file);
  ASSERT_EQ(back.RecordCount(), 2);
  for (int r = 0; r < 2; ++r) {
    for (int f = 0; f < 2; ++f) {
      EXPECT_EQ(back.Header(r, f).Parts, index.Header(r, f).Parts) << r << f;
      EXPECT_EQ(back.Header(r, f).size, index.Header(r, f).size);
      EXPECT_EQ(back.Header(r, f).trueSize, index.Header(r, f).trueSize);
      EXPECT_EQ(back.Header(r, f).crc32, index.Header(r, f).crc32);
    }
  }
  EXPECT_EQ(back.DeletedParts(), index.DeletedParts());
}

TEST(BlobIndexImageTest, AnIndexWithoutRecordsIsItsHeaderAlone) {
  EXPECT_EQ(Inflate(TaaBlobIndex(3, 4.5).Encode()).size(), 24u);
}

// Damage comes in two layers: broken files that must fail while the image is being restored, and
// images with one wrong number, packed again so that zlib accepts them and only the checks of the
// index can refuse them.
TEST(BlobIndexImageTest, DamagedImagesAreRefused) {
  const TBytes good = SampleIndex().Encode();
  const TBytes image = Inflate(good);
  struct TCase {
    const char* What;
    std::function<TBytes()> File;
  };
  // Builds the function for one case. The offset and the number are captured by value because they
  // are gone when the function runs; image outlives it and is captured by reference.
  auto patchedImage = [&](size_t at, int32_t value) {
    return [&image, at, value] {
      TBytes damaged = image;
      SetIntAt(damaged, at, value);
      return Deflate(damaged);
    };
  };
  // The header of record 0, column 1, the value with two runs. Its number of runs, their offset,
  // the size and the true size lie at 0, 4, 8 and 12 from here.
  const size_t header = 24 + 32;
  // The numbers are picked to break one rule each. For example, a size of 2000 is possible in
  // itself but exceeds the 3 blocks of the value, 3 * 512 = 1536 bytes.
  const TCase cases[] = {
      {"shorter than its length", [&] { return TBytes(good.begin(), good.begin() + 3); }},
      {"a cut stream", [&] { return TBytes(good.begin(), good.end() - 6); }},
      {"a flipped byte", [&] { TBytes f = good; f[f.size() / 2] ^= 0x55; return f; }},
      {"a length beyond what zlib can give", [&] { TBytes f = good; SetIntAt(f, 0, 0x7FFFFFFF); return f; }},
      {"a length below the header", [&] { return Deflate(TBytes(20, 0)); }},
      {"another column count", patchedImage(8, 3)},
      {"more records than headers", patchedImage(12, 1000)},
      {"a negative block size", patchedImage(0, -512)},
      {"more runs than the image holds", patchedImage(header, 1000)},
      {"runs outside the image", patchedImage(header + 4, 100000)},
      {"a size beyond the value's blocks", patchedImage(header + 8, 2000)},
      {"a negative size", patchedImage(header + 12, -1)},
      {"a negative block", patchedImage(24 + 4 * 32, -5)},
      {"a longer free list than the image", patchedImage(4, 50)},
      {"values sharing runs",
       [&] {
         TBytes damaged = image;
         // Record 1, column 0 names three runs, from those of record 0, column 1.
         SetIntAt(damaged, header + 32, 3);
         // Takes over the offset of the other value's runs, so the same blocks would belong to two
         // values. Each header looks valid alone; the conflict shows only when the runs are
         // compared across the index.
         SetIntAt(damaged, header + 36, IntAt(image, header + 4));
         return Deflate(damaged);
       }},
  };
  for (const TCase& c : cases) {
    const TBytes file = c.File();
    // The type matters: another exception, for instance std::bad_alloc from an absurd length,
    // fails the case as well.
    EXPECT_THROW(TaaBlobIndex::Decode(file.data(), file.size(), 2, 4.5), EBlobIndexCorrupt) << c.What;
  }
}

// ---------------------------------------------------------------- the journal behind the image

// Values written into a copy of SampleIndex, with the journal entries they
// leave: one reusing the free run, one on a record beyond the image.
struct TJournaled {
  // Starts as the decoded image would; the entries in Entries are what leads from there to the
  // final state of Index.
  TaaBlobIndex Index = SampleIndex();
  TBytes Entries;

  explicit TJournaled(uint32_t key) {
    // The sample's highest block is 10, from the free run {9, 2}, so new blocks begin at 11.
    Index.SetLastBlockNumber(11);
    Write(0, 0, 1, 300, "AAAAAAAA", key);
    while (Index.RecordCount() < 4) Index.AddRecord();
    // The image has two records. An entry for record 3 forces the replay to add the missing ones,
    // including record 2, which has no entry of its own.
    Write(3, 1, 3, 1200, "BBBBBBBB", key);
  }
  // The header must be complete before JournalEntry is called, because the entry describes the
  // value as it stands at that moment. Entries are joined without a gap, in the order of the
  // writes, and replay depends on that order.
  void Write(int64_t recNo, int field, int32_t blocks, int32_t size, const char* crc, uint32_t key) {
    TaaBLOBHeader& h = Index.Header(recNo, field);
    h.Parts = Index.AllocateBlocks(blocks);
    h.size = h.trueSize = size;
    h.crc32 = crc;
    const TBytes entry = Index.JournalEntry(recNo, field, key);
    Entries.insert(Entries.end(), entry.begin(), entry.end());
  }
};

// ASSERT_EQ leaves this helper when the counts differ, so the loops do not ask b for records it
// lacks. The caller goes on regardless.
void ExpectSameIndex(const TaaBlobIndex& a, const TaaBlobIndex& b) {
  ASSERT_EQ(a.RecordCount(), b.RecordCount());
  for (int64_t r = 0; r < a.RecordCount(); ++r) {
    for (int f = 0; f < a.FieldCount(); ++f) {
      EXPECT_EQ(a.Header(r, f).Parts, b.Header(r, f).Parts) << r << f;
      EXPECT_EQ(a.Header(r, f).size, b.Header(r, f).size) << r << f;
      EXPECT_EQ(a.Header(r, f).crc32, b.Header(r, f).crc32) << r << f;
    }
  }
  EXPECT_EQ(a.DeletedParts(), b.DeletedParts());
}

// ApplyJournal answers how many bytes it replayed, here all of them. It also has to take the
// reused blocks off the free list, or blocks 9 and 10 would be handed out a second time.
TEST(BlobJournalTest, ReplayingTheEntriesRestoresTheValuesWritten) {
  const TJournaled written(77);
  // The first write took one block of the free run {9, 2}, the second the
  // rest of it and two new blocks.
  EXPECT_EQ(written.Index.Header(0, 0).Parts, (TRuns{{9, 1}}));
  EXPECT_EQ(written.Index.Header(3, 1).Parts, (TRuns{{10, 1}, {11, 2}}));
  TaaBlobIndex replayed = SampleIndex();
  EXPECT_EQ(replayed.ApplyJournal(written.Entries.data(), written.Entries.size(), 4, 77), written.Entries.size());
  ExpectSameIndex(replayed, written.Index);
}

TEST(BlobJournalTest, ReplayStopsAtTheFirstEntryThatCannotBeTrusted) {
  const TJournaled written(77);
  // Where the second entry begins, which is also the answer expected when replay accepts the first
  // entry and stops there.
  const size_t first = written.Entries.size() - 64;  // the second entry: two runs, no free run
  struct TCase {
    const char* What;
    std::function<void(TBytes&)> Change;
    uint32_t Key;
    int64_t RecordLimit;
    size_t Replayed;
  };
  // An entry starts with its length, which the case of 5000 overwrites. The key ties a journal to
  // its image: with 78 instead of 77 the first entry is already refused and the result is 0. With
  // a limit of 3 records, numbers 0 to 2 exist, so the entry for record 3 is where replay stops.
  const TCase cases[] = {
      {"all of it", [](TBytes&) {}, 77, 4, written.Entries.size()},
      {"a cut entry", [](TBytes& e) { e.pop_back(); }, 77, 4, first},
      {"a changed byte", [&](TBytes& e) { e[first + 10] ^= 1; }, 77, 4, first},
      {"a length beyond the data", [&](TBytes& e) { SetIntAt(e, first, 5000); }, 77, 4, first},
      {"another image", [](TBytes&) {}, 78, 4, 0},
      {"a record the table no longer has", [](TBytes&) {}, 77, 3, first},
  };
  for (const TCase& c : cases) {
    TBytes entries = written.Entries;
    c.Change(entries);
    // A fresh index for each case, since a replay that stops halfway has already applied the
    // entries before that point.
    TaaBlobIndex replayed = SampleIndex();
    EXPECT_EQ(replayed.ApplyJournal(entries.data(), entries.size(), c.RecordLimit, c.Key), c.Replayed) << c.What;
  }
}

// ---------------------------------------------------------------- values in a table

const int kObs = 1;   // the memo column
// Columns are numbered two ways. The table counts all of its fields, so the memo is 1 and the
// graphic 2; the BLOB index counts only BLOB columns, so the memo is found at Header(r, 0).
const int kFoto = 2;  // the graphic column

const std::vector<TFieldDef> kFields = {{"NOME", ftString, 20}, {"OBS", ftMemo}, {"FOTO", ftGraphic}};

// Ten bytes are copied: "CLIENTE 7" with its terminator, or "CLIENTE 12" without. From 100 on the
// number is cut, so the record ID, not the name, tells records apart.
TBytes Record(const TEasyDataManager& table, uint32_t id) {
  TBytes record(table.Layout().recInfoBufferSize, 0);
  std::memcpy(record.data(), ("CLIENTE " + std::to_string(id)).c_str(), 10);
  table.Layout().SetRecordID(record.data(), id);
  return record;
}

// A table of kFields in a directory.
class BlobTableTest : public ::testing::Test {
protected:
  // The order of these members matters. The database needs the directory's path, and as members
  // are destroyed in reverse, the table goes first, then the database, then the directory with the
  // files.
  TTempDir Dir;
  TOwnDatabase Database{Dir.Path().string()};
  std::unique_ptr<TEasyDataManager> Table;

  // Compression, block size and password are set before CreateTable. An empty password means no
  // encryption. The ASSERT leaves only this function, so the test that called it goes on after a
  // failure.
  void Create(TCompressionLevel level = clNone, const std::string& password = "",
              int32_t blockSize = TaaBlobIndex::kBlockSize) {
    Table = std::make_unique<TEasyDataManager>("T", Database);
    Table->SetBlobCompression(level);
    Table->SetBlobBlockSize(blockSize);
    Table->SetPassword(password);
    Table->SetEncrypted(!password.empty());
    Table->CreateTable(kFields);
    ASSERT_EQ(Table->OpenTable(), otOk);
  }
  // IDs continue from the number of records present, so they start at 1 and may repeat after a
  // deletion.
  void AddRecords(int count) {
    for (int i = 0; i < count; ++i) {
      const TBytes record = Record(*Table, static_cast<uint32_t>(Table->RecordCount() + 1));
      Table->aaAddRecord(record.data(), -1);
    }
  }
  // The old manager is closed first, because the new one is constructed before the assignment
  // destroys the old. Only the password is given again; block size and compression are not, so
  // they must come from the files. The result is returned for the caller to check, as
  // otWrongPassword is one of the expected answers.
  TOpenTableResult Reopen(const std::string& password = "") {
    Table->CloseTable();
    Table = std::make_unique<TEasyDataManager>("T", Database);
    Table->SetPassword(password);
    return Table->OpenTable();
  }
  // Refers into the open table. Reopen replaces the table, so no reference to the index or to a
  // header may be kept across it.
  const TaaBlobIndex& Index() const { return Table->BlobStore()->Index(); }
  std::string FilePath(const char* ext) const { return Dir.File(std::string("T") + ext); }
};

// A 1000-byte memo takes two blocks of the default 512 bytes, or whole
// blocks of the size the table was created with, which it keeps.
TEST_F(BlobTableTest, AThousandByteMemoTakesWholeBlocks) {
  struct TCase {
    int32_t BlockSize;
    int32_t Blocks;
  };
  for (const TCase& c : {TCase{512, 2}, TCase{256, 4}, TCase{4096, 1}}) {
    SCOPED_TRACE(c.BlockSize);
    Create(clNone, "", c.BlockSize);
    AddRecords(1);
    Table->aaWriteBLOBValue(NoteText(1000), kObs, 0);
    // With clNone the stored size equals the true size. The blocks are the size divided by the
    // block size, rounded up: 1000 / 512 gives 2, 1000 / 256 gives 4, and 4096 holds it in 1.
    const TaaBLOBHeader& header = Index().Header(0, 0);
    EXPECT_EQ(header.size, 1000);
    EXPECT_EQ(header.trueSize, 1000);
    EXPECT_EQ(header.Parts, (TRuns{{0, c.Blocks}}));
    // Flushed before the file is measured. The last block is written whole, so two blocks of 512
    // make 1024 bytes for a memo of 1000.
    Table->FlushBuffers();
    EXPECT_EQ(std::filesystem::file_size(FilePath(".bdf")), static_cast<uintmax_t>(c.BlockSize * c.Blocks));
    ASSERT_EQ(Reopen(), otOk);
    EXPECT_EQ(Table->BlobBlockSize(), c.BlockSize);
    EXPECT_EQ(Table->aaReadBLOBValue(kObs, 0), NoteText(1000));
    EXPECT_EQ(Table->aaReadBLOBValue(kFoto, 0), "");
    // The next round creates a table of the same name in the same directory, so this one has to be
    // closed by then.
    Table->CloseTable();
  }
  EXPECT_THROW(Table->SetBlobBlockSize(0), Exception);
}

// Writing "" acts as a deletion: the header becomes empty and the two blocks go to the free list.
// The second half checks that the free list reaches the file.
TEST_F(BlobTableTest, AnEmptyValueReleasesItsBlocks) {
  Create();
  AddRecords(1);
  Table->aaWriteBLOBValue(NoteText(1000), kObs, 0);
  Table->aaWriteBLOBValue("", kObs, 0);
  EXPECT_TRUE(Index().Header(0, 0).Empty());
  EXPECT_EQ(Index().Header(0, 0).size, 0);
  EXPECT_EQ(Index().DeletedParts(), (TRuns{{0, 2}}));
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 0), "");
  ASSERT_EQ(Reopen(), otOk);
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 0), "");
  EXPECT_EQ(Index().DeletedParts(), (TRuns{{0, 2}}));
}

TEST_F(BlobTableTest, TheBlocksOfADeletedRecordAreReusedFirst) {
  Create();
  AddRecords(3);
  Table->aaWriteBLOBValue(NoteText(1500), kObs, 0);  // blocks 0..2
  // The second argument is the record's position. Record 2 moves to 0, and record 1, still without
  // a value, stays where it is.
  Table->aaDeleteRecord(-1, 0);
  EXPECT_EQ(Index().DeletedParts(), (TRuns{{0, 3}}));
  // 1000 bytes need two blocks, which are cut from the front of the free run {0, 3}; block 2 stays
  // free.
  Table->aaWriteBLOBValue(NoteText(1000, 1), kObs, 1);
  EXPECT_EQ(Index().Header(1, 0).Parts, (TRuns{{0, 2}}));
  EXPECT_EQ(Index().DeletedParts(), (TRuns{{2, 1}}));
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 1), NoteText(1000, 1));
}

// The 600 bytes took blocks 0 and 1. The new text would fit there but is given block 2, and the
// old blocks do not join the free list, unlike when a value is emptied or deleted.
TEST_F(BlobTableTest, ARewrittenValueLeavesItsOldBlocksAlone) {
  Create();
  AddRecords(1);
  Table->aaWriteBLOBValue(NoteText(600), kObs, 0);
  Table->aaWriteBLOBValue(NoteText(100, 2), kObs, 0);
  EXPECT_EQ(Index().Header(0, 0).Parts, (TRuns{{2, 1}}));
  EXPECT_TRUE(Index().DeletedParts().empty());
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 0), NoteText(100, 2));
}

TEST_F(BlobTableTest, DeletingARecordMovesTheLastRecordsValues) {
  Create();
  AddRecords(4);
  // Length and seed both depend on the record, so a memo that ends up at the wrong position cannot
  // pass for another.
  for (int r = 0; r < 4; ++r) Table->aaWriteBLOBValue(NoteText(300 + r, r), kObs, r);
  Table->aaWriteBLOBValue(RandomBytes(700, 3), kFoto, 3);
  Table->FlushBuffers();
  // Leaves records 0, 3 and 2 in that order. The next deletion takes position 2, the last, so
  // records 0 and 3 remain at positions 0 and 1, and the picture of record 3 must have moved with
  // its memo.
  Table->aaDeleteRecord(-1, 1);  // record 3 moves to 1
  Table->aaDeleteRecord(-1, 2);  // the last one: nothing moves
  // Run twice: first against the index in memory, then against what was written and read back.
  auto check = [&](const char* when) {
    ASSERT_EQ(Index().RecordCount(), 2) << when;
    EXPECT_EQ(Table->aaReadBLOBValue(kObs, 0), NoteText(300, 0)) << when;
    EXPECT_EQ(Table->aaReadBLOBValue(kObs, 1), NoteText(303, 3)) << when;
    EXPECT_EQ(Table->aaReadBLOBValue(kFoto, 1), RandomBytes(700, 3)) << when;
    EXPECT_EQ(Table->aaReadBLOBValue(kFoto, 0), "") << when;
  };
  check("before reopening");
  ASSERT_EQ(Reopen(), otOk);
  check("after reopening");
}

TEST_F(BlobTableTest, TheGraphicHeaderIsDroppedFromBitmapsOnly) {
  // The length is given because the text contains zero bytes and would otherwise end at the first
  // one.
  const std::string header("\x01\x00\x00\x01\x10\x20\x30\x40", 8);
  const std::string bitmap = "BM" + RandomBytes(100, 5);
  struct TCase {
    const char* What;
    int Column;
    std::string Value;
    std::string Stored;
  };
  // The eight bytes go only when "BM" follows them and the column is a graphic one. "header + B"
  // stops one letter short of that mark, so it is kept whole, and a memo is stored as it comes
  // even with the same content.
  const TCase cases[] = {
      {"a bitmap behind the header", kFoto, header + bitmap, bitmap},
      {"another picture behind the header", kFoto, header + "GIF89a", header + "GIF89a"},
      {"a bitmap without the header", kFoto, bitmap, bitmap},
      {"the header alone", kFoto, header + "B", header + "B"},
      {"a memo that looks like one", kObs, header + bitmap, header + bitmap},
  };
  Create();
  AddRecords(1);
  for (const TCase& c : cases) {
    Table->aaWriteBLOBValue(c.Value, c.Column, 0);
    EXPECT_EQ(Table->aaReadBLOBValue(c.Column, 0), c.Stored) << c.What;
  }
}

TEST_F(BlobTableTest, OnlyBlobColumnsHoldValues) {
  Create();
  AddRecords(1);
  // Column 0 is a plain string, 3 is one past the last field and -1 is below the first.
  for (int column : {0, 3, -1})
    EXPECT_THROW(Table->aaWriteBLOBValue("x", column, 0), Exception) << column;
  // With one record only position 0 exists, so 1 is the nearest invalid position.
  EXPECT_EQ(MessageOf([&] { Table->aaWriteBLOBValue("x", kObs, 1); }),
            "TEasyDataManager.aaWriteBLOBValue - invalid record Number, recPos = 1");
}

// A damaged index makes OpenTable answer otBlobIndexCorrupt and leave the table closed. With
// repairing set, the same call succeeds: the records are kept and their BLOB values are lost.
TEST_F(BlobTableTest, ADamagedIndexRefusesTheTableUnlessARepairRuns) {
  struct TCase {
    const char* What;
    std::function<void(TBytes&)> Damage;
  };
  const TCase cases[] = {
      {"emptied", [](TBytes& f) { f.clear(); }},
      {"cut short", [](TBytes& f) { f.resize(f.size() / 2); }},
      {"overwritten", [](TBytes& f) { std::fill(f.begin() + 4, f.end(), 0xAB); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Create();
    AddRecords(3);
    Table->aaWriteBLOBValue(NoteText(2000), kObs, 1);
    Table->CloseTable();
    TBytes index = ReadFileBytes(FilePath(".bif"));
    c.Damage(index);
    WriteFileBytes(FilePath(".bif"), index);
    // Kept for comparison after the refused opening, which must not change the records.
    const TBytes records = ReadFileBytes(FilePath(".dat"));

    Table = std::make_unique<TEasyDataManager>("T", Database);
    EXPECT_EQ(Table->OpenTable(), otBlobIndexCorrupt);
    EXPECT_FALSE(Table->Active());
    EXPECT_EQ(ReadFileBytes(FilePath(".dat")), records);

    // The same manager is used again, which shows that a refused opening leaves it able to open
    // the table later.
    Table->SetRepairing(true);
    ASSERT_EQ(Table->OpenTable(), otOk);
    EXPECT_EQ(Table->RecordCount(), 3);
    EXPECT_EQ(Table->aaReadBLOBValue(kObs, 1), "");
    Table->SetRepairing(false);
    ASSERT_EQ(Reopen(), otOk);  // the repaired index was written
    EXPECT_EQ(Index().RecordCount(), 3);
    // Removes the files, so that the next kind of damage starts from a new table.
    Table->DeleteTable();
  }
}

// Opening does not read the values, so the damage surfaces only when the value concerned is read,
// and the other values are unaffected.
TEST_F(BlobTableTest, ADamagedValueFailsItsChecksumAndTheTableStaysUsable) {
  Create();
  AddRecords(2);
  Table->aaWriteBLOBValue(NoteText(700), kObs, 0);
  Table->aaWriteBLOBValue(NoteText(700, 1), kObs, 1);
  Table->CloseTable();
  TBytes data = ReadFileBytes(FilePath(".bdf"));
  // Byte 10 belongs to record 0: its 700 bytes take blocks 0 and 1, and record 1 begins at byte
  // 1024. The table is not compressed, so nothing but the checksum can notice a single changed
  // bit.
  data[10] ^= 1;
  WriteFileBytes(FilePath(".bdf"), data);
  Table = std::make_unique<TEasyDataManager>("T", Database);
  ASSERT_EQ(Table->OpenTable(), otOk);
  EXPECT_EQ(MessageOf([&] { Table->aaReadBLOBValue(kObs, 0); }),
            "Error in TEasyDataManager.aaReadBLOBValue - crc error");
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 1), NoteText(700, 1));
  // Writing the value again makes the record readable, since the new value brings its own
  // checksum.
  Table->aaWriteBLOBValue("novo", kObs, 0);
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 0), "novo");
}

TEST_F(BlobTableTest, EncipheredValuesNeedThePassword) {
  Create(clNone, "senha");
  AddRecords(1);
  const std::string note = NoteText(900);
  Table->aaWriteBLOBValue(note, kObs, 0);
  ASSERT_EQ(Reopen("senha"), otOk);
  const TBytes data = ReadFileBytes(FilePath(".bdf"));
  // Looks for the first 20 bytes of the note in the data file. Reopen has closed the table before,
  // so the value is on disk and the search is not passing for lack of data.
  EXPECT_EQ(std::search(data.begin(), data.end(), note.begin(), note.begin() + 20), data.end());
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 0), note);
  // The password is taken away from a table that is already open; reading and writing must both
  // refuse instead of going on with plain bytes.
  Table->SetPassword("");
  EXPECT_EQ(MessageOf([&] { Table->aaReadBLOBValue(kObs, 0); }),
            "Error in TEasyDataManager.aaReadBLOBValue - no password specified.");
  EXPECT_EQ(MessageOf([&] { Table->aaWriteBLOBValue("x", kObs, 0); }),
            "Error in TEasyDataManager.aaWriteBLOBValue - no password specified.");
  EXPECT_EQ(Reopen("errada"), otWrongPassword);
}

TEST_F(BlobTableTest, AppendingRecordsWithoutValuesLeavesTheIndexFileAlone) {
  Create();
  AddRecords(2);
  Table->aaWriteBLOBValue(NoteText(800), kObs, 1);
  Table->FlushBuffers();
  const TBytes index = ReadFileBytes(FilePath(".bif"));
  // Each append is flushed on its own, so an index written at any of the five flushes would show
  // in the comparison below.
  for (int i = 0; i < 5; ++i) {
    AddRecords(1);
    Table->FlushBuffers();
  }
  EXPECT_EQ(ReadFileBytes(FilePath(".bif")), index);
  // A process that ends here leaves the index short: opening a copy of the
  // files adds the missing records, empty.
  TTempDir copyDir;
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"})
    std::filesystem::copy_file(FilePath(ext), copyDir.File(std::string("T") + ext));
  // A second database on the copied files, while the first table stays open. The copy shows the
  // state after a flush without the work that closing does.
  TOwnDatabase copy(copyDir.Path().string());
  TEasyDataManager other("T", copy);
  ASSERT_EQ(other.OpenTable(), otOk);
  // The index file still counts 2 records and the table 7, so opening has to add five empty ones.
  EXPECT_EQ(other.BlobStore()->RecordCount(), 7);
  EXPECT_EQ(other.aaReadBLOBValue(kObs, 1), NoteText(800));
  EXPECT_EQ(other.aaReadBLOBValue(kObs, 6), "");
  other.CloseTable();
  // Closing writes the whole index.
  Table->CloseTable();
  // The number of records is at offset 12 of the image, and it has caught up with the table.
  EXPECT_EQ(IntAt(Inflate(ReadFileBytes(FilePath(".bif"))), 12), 7);
}

// Entries are appended behind the image: the old bytes stay as a prefix and two values add less
// than 150 bytes, however many records the table has.
TEST_F(BlobTableTest, AValuePostedToATableCostsAJournalEntryNotANewIndex) {
  Create(clFastest);
  AddRecords(200);
  Table->aaWriteBLOBValue(NoteText(900), kObs, 10);
  Table->CloseTable();
  ASSERT_EQ(Reopen(), otOk);
  // Closing has written the whole index, so this is an image with no journal behind it, and its
  // size marks where the journal will begin.
  const TBytes image = ReadFileBytes(FilePath(".bif"));
  AddRecords(1);
  Table->aaWriteBLOBValue(NoteText(700, 1), kObs, 200);
  Table->aaWriteBLOBValue(NoteText(800, 2), kObs, 3);
  Table->FlushBuffers();
  const TBytes journaled = ReadFileBytes(FilePath(".bif"));
  // An ASSERT, because the subtraction in the next check is unsigned and would wrap if the file
  // had shrunk.
  ASSERT_GT(journaled.size(), image.size());
  EXPECT_LT(journaled.size() - image.size(), 150u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), journaled.begin()));

  // As a process that ends here leaves them: a copy of the files opens with
  // the journaled values.
  TTempDir copyDir;
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"})
    std::filesystem::copy_file(FilePath(ext), copyDir.File(std::string("T") + ext));
  {
    TOwnDatabase copy(copyDir.Path().string());
    TEasyDataManager other("T", copy);
    ASSERT_EQ(other.OpenTable(), otOk);
    EXPECT_EQ(other.aaReadBLOBValue(kObs, 10), NoteText(900));
    EXPECT_EQ(other.aaReadBLOBValue(kObs, 200), NoteText(700, 1));
    EXPECT_EQ(other.aaReadBLOBValue(kObs, 3), NoteText(800, 2));
  }

  // A newer image with the old journal left behind it (a process that died
  // before cutting the file) ignores that journal.
  Table->aaDeleteBLOBValue(kObs, 200);
  Table->FlushBuffers();
  TBytes newer = ReadFileBytes(FilePath(".bif"));
  // The deletion led to a new image and not to one more entry: the file is shorter than it was
  // with its journal.
  ASSERT_LT(newer.size(), journaled.size());
  // Everything from image.size() on is the old journal. Its entries are intact, so only the key of
  // the image they were written for can rule them out.
  newer.insert(newer.end(), journaled.begin() + static_cast<long>(image.size()), journaled.end());
  // Closed before the prepared file is written, because closing writes the index and would replace
  // it.
  Table->CloseTable();
  WriteFileBytes(FilePath(".bif"), newer);
  Table = std::make_unique<TEasyDataManager>("T", Database);
  ASSERT_EQ(Table->OpenTable(), otOk);
  // Had the old journal been replayed, the deleted memo of record 200 would be back.
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 200), "");
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 3), NoteText(800, 2));
}

// The same value is written and flushed 1500 times. The size is taken after each flush because the
// file shrinks again when the journal is folded in, and a look at the end could miss the peak.
TEST_F(BlobTableTest, TheJournalIsFoldedIntoANewImageWhenItGrowsLarge) {
  Create();
  AddRecords(1);
  uintmax_t largest = 0;
  for (int i = 0; i < 1500; ++i) {
    Table->aaWriteBLOBValue("valor " + std::to_string(i), kObs, 0);
    Table->FlushBuffers();
    largest = std::max(largest, std::filesystem::file_size(FilePath(".bif")));
  }
  EXPECT_LT(largest, 70u * 1024);
  ASSERT_EQ(Reopen(), otOk);
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 0), "valor 1499");
}

// The header and the index are separate files, so one can be older than the other. Here the index
// knows three records and the table two; the surplus one must go and its blocks must become free.
TEST_F(BlobTableTest, AnIndexWithMoreRecordsThanTheTableIsCutAtOpening) {
  Create();
  AddRecords(3);
  for (int r = 0; r < 3; ++r) Table->aaWriteBLOBValue(NoteText(600, r), kObs, r);
  Table->CloseTable();
  const TBytes longIndex = ReadFileBytes(FilePath(".bif"));
  ASSERT_EQ(Reopen(), otOk);
  Table->aaDeleteRecord(-1, 2);
  Table->CloseTable();
  // Written after the table is closed, since closing would overwrite it.
  WriteFileBytes(FilePath(".bif"), longIndex);  // as if the header had not been written

  Table = std::make_unique<TEasyDataManager>("T", Database);
  ASSERT_EQ(Table->OpenTable(), otOk);
  EXPECT_EQ(Index().RecordCount(), 2);
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 0), NoteText(600, 0));
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 1), NoteText(600, 1));
  // Each memo of 600 bytes takes two blocks, so the third record had blocks 4 and 5.
  EXPECT_EQ(Index().DeletedParts(), (TRuns{{4, 2}}));  // the dropped record's blocks
}

TEST_F(BlobTableTest, EmptyingDropsEveryValueAndBlock) {
  Create();
  AddRecords(2);
  Table->aaWriteBLOBValue(NoteText(3000), kObs, 0);
  // Puts blocks on the free list first, so the test shows that emptying clears that list along
  // with the values.
  Table->aaDeleteBLOBValue(kObs, 0);
  Table->EmptyTable();
  EXPECT_EQ(std::filesystem::file_size(FilePath(".bdf")), 0u);
  EXPECT_EQ(Inflate(ReadFileBytes(FilePath(".bif"))).size(), 24u);
  AddRecords(1);
  Table->aaWriteBLOBValue("depois", kObs, 0);
  // Block 0 as a new block, not a reused one: the data file has been cut to nothing, so blocks
  // left from before would point outside it.
  EXPECT_EQ(Index().Header(0, 0).Parts, (TRuns{{0, 1}}));
  ASSERT_EQ(Reopen(), otOk);
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 0), "depois");
}

TEST_F(BlobTableTest, RenamedAndCopiedTablesKeepTheirValues) {
  Create(clFastest);
  AddRecords(2);
  Table->aaWriteBLOBValue(NoteText(1500), kObs, 1);
  // The table stays open under its new name. FilePath still builds names with "T", so the next
  // check is that the old index file is gone.
  Table->RenameTable("U");
  ASSERT_TRUE(Table->Active());
  EXPECT_FALSE(std::filesystem::exists(FilePath(".bif")));
  EXPECT_EQ(Table->aaReadBLOBValue(kObs, 1), NoteText(1500));
  TTempDir otherDir;
  // Copied while the source is open; the copy is then opened through a database of its own in the
  // other directory.
  Table->CopyTable("V", otherDir.Path().string());
  TOwnDatabase other(otherDir.Path().string());
  TEasyDataManager copy("V", other);
  ASSERT_EQ(copy.OpenTable(), otOk);
  EXPECT_EQ(copy.aaReadBLOBValue(kObs, 1), NoteText(1500));
  EXPECT_EQ(copy.aaReadBLOBValue(kObs, 0), "");
}

TEST_F(BlobTableTest, ANewTableHasAnEmptyIndex) {
  Create();
  const TBytes image = Inflate(ReadFileBytes(FilePath(".bif")));
  ASSERT_EQ(image.size(), 24u);
  EXPECT_EQ(IntAt(image, 0), 512);
  // Three fields, but only the memo and the graphic count as BLOB columns.
  EXPECT_EQ(IntAt(image, 8), 2);
  EXPECT_EQ(std::filesystem::file_size(FilePath(".bdf")), 0u);
}

// ---------------------------------------------------------------- every coder and the cipher

struct TCoderCase {
  const char* Name;
  TCompressionLevel Level;
  const char* Password;
};

// Takes the table and its helpers from BlobTableTest and adds the parameter, so each coder runs on
// a new directory.
class BlobCoderTest : public BlobTableTest, public ::testing::WithParamInterface<TCoderCase> {};

TEST_P(BlobCoderTest, ValuesReadBackBeforeAndAfterFlushingAndReopening) {
  // The lengths 511, 512 and 513 lie on both sides of a block boundary. Random bytes barely
  // compress and may come out longer than they went in, while 2000 zero bytes shrink to almost
  // nothing and must not be taken for the end of a text.
  const std::vector<std::string> values = {"x", NoteText(511), NoteText(512), NoteText(513),
                                           RandomBytes(3000, 7), NoteText(70000, 9), std::string(2000, '\0')};
  Create(GetParam().Level, GetParam().Password);
  AddRecords(static_cast<int>(values.size()));
  for (size_t r = 0; r < values.size(); ++r) Table->aaWriteBLOBValue(values[r], kObs, static_cast<int64_t>(r));
  auto check = [&](const char* when) {
    for (size_t r = 0; r < values.size(); ++r)
      EXPECT_EQ(Table->aaReadBLOBValue(kObs, static_cast<int64_t>(r)), values[r]) << when << " value " << r;
  };
  // Before the flush the values are read from what has been written but not yet carried into the
  // data file; the two later checks read the same values from there.
  check("from the log");
  Table->FlushBuffers();
  check("after flushing");
  ASSERT_EQ(Reopen(GetParam().Password), otOk);
  check("after reopening");
  // Record 5 holds the note of 70000 bytes. Such repetitive text must shrink below a quarter,
  // 17500 bytes, which shows that the coder ran and the value was not stored as it is.
  const TaaBLOBHeader& text = Index().Header(5, 0);
  EXPECT_EQ(text.trueSize, 70000);
  if (GetParam().Level != clNone) {
    EXPECT_LT(text.size, 70000 / 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Coders, BlobCoderTest,
                         ::testing::Values(TCoderCase{"None", clNone, ""}, TCoderCase{"Zlib", clFastest, ""},
                                           TCoderCase{"PpmdDefault", clDefault, ""},
                                           TCoderCase{"PpmdMax", clMax, ""},
                                           TCoderCase{"EncipheredZlib", clFastest, "senha"},
                                           TCoderCase{"EncipheredPpmd", clDefault, "senha"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A damaged stream may fail in the decoder or only at the checksum, depending on the coder and the
// bytes, so only the start of the message is compared. What counts is that an Exception with the
// usual prefix comes out.
TEST_F(BlobTableTest, ADamagedCompressedValueIsAClearError) {
  for (TCompressionLevel level : {clFastest, clDefault, clMax}) {
    Create(level);
    AddRecords(1);
    Table->aaWriteBLOBValue(NoteText(5000), kObs, 0);
    Table->CloseTable();
    TBytes data = ReadFileBytes(FilePath(".bdf"));
    // Replaces bytes 2 to 39, which lie inside the compressed value because it starts at block 0.
    std::fill(data.begin() + 2, data.begin() + 40, 0x5A);
    WriteFileBytes(FilePath(".bdf"), data);
    Table = std::make_unique<TEasyDataManager>("T", Database);
    ASSERT_EQ(Table->OpenTable(), otOk);
    const std::string message = MessageOf([&] { Table->aaReadBLOBValue(kObs, 0); });
    // rfind with position 0 can match only at the very start, so the result 0 means that the
    // message begins with this text.
    EXPECT_EQ(message.rfind("Error in TEasyDataManager.aaReadBLOBValue - ", 0), 0u) << level << ": " << message;
    Table->DeleteTable();
  }
}

// ---------------------------------------------------------------- store modes

struct TModeCase {
  const char* Name;
  bool DatabaseFile;
  bool InMemory;
  bool Temporary;
};

class BlobStoreModeTest : public ::testing::TestWithParam<TModeCase> {};

// The same steps run over each kind of store, through the database manager and a connected dataset
// instead of a table built directly.
TEST_P(BlobStoreModeTest, ValuesSurviveFlushingAndReopening) {
  TTempDir dir;
  const std::string name = GetParam().DatabaseFile ? dir.File("db.edb") : dir.Path().string();
  // Declared before the database that is built on it, so it is destroyed after it.
  TPFSManager registry;
  TEasyDatabaseManager db(name, "", dfmNormal, false, false, registry);
  if (GetParam().DatabaseFile) db.CreateDatabase();
  // Only its address is used, as the identity of the dataset: the one given when connecting must
  // be given again when disconnecting.
  int dataset = 0;
  auto connect = [&] {
    std::shared_ptr<TEasyDataManager> table = db.GetDataManager("T");
    TConnectedDataset connected{};
    connected.Dataset = &dataset;
    connected.InMemory = GetParam().InMemory;
    connected.Temporary = GetParam().Temporary;
    table->ConnectDataset(connected);
    return table;
  };
  std::shared_ptr<TEasyDataManager> table = connect();
  table->SetBlobCompression(clFastest);
  table->CreateTable(kFields);
  ASSERT_EQ(table->OpenTable(), otOk);
  for (int r = 0; r < 20; ++r) {
    const TBytes record = Record(*table, r + 1);
    table->aaAddRecord(record.data(), -1);
    // Memo lengths run from 1 byte for record 0 to 1901 for record 19, and the seed differs too,
    // so each memo names its record.
    table->aaWriteBLOBValue(NoteText(100 * r + 1, r), kObs, r);
  }
  table->aaDeleteRecord(-1, 3);
  table->FlushBuffers();
  auto check = [&](const char* when) {
    ASSERT_EQ(table->RecordCount(), 19) << when;
    for (int r = 0; r < 19; ++r) {
      // Deleting record 3 moved the last one, 19, into its place; the others kept their positions.
      const int was = r == 3 ? 19 : r;
      EXPECT_EQ(table->aaReadBLOBValue(kObs, r), NoteText(100 * was + 1, was)) << when << " record " << r;
    }
  };
  check("after flushing");
  // A temporary table is not expected to outlast its connection. An in-memory table is: it opens
  // again here without CreateTable, since the database manager is still alive.
  if (!GetParam().Temporary) {
    table->DisconnectDataset(&dataset);
    table = connect();
    ASSERT_EQ(table->OpenTable(), otOk);
    check("after reopening");
  }
  table->DisconnectDataset(&dataset);
}

INSTANTIATE_TEST_SUITE_P(Stores, BlobStoreModeTest,
                         ::testing::Values(TModeCase{"DatabaseFile", true, false, false},
                                           TModeCase{"Directory", false, false, false},
                                           TModeCase{"InMemory", false, true, false},
                                           TModeCase{"Temporary", true, false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------- a writer killed while posting

// The memo that a post writes.
std::string PostNote(int post) { return NoteText(200 + 37 * post, post); }

// A child posts memos, flushing after each post, reports each completed post
// through a pipe and dies at a deterministic point: by a signal before or
// after a flush, or at the write that grows a file beyond a limit. The table
// opens again and holds every completed post.
TEST(BlobProcessTest, AKilledWriterLosesNoCompletedMemo) {
  // KillAtPost and FileGrowth exclude each other: a 0 in one means that the other decides where
  // the child dies.
  struct TCase {
    bool DatabaseFile;
    int KillAtPost;      // before its flush when odd, after it when even
    int64_t FileGrowth;  // else the growth at which the child dies
  };
  std::vector<TCase> cases;
  for (const bool file : {true, false}) {
    // The posts are 1, 4, 7, 10, 13 and 16, odd and even in turn, so half of the deaths fall
    // before the flush and half after it. With the four growths that makes ten cases per store.
    for (int post = 1; post <= 16; post += 3) cases.push_back({file, post, 0});
    for (int64_t growth : {1, 700, 5000, 30000}) cases.push_back({file, 0, growth});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.DatabaseFile ? "database file, " : "directory, ") +
                 (c.KillAtPost ? "post " + std::to_string(c.KillAtPost) : "growth " + std::to_string(c.FileGrowth)));
    TTempDir dir;
    const std::string name = c.DatabaseFile ? dir.File("db.edb") : dir.Path().string();
    {
      TPFSManager registry;
      TEasyDatabaseManager db(name, "", dfmNormal, false, false, registry);
      db.CreateDatabase();
      TEasyDataManager table("T", db);
      table.SetBlobCompression(clFastest);
      table.CreateTable(kFields);
    }
    // With a growth, every file of the table may grow that much beyond the
    // largest one once the table is open.
    const auto sizeLimit = [&]() -> int64_t {
      // Handed over as a function because the sizes are to be measured once the table is open, not
      // now. 0 means no limit, for the cases that die by a signal.
      if (c.FileGrowth == 0) return 0;
      int64_t largest = 0;
      for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        largest = std::max<int64_t>(largest, static_cast<int64_t>(entry.file_size()));
      return largest + c.FileGrowth;
    };
    const int completed = RunKilledWriter(name, c.KillAtPost, sizeLimit, [](TEasyDataManager& table, int post) {
      // Every third post rewrites an existing memo, the others add a record. Posts 1 and 2 create
      // records 0 and 1, post 3 rewrites record 0, posts 4 and 5 create 2 and 3, and post 6
      // rewrites record 1; the memos are then those of posts 3, 6, 4 and 5.
      int64_t recNo = post / 3 - 1;
      if (post % 3 != 0) {
        recNo = table.RecordCount();
        const TBytes record = Record(table, static_cast<uint32_t>(recNo + 1));
        table.aaAddRecord(record.data(), -1);
      }
      table.aaWriteBLOBValue(PostNote(post), kObs, recNo);
    });

    // The parent opens the files with a registry and a database of its own, as a new process would
    // after the child's death.
    TPFSManager registry;
    TEasyDatabaseManager db(name, "", dfmNormal, false, false, registry);
    TEasyDataManager table("T", db);
    ASSERT_EQ(table.OpenTable(), otOk);
    // The post under way when the child died may or may not have reached the
    // file; every completed one has.
    std::vector<int> holds;
    for (int64_t r = 0; r < table.RecordCount(); ++r) {
      // A memo is identified by building the notes of posts 1, 2, 3 and so on until one is equal.
      // Their lengths, 200 + 37 * post, all differ, so at most one matches. A memo that is empty
      // or torn matches none and counts as -1.
      const std::string memo = table.aaReadBLOBValue(kObs, r);
      int post = 1;
      while (post < 10000 && PostNote(post) != memo) ++post;
      holds.push_back(post < 10000 ? post : -1);
    }
    // Only two outcomes pass: the posts that were reported, or those and the next one entire. A
    // record added without its memo leaves a -1 in holds and fails both.
    EXPECT_TRUE(holds == PostsAfter(completed) || holds == PostsAfter(completed + 1)) << "completed " << completed;
    table.CloseTable();
  }
}

}  // namespace
