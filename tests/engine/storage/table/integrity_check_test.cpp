// The integrity check of a database file: a clean file has no findings; each
// kind of damage to a small container and its customer table is found at its
// place; unused space (a page marked in use that nothing references, bytes
// after the last record) is a leak, not damage; and
// many flipped, cut or rewritten bytes of a real small database never make
// the check crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/blob/blob_index.h"
#include "engine/storage/container/container_check.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/container/page_file_manager.h"
#include "engine/storage/files/pfs_manager.h"
#include "engine/storage/container/single_file_system.h"
#include "engine/storage/table/table_check.h"
#include "tests/support/file_bytes.h"
#include "tests/support/small_table.h"
#include "platform/sys/temp_dir.h"

namespace {

// BuildDatabase loops r from 0 to kRecords inclusive and then deletes one record. The swapped
// index entries case also computes an offset from this number, so it has to stay the true record
// count.
constexpr int kRecords = 29;  // of the customer table: 30 added, one deleted
// CustomerFields pushes OBS behind the small table's columns, and the memo writes name it by this
// number. If kCustomerFields grows, this has to move with it.
constexpr int kMemoColumn = 3;
// Page p starts in the file at kPartHeader + p * kPageSize, so page 1 is at 280 + 544 = 824.
// FlipDataByte and the page count of the random damage test both rest on this.
constexpr int64_t kPartHeader = 280;
constexpr int32_t kPageSize = 544;        // compact mode: 512 data bytes, one directory element per page
const std::string kPassword = "segredo";  // of the enciphered table

// A memo of a few blocks, different for each record.
std::string Memo(int recNo) {
  // Whole sentences are added until the text reaches 3000 characters: 72 of 42 characters (3024)
  // for a one-digit number, 70 of 43 (3010) for two digits. Thirty memos come to about 90,000
  // bytes, more than the 128 * 512 = 65,536 bytes one map page can cover. The map chain cases need
  // that second map page.
  std::string text;
  while (text.size() < 3000) text += "Observacao do cliente " + std::to_string(recNo) + ", contrato em dia. ";
  return text;
}

// The customer table's columns, and the enciphered table's (the small
// table's alone).
std::vector<TFieldDef> CustomerFields() {
  std::vector<TFieldDef> fields = kCustomerFields;
  fields.push_back({"OBS", ftMemo, 0, false});
  return fields;
}

// Computes a table's record layout from its column definitions alone, with no table open. The
// damage cases use it to find a record's offset in a .dat file and to work out which records a
// page holds, so it has to be given the same definitions the table was created with.
TRecordLayout LayoutOf(const std::vector<TFieldDef>& defs) {
  std::vector<TFieldHeader> fields;
  for (const TFieldDef& f : defs) fields.push_back({f.Name, f.DataType, SlotSizeOf(f.DataType, f.Size), f.Required});
  TableHeaderType header;
  header.fieldCount = static_cast<int32_t>(fields.size());
  return ComputeRecordLayout(header, fields);
}

// A compact database with the customer table, every column indexed, and a
// memo per customer, and an enciphered copy of the small table; its bytes.
// The usual changes went before: a record deleted, memos rewritten and
// deleted, an inner file grown, shrunk and deleted; a sound file they leave.
TBytes BuildDatabase(const TTempDir& dir) {
  const std::string name = dir.File("built.edb");
  {
    // This scope ends before the file is opened a second time below, so the database manager is
    // gone by the time TESingleFileSystem writes to the same container.
    TPFSManager registry;
    TEasyDatabaseManager db(name, "", dfmCompact, false, false, registry);
    db.CreateDatabase();
    EXPECT_NO_THROW(db.OpenESFSFile());
    TEasyDataManager table("CLIENTES", db);
    table.CreateTable(CustomerFields(), {}, true);
    EXPECT_EQ(table.OpenTable(), otOk);
    for (int r = 0; r <= kRecords; ++r) {
      // IDs are the record number plus one, which is why the expected places read "record 2 (ID
      // 3)". One number falls as r rises, the other climbs in steps of 2.5, and the names repeat
      // every seven records, so the indexes get opposite orders and duplicate keys.
      const TBytes record = CustomerRecord(table, r + 1, 1000 - r, "CLIENTE " + std::to_string(r % 7), r * 2.5);
      table.aaAddRecord(record.data(), -1);
      table.aaWriteBLOBValue(Memo(r), kMemoColumn, r);
    }
    table.FlushBuffers();
    // The cases below name only records 2 to 6 of this table, so the deletion at 20 and the memo
    // changes at 8 and 9 stay clear of them.
    table.aaDeleteRecord(-1, 20);
    table.aaWriteBLOBValue("curta", kMemoColumn, 8);
    table.aaWriteBLOBValue("", kMemoColumn, 9);
    table.CloseTable();
    TEasyDataManager secret("SIGILO", db);
    secret.SetEncrypted(true);
    secret.SetPassword(kPassword);
    secret.CreateTable(kCustomerFields);
    EXPECT_EQ(secret.OpenTable(), otOk);
    // Five records are enough for the altered record case, which needs record 3. They also make up
    // the "+ 5" in the expected number of checked records.
    for (int r = 0; r < 5; ++r) secret.aaAddRecord(CustomerRecord(secret, r + 1, r, "SIGILOSO", r).data(), -1);
    secret.CloseTable();
    db.CloseESFSFile();
  }
  {
    TESingleFileSystem fs(name, kOpenReadWrite);
    const int32_t handle = fs.FileCreate("LIXO.tmp");
    // At 512 data bytes per page, 20000 bytes take 40 data pages, and the cut to 3000 bytes leaves
    // a need for 6. The deletion then gives up the rest, so the fixture has been through page
    // release both by shrinking and by deleting.
    const std::string bytes(20000, 'x');
    fs.FileWrite(handle, bytes.data(), static_cast<int64_t>(bytes.size()));
    fs.FileSetSize(handle, 3000);
    fs.FileClose(handle);
    EXPECT_TRUE(fs.DeleteFile("LIXO.tmp"));
  }
  return ReadFileBytes(name);
}

// Builds the database on the first call and hands out the same bytes afterwards; tests write their
// own copy of them to disk. The directory is declared first because the build needs it, and it
// lives until the program ends. A failed expectation in the build is reported in whichever test
// calls this first.
const TBytes& Pristine() {
  static const TTempDir dir;
  static const TBytes bytes = BuildDatabase(dir);
  return bytes;
}

// Every finding of both checks.
std::vector<TCheckFinding> Check(const std::string& name, const std::string& password = kPassword) {
  TContainerCheckResult container = CheckContainer(name, password);
  std::vector<TCheckFinding> findings = container.Findings;
  // The table check needs a container that opens, so it is skipped otherwise and the container
  // findings stand alone. When both run, container findings come first in the list.
  if (container.Opened) {
    TPFSManager registry;
    TEasyDatabaseManager db(name, "", dfmCompact, false, true, registry);
    // A container damaged enough to make the database layer throw is a result here, not a test
    // failure: it becomes one more damage finding, and those gathered so far are kept. Only
    // Exception is caught; anything else escapes and fails the test.
    try {
      db.OpenESFSFile();
      const TTableCheckResult tables = CheckTables(db, password);
      findings.insert(findings.end(), tables.Findings.begin(), tables.Findings.end());
    } catch (const Exception&) {
      findings.push_back({csDamage, "tables", "the container does not open as a database"});
    }
  }
  return findings;
}

// One line per finding, as "severity place: text". Tests compare this text whole or print it when
// an expectation fails, so the order of the findings matters to them.
std::string Listing(const std::vector<TCheckFinding>& findings) {
  std::string text;
  for (const TCheckFinding& f : findings)
    text += std::string(f.Severity == csDamage ? "damage " : f.Severity == csLeak ? "leak " : "warning ") + f.Place +
            ": " + f.Text + "\n";
  return text;
}

// ---------------------------------------------------------------- editing the fixture

// The map pages and the data pages of an inner file.
struct TFilePages {
  std::vector<int32_t> Maps, Data;
};

// Follows the map chain from the directory element and collects the page numbers its map pages
// list. It must run on a file whose chain is still sound, since a looped chain would never reach
// -1; the damage cases therefore call it before they edit anything.
TFilePages PagesOf(const std::string& name, const std::string& inner) {
  TESingleFileSystem fs(name, kOpenReadOnly);
  const TDirectoryElement& element = fs.Directory().ReadItem(fs.Directory().FindByName(inner));
  // Rounds the size up to whole pages of 512 data bytes, as (size + 511) / 512: 512 bytes give 1
  // page, 513 give 2, and 0 gives none.
  const int64_t dataPages = (element.FileSize + kPageSize - 33) / (kPageSize - 32);
  TFilePages pages;
  TFFPage page = fs.PageManager().AllocPageBuffer();
  for (int32_t map = element.FirstMapPageNo; map != -1; map = page.Header.NextPageNo) {
    EXPECT_TRUE(fs.PageManager().ReadPage(page, map));
    pages.Maps.push_back(map);
    // A map page holds 512 / 4 = 128 page numbers. The second condition stops at the file's last
    // data page, because the entries after it on the final map page do not belong to the file.
    for (size_t i = 0; i < page.Data.size() / 4 && static_cast<int64_t>(pages.Data.size()) < dataPages; ++i) {
      int32_t dataPage;
      std::memcpy(&dataPage, &page.Data[4 * i], 4);
      pages.Data.push_back(dataPage);
    }
  }
  return pages;
}

// Rewrites a page through the page layer, so that its checksum stays right.
void EditPage(const std::string& name, int32_t pageNo, const std::function<void(TFFPage&)>& edit) {
  TPageFileManager pfm(name, kOpenReadWrite, "", "", "", false, 0, 0, -1);
  TFFPage page = pfm.AllocPageBuffer();
  // A failed ASSERT returns from this helper only. The calling test goes on, with the page
  // unedited, and has the failure on record.
  ASSERT_TRUE(pfm.ReadPage(page, pageNo));
  edit(page);
  ASSERT_TRUE(pfm.WritePage(page, pageNo));
}

// Changes the directory element of an inner file (one element per page in
// compact mode).
void EditElement(const std::string& name, const std::string& inner,
                 const std::function<void(TDirectoryElement&)>& edit) {
  int32_t pageNo = -1;
  {
    // The search has its own scope so that this read-only manager is closed before EditPage opens
    // the file for writing.
    TPageFileManager pfm(name, kOpenReadOnly, "", "", "", false, 0, 0, -1);
    TFFPage page = pfm.AllocPageBuffer();
    for (int32_t p = pfm.Header().DIRFirstPageNo; p != -1 && pageNo < 0; p = page.Header.NextPageNo) {
      ASSERT_TRUE(pfm.ReadPage(page, p));
      // The element sits at the start of the page data, so its name can be read in place, up to
      // the terminating zero. The match is exact and the first one wins; folders are not looked
      // at.
      if (std::string(reinterpret_cast<const char*>(page.Data.data()) + offsetof(TDirectoryElement, FileName)) == inner)
        pageNo = p;
    }
  }
  ASSERT_GT(pageNo, 0);
  EditPage(name, pageNo, [&](TFFPage& page) {
    // The element is copied out and back rather than edited through a cast pointer, as the page
    // buffer is plain bytes. The rest of the page stays as it was.
    TDirectoryElement element;
    std::memcpy(&element, page.Data.data(), sizeof element);
    edit(element);
    std::memcpy(page.Data.data(), &element, sizeof element);
  });
}

// Flips a byte of a page's data on disk: its checksum no longer matches.
void FlipDataByte(const std::string& name, int32_t pageNo) {
  TBytes bytes = ReadFileBytes(name);
  // The 32 skips the page header and the 40 picks a byte inside the data. For page 1 that is 280 +
  // 544 + 32 + 40 = 896. Writing past the page layer is the point: EditPage would bring the
  // checksum up to date and hide the damage.
  bytes[static_cast<size_t>(kPartHeader + int64_t{pageNo} * kPageSize + 32 + 40)] ^= 0x10;
  WriteFileBytes(name, bytes);
}

// Page 1 holds the map, one bit per page, where a set bit means free. Page n is bit (n - 1) % 8 of
// byte (n - 1) / 8, so page 10 is bit 1 of byte 1. The 512 data bytes reach as far as page 4096,
// which the fixture has to stay below.
void SetPFSBit(const std::string& name, int32_t pageNo, bool free) {
  EditPage(name, 1, [&](TFFPage& page) {
    const uint8_t mask = static_cast<uint8_t>(1u << ((pageNo - 1) % 8));
    uint8_t& byte = page.Data[static_cast<size_t>((pageNo - 1) / 8)];
    byte = free ? (byte | mask) : (byte & ~mask);
  });
}

TBytes ReadInner(TESingleFileSystem& fs, const std::string& inner) {
  const int32_t handle = fs.FileOpen(inner, kFileOpenRead);
  // The position returned by the first seek serves as the file's size. The second seek goes back
  // to the start, since reading begins at the current position.
  TBytes bytes(static_cast<size_t>(fs.FileSeek(handle, 2, 0)));
  fs.FileSeek(handle, 0, 0);
  EXPECT_EQ(fs.FileRead(handle, bytes.data(), static_cast<int64_t>(bytes.size())), static_cast<int64_t>(bytes.size()));
  fs.FileClose(handle);
  return bytes;
}

void WriteInner(TESingleFileSystem& fs, const std::string& inner, const TBytes& bytes) {
  const int32_t handle = fs.FileOpen(inner, kFileOpenReadWrite);
  fs.FileWrite(handle, bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing alone would leave the old tail in place when the new bytes are fewer. Setting the size
  // makes a shortened file really shorter, which the truncated table case relies on.
  fs.FileSetSize(handle, static_cast<int64_t>(bytes.size()));
  fs.FileClose(handle);
}

// Reads, edits and rewrites an inner file through the container layer. Page checksums and the page
// map stay right, so only the table check can notice what was changed. The edit may also change
// the length.
void EditInner(const std::string& name, const std::string& inner, const std::function<void(TBytes&)>& edit) {
  TESingleFileSystem fs(name, kOpenReadWrite);
  TBytes bytes = ReadInner(fs, inner);
  edit(bytes);
  WriteInner(fs, inner, bytes);
}

// Changes the BLOB index: decoded, edited, written back whole.
void EditBlobIndex(const std::string& name, const std::function<void(TaaBlobIndex&)>& edit) {
  EditInner(name, "CLIENTES.bif", [&](TBytes& bytes) {
    TaaBlobIndex index = TaaBlobIndex::Decode(bytes.data(), bytes.size(), 1, 4.5);
    edit(index);
    // The encoded index may differ in length from the old one; WriteInner sets the file size to
    // match.
    bytes = index.Encode();
  });
}

// ---------------------------------------------------------------- the checks

class IntegrityCheckTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh copy, so no damage carries over from one to the next.
  void SetUp() override { WriteFileBytes(FName, Pristine()); }

  TTempDir FDir;
  // FDir has to be declared before this member, because members are initialised in order of
  // declaration and this one asks it for a path.
  const std::string FName = FDir.File("db.edb");
};

TEST_F(IntegrityCheckTest, ACleanFileHasNoFindings) {
  const TContainerCheckResult container = CheckContainer(FName, "");
  EXPECT_TRUE(container.Opened);
  // Four files of CLIENTES and two of SIGILO. The deleted LIXO.tmp does not count.
  EXPECT_EQ(container.FilesChecked, 6);
  EXPECT_GT(container.PagesChecked, 50);
  EXPECT_EQ(Listing(Check(FName)), "");
  {
    TPFSManager registry;
    TEasyDatabaseManager db(FName, "", dfmCompact, false, true, registry);
    ASSERT_NO_THROW(db.OpenESFSFile());
    const TTableCheckResult tables = CheckTables(db, kPassword);
    EXPECT_EQ(tables.TablesChecked, 2);
    EXPECT_EQ(tables.RecordsChecked, kRecords + 5);
  }
  EXPECT_EQ(ReadFileBytes(FName), Pristine()) << "the check changed the file";
}

TEST_F(IntegrityCheckTest, EachDamageIsFoundAtItsPlace) {
  // Damage edits the file and returns the place where the finding should appear, worked out from
  // the sound file. Text need only be part of the message, and further findings are allowed, since
  // one damage often shows in several places.
  struct TCase {
    const char* What;
    std::function<std::string(const std::string& name)> Damage;  // returns the place expected
    const char* Text;                                            // part of the finding's text
  };
  const TCase cases[] = {
      {"a flipped byte in a data page",
       [](const std::string& name) {
         const int32_t page = PagesOf(name, "CLIENTES.dat").Data[0];
         FlipDataByte(name, page);
         return "page " + std::to_string(page);
       },
       "a data page of \\CLIENTES.dat: its checksum does not match"},
      {"the records on a damaged page",
       [](const std::string& name) {
         FlipDataByte(name, PagesOf(name, "CLIENTES.dat").Data[3]);
         const TRecordLayout layout = LayoutOf(CustomerFields());
         const int64_t pageData = kPageSize - 32;
         // Data[3] holds bytes 1536 to 2047 of the inner file. Taking off the table header and
         // dividing by the record size, rounded down, gives the records that contain the first and
         // the last of those bytes. Records that only partly lie on the page are thus included.
         return "CLIENTES, records " +
                std::to_string((3 * pageData - layout.tableHeaderSize) / layout.recInfoBufferSize) + "-" +
                std::to_string((4 * pageData - 1 - layout.tableHeaderSize) / layout.recInfoBufferSize);
       },
       "cannot be read from CLIENTES.dat"},
      {"a page marked free while used",
       [](const std::string& name) {
         const int32_t page = PagesOf(name, "CLIENTES.idx").Data[0];
         SetPFSBit(name, page, true);
         return "page " + std::to_string(page);
       },
       "a data page of \\CLIENTES.idx is marked free in the PFS map"},
      {"a page in two maps",
       [](const std::string& name) {
         const int32_t shared = PagesOf(name, "CLIENTES.dat").Data[0];
         // Replaces the first entry of the index file's map, so that both files now list the same
         // page. The page itself is untouched and its checksum still matches.
         EditPage(name, PagesOf(name, "CLIENTES.idx").Maps[0],
                  [&](TFFPage& page) { std::memcpy(page.Data.data(), &shared, 4); });
         return "page " + std::to_string(shared);
       },
       "used twice: as a data page of \\CLIENTES.dat and as a data page of \\CLIENTES.idx"},
      {"a looped directory chain",
       [](const std::string& name) {
         TPageFileManager pfm(name, kOpenReadOnly, "", "", "", false, 0, 0, -1);
         const int32_t first = pfm.Header().DIRFirstPageNo;
         TFFPage page = pfm.AllocPageBuffer();
         EXPECT_TRUE(pfm.ReadPage(page, first));
         // The second directory page is pointed back at the first. There is a second one because
         // compact mode keeps one element per page and the database has six files.
         EditPage(name, page.Header.NextPageNo, [&](TFFPage& second) { second.Header.NextPageNo = first; });
         return std::string("directory");
       },
       "its chain loops back to page"},
      {"a looped map chain",
       [](const std::string& name) {
         const TFilePages pages = PagesOf(name, "CLIENTES.bdf");
         EXPECT_GE(pages.Maps.size(), 2u) << "the BLOB data should need two map pages";
         // The first map page becomes its own successor. The file must need a second map page for
         // the link to matter, hence the expectation above.
         EditPage(name, pages.Maps[0], [&](TFFPage& page) { page.Header.NextPageNo = pages.Maps[0]; });
         return std::string("file \\CLIENTES.bdf");
       },
       "its page-map chain loops back to page"},
      {"a file size beyond the container",
       [](const std::string& name) {
         // At 512 bytes a page this size would need 2^41 pages. The shift is done in 64 bits
         // because it would overflow an int.
         EditElement(name, "CLIENTES.idx", [](TDirectoryElement& element) { element.FileSize = int64_t{1} << 50; });
         return std::string("file \\CLIENTES.idx");
       },
       "bytes needs more pages than the container has"},
      {"a truncated table data file",
       [](const std::string& name) {
         // Losing ten bytes is damage, while ten bytes too many are only a leak;
         // UnusedSpaceIsALeak covers that side.
         EditInner(name, "CLIENTES.dat", [](TBytes& bytes) { bytes.resize(bytes.size() - 10); });
         return std::string("CLIENTES.dat");
       },
       "its header and column definitions cannot be read"},
      {"two index entries swapped",
       [](const std::string& name) {
         // The last index's order ends the file.
         EditInner(name, "CLIENTES.idx", [](TBytes& bytes) {
           // The order is one 4-byte entry per record, so it fills the last 4 * 29 = 116 bytes.
           // Entries 0 and 10 change places; both stay valid record numbers, and only their order
           // is wrong.
           uint8_t* order = bytes.data() + bytes.size() - 4 * kRecords;
           std::swap_ranges(order, order + 4, order + 4 * 10);
         });
         return std::string("CLIENTES, index @VALOR");
       },
       "out of key order"},
      {"a byte of an enciphered record altered",
       [](const std::string& name) {
         EditInner(name, "SIGILO.dat",
                   [](TBytes& bytes) { bytes[LayoutOf(kCustomerFields).RecordOffset(3) + 2] ^= 4; });
         return std::string("SIGILO, record 3 (ID 4)");
       },
       "its checksum text does not match its data"},
      {"a BLOB checksum text altered",
       [](const std::string& name) {
         // Only the checksum text kept in the index changes, not the memo. The finding therefore
         // names the record and column and not a page. The second argument picks the table's only
         // BLOB column.
         EditBlobIndex(name, [](TaaBlobIndex& index) { index.Header(2, 0).crc32[3] ^= 1; });
         return std::string("CLIENTES, record 2 (ID 3), column OBS");
       },
       "crc error"},
      {"a BLOB block shared by two values",
       [](const std::string& name) {
         // Record 5 now points at the blocks of record 4. The place is the BLOB data file, and the
         // text names both users of the block.
         EditBlobIndex(name, [](TaaBlobIndex& index) { index.Header(5, 0).Parts = index.Header(4, 0).Parts; });
         return std::string("CLIENTES.bdf");
       },
       "is used twice: by CLIENTES, record 4 (ID 5), column OBS and by CLIENTES, record 5 (ID 6), column OBS"},
      {"a record of zeros (its page copied as zeros)",
       [](const std::string& name) {
         const TRecordLayout layout = LayoutOf(CustomerFields());
         EditInner(name, "CLIENTES.dat", [&](TBytes& bytes) {
           std::fill_n(bytes.begin() + layout.RecordOffset(6), layout.recInfoBufferSize, 0);
         });
         // No ID is given in this place, unlike the other records, because the ID was among the
         // bytes set to zero.
         return std::string("CLIENTES, record 6");
       },
       "all its bytes are zero: the record is lost"},
      // The directory's fields, behind valid checksums.
      {"a folder flag set on a table's record file",
       [](const std::string& name) {
         EditElement(name, "CLIENTES.dat", [](TDirectoryElement& element) { element.IsFolder = 1; });
         return std::string("file \\CLIENTES.dat");
       },
       "it is marked as a folder, but has a page map"},
      {"a table without its record file",
       [](const std::string& name) {
         // The same edit as in the case before, looked at from the table's side: a .dat file
         // marked as a folder no longer counts as the table's record file.
         EditElement(name, "CLIENTES.dat", [](TDirectoryElement& element) { element.IsFolder = 1; });
         return std::string("table \\CLIENTES");
       },
       "it has CLIENTES.idx, CLIENTES.bif, CLIENTES.bdf but not CLIENTES.dat"},
      {"a table with one of its BLOB files",
       [](const std::string& name) {
         // The deletion goes through the engine, so the container itself stays sound and only the
         // set of table files is incomplete. The temporary object is gone at the end of the
         // statement, before the check opens the file.
         EXPECT_TRUE(TESingleFileSystem(name, kOpenReadWrite).DeleteFile("CLIENTES.bdf"));
         return std::string("table \\CLIENTES");
       },
       "it has CLIENTES.dat, CLIENTES.idx, CLIENTES.bif but not CLIENTES.bdf"},
      {"a deleted flag of 2",
       [](const std::string& name) {
         EditElement(name, "CLIENTES.bif", [](TDirectoryElement& element) { element.IsDeleted = 2; });
         return std::string("file \\CLIENTES.bif");
       },
       "its deleted flag is 2, not 0 or 1"},
      {"an own-password flag of 7",
       [](const std::string& name) {
         EditElement(name, "CLIENTES.idx", [](TDirectoryElement& element) { element.EncMethod = 7; });
         return std::string("file \\CLIENTES.idx");
       },
       "its own-password flag is 7, not 0 or 1"},
      {"a deleted file that still has its pages",
       [](const std::string& name) {
         // Sets the flag alone. LIXO.tmp, which the engine deleted itself, gives no such finding
         // in the clean file.
         EditElement(name, "CLIENTES.bif", [](TDirectoryElement& element) { element.IsDeleted = 1; });
         return std::string("file \\CLIENTES.bif");
       },
       "it is marked deleted, but has a page map: a compaction keeps its data"},
      {"a name with a path separator",
       [](const std::string& name) {
         EditElement(name, "SIGILO.idx", [](TDirectoryElement& element) { element.FileName[2] = '/'; });
         return std::string("file \\SI/ILO.idx");
       },
       "its name is not a valid name"},
      {"an empty name",
       [](const std::string& name) {
         EditElement(name, "SIGILO.idx", [](TDirectoryElement& element) { element.FileName[0] = 0; });
         return std::string("file \\");
       },
       "its name is not a valid name"},
      {"a file whose folder is gone",
       [](const std::string& name) {
         EditElement(name, "SIGILO.idx", [](TDirectoryElement& element) { element.ParentID = 400; });
         // The question mark stands where the folder's path would be, as it cannot be resolved.
         return std::string("file ?\\SIGILO.idx");
       },
       "its folder (directory element 400) does not exist: a compaction keeps its data"},
      {"a page-map chain shorter than the size",
       [](const std::string& name) {
         // One map page covers 128 data pages, or 65,536 bytes, and the BLOB data is larger than
         // that, so the chain now ends too early for the file's size.
         EditPage(name, PagesOf(name, "CLIENTES.bdf").Maps[0], [](TFFPage& page) { page.Header.NextPageNo = -1; });
         return std::string("file \\CLIENTES.bdf");
       },
       "map pages, but its page-map chain ends after 1"},
      {"a file cut inside a page",
       [](const std::string& name) {
         TBytes bytes = ReadFileBytes(name);
         // A hundred bytes are less than one page of 544, so the last page loses its end and the
         // file no longer stops on a page boundary.
         bytes.resize(bytes.size() - 100);
         WriteFileBytes(name, bytes);
         return std::string("header");
       },
       "the file ends inside page"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The cases share one file name, so the file is put back before each of them; otherwise the
    // damages would add up.
    WriteFileBytes(FName, Pristine());
    const std::string place = c.Damage(FName);
    const std::vector<TCheckFinding> findings = Check(FName);
    const bool found = std::any_of(findings.begin(), findings.end(), [&](const TCheckFinding& f) {
      return f.Severity == csDamage && f.Place == place && f.Text.find(c.Text) != std::string::npos;
    });
    EXPECT_TRUE(found) << "expected at " << place << ": " << c.Text << "\nfound:\n" << Listing(findings);
  }
}

// Callers size their buffers by an inner file's size: a size that no page
// map of the container could back is refused when the file opens, so the
// table cannot open (rather than allocate it). A compaction that keeps
// damaged files refuses to lose that file and changes nothing; one that
// drops them drops it, and the table opens again with all its records.
TEST_F(IntegrityCheckTest, ASizeNoPageMapCanBackIsRefusedAtOpen) {
  for (const bool withoutMap : {false, true}) {
    SCOPED_TRACE(withoutMap ? "a size without a page map" : "a size beyond the container");
    WriteFileBytes(FName, Pristine());
    EditElement(FName, "CLIENTES.idx", [&](TDirectoryElement& element) {
      // The two variants fail for different reasons: 2^50 bytes need more pages than exist, while
      // 100 bytes need just one page but have no map to list it.
      element.FileSize = withoutMap ? 100 : int64_t{1} << 50;
      if (withoutMap) element.FirstMapPageNo = -1;
    });
    {
      TESingleFileSystem fs(FName, kOpenReadOnly);
      EXPECT_EQ(fs.FileOpen("CLIENTES.idx", kFileOpenRead), kErrReadPageData);
    }
    // Returns the record count, or -1 when the table does not open. It builds a new registry and
    // manager for each call, so nothing remembered from before the repair can affect the result.
    auto openTable = [&] {
      TPFSManager registry;
      TEasyDatabaseManager db(FName, "", dfmCompact, false, true, registry);
      TEasyDataManager table("CLIENTES", db);
      const TOpenTableResult opened = table.OpenTable();
      const int64_t records = opened == otOk ? table.RecordCount() : -1;
      table.CloseTable();
      return records;
    };
    EXPECT_EQ(openTable(), -1);
    // A compaction would lose the file: it refuses and changes nothing.
    const TBytes damaged = ReadFileBytes(FName);
    std::string log;
    EXPECT_FALSE(TESingleFileSystem(FName, kOpenReadWrite).Repair(log, false));
    EXPECT_EQ(log,
              "File \"\\CLIENTES.idx\" cannot be saved: its page map cannot be read.\r\n"
              "RepairFile refused: the files above cannot be saved. Original file kept.\r\n");
    EXPECT_TRUE(ReadFileBytes(FName) == damaged);
    // Dropping damaged files accepts the loss, and says so.
    log.clear();
    // Repair returns false here too, although it did its work, because a file was lost. The log is
    // what tells this outcome from the refusal above.
    EXPECT_FALSE(TESingleFileSystem(FName, kOpenReadWrite).Repair(log, true));
    EXPECT_EQ(log, "File \"\\CLIENTES.idx\" deleted. \r\n");
    // The records live in CLIENTES.dat, so all 29 are still there without the dropped index file.
    EXPECT_EQ(openTable(), kRecords);
  }
}

// Space that nothing uses loses no data: a leak, not damage.
TEST_F(IntegrityCheckTest, UnusedSpaceIsALeak) {
  struct TCase {
    const char* What;
    std::function<std::string(const std::string& name)> Waste;  // returns the place expected
  };
  const TCase cases[] = {
      {"a page marked in use that nothing uses",
       [](const std::string& name) {
         int32_t freePage = -1;
         {
           TESingleFileSystem fs(name, kOpenReadOnly);
           // Looks for the lowest page marked free. The file system is closed again before
           // SetPFSBit writes to the file.
           for (int32_t p = 1; p < fs.Header().TOTALPageCount && freePage < 0; ++p)
             if (fs.FreeSpaceManager().IsPageFree(p)) freePage = p;
         }
         EXPECT_GT(freePage, 0);
         SetPFSBit(name, freePage, false);
         return "page " + std::to_string(freePage);
       }},
      {"bytes after the last record",
       [](const std::string& name) {
         // Ten zero bytes are too few to make up another record, so they are reported as waste and
         // not as a lost record.
         EditInner(name, "CLIENTES.dat", [](TBytes& bytes) { bytes.resize(bytes.size() + 10, 0); });
         return std::string("CLIENTES.dat");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFileBytes(FName, Pristine());
    const std::string place = c.Waste(FName);
    const std::vector<TCheckFinding> findings = Check(FName);
    // Exactly one finding is expected: the wasted space must not set off any other complaint.
    ASSERT_EQ(findings.size(), 1u) << Listing(findings);
    EXPECT_EQ(findings[0].Severity, csLeak);
    EXPECT_EQ(findings[0].Place, place);
  }
}

TEST_F(IntegrityCheckTest, AnEncipheredTableIsCheckedOnlyWithItsPassword) {
  struct TCase {
    std::string Password;
    const char* Text;
  };
  for (const TCase& c : {TCase{"", "it is enciphered and no password was given"},
                         TCase{"errado", "the password deciphers none of its records"}}) {
    const std::vector<TCheckFinding> findings = Check(FName, c.Password);
    // CLIENTES is not enciphered, so a missing or wrong password leaves it without findings, and
    // the one entry has to be about SIGILO.
    ASSERT_EQ(findings.size(), 1u) << Listing(findings);
    EXPECT_EQ(findings[0].Place, "SIGILO");
    EXPECT_NE(findings[0].Text.find(c.Text), std::string::npos) << findings[0].Text;
  }
}

// A value no program stores for its column's type is a warning: readable, but
// suspect. The first record holds a sound value of each type; each other one
// spoils one of them.
TEST_F(IntegrityCheckTest, ImpossibleValuesAreWarnings) {
  struct TCase {
    TFieldDef Column;
    std::function<void(uint8_t*)> Sound, Impossible;
    const char* Text;
  };
  // The limits are tested at their edge where there is one: 86400000 ms is exactly 24 hours, one
  // more than the last valid time. The sound date and time is the sound date's day 738000 turned
  // into milliseconds, worked out in double because an int could not hold it.
  const TCase cases[] = {
      {{"DIA", ftDate, 0, false}, [](uint8_t* p) { StoreValue<int32_t>(p, 738000); },
       [](uint8_t* p) { StoreValue<int32_t>(p, 0); }, "a date of day 0, before year 1 or after 9999"},
      {{"HORA", ftTime, 0, false}, [](uint8_t* p) { StoreValue<int32_t>(p, 3600000); },
       [](uint8_t* p) { StoreValue<int32_t>(p, 86400000); }, "a time of 86400000 ms, outside a day"},
      {{"ATIVO", ftBoolean, 0, false}, [](uint8_t* p) { *p = 1; }, [](uint8_t* p) { *p = 2; },
       "a boolean of 2, not 0 or 1"},
      {{"QUANDO", ftDateTime, 0, false}, [](uint8_t* p) { StoreValue<double>(p, 738000 * 86400000.0); },
       [](uint8_t* p) { StoreValue<double>(p, -1); }, "a date and time of -1 ms, before year 1 or after 9999"},
  };
  const std::string name = FDir.File("values.edb");
  {
    TPFSManager registry;
    TEasyDatabaseManager db(name, "", dfmCompact, false, false, registry);
    db.CreateDatabase();
    ASSERT_NO_THROW(db.OpenESFSFile());
    TEasyDataManager table("VALORES", db);
    std::vector<TFieldDef> fields;
    for (const TCase& c : cases) fields.push_back(c.Column);
    table.CreateTable(fields);
    ASSERT_EQ(table.OpenTable(), otOk);
    const TRecordLayout& layout = table.Layout();
    // One record more than there are cases. Record 0 has sound values throughout, and record r
    // spoils column r - 1 only: record 2, for instance, gets the impossible HORA while its other
    // three columns stay sound.
    for (size_t r = 0; r <= std::size(cases); ++r) {
      TBytes record(layout.recInfoBufferSize, 0);
      for (size_t f = 0; f < std::size(cases); ++f)
        (f + 1 == r ? cases[f].Impossible : cases[f].Sound)(&record[layout.fieldOffsets[f]]);
      layout.SetRecordID(record.data(), static_cast<uint32_t>(r + 1));
      table.aaAddRecord(record.data(), -1);
    }
    table.CloseTable();
    db.CloseESFSFile();
  }
  std::string expected;
  // Case f was spoiled in record f + 1, whose ID is f + 2, so DIA is expected at record 1 (ID 2).
  // Comparing the whole listing also proves that the sound values raise no warning.
  for (size_t f = 0; f < std::size(cases); ++f)
    expected += "warning VALORES, record " + std::to_string(f + 1) + " (ID " + std::to_string(f + 2) + "), column " +
                cases[f].Column.Name + ": " + cases[f].Text + "\n";
  EXPECT_EQ(Listing(Check(name)), expected);
}

// Flips and cuts bytes of the file, rewrites page contents behind valid
// checksums and overwrites bytes of the table's files, many times over, each
// from a fixed seed: the check must always finish with its findings.
TEST_F(IntegrityCheckTest, DamagedFilesNeverMakeTheCheckCrash) {
  const char* const inner[] = {"CLIENTES.dat", "CLIENTES.idx", "CLIENTES.bif",
                               "CLIENTES.bdf", "SIGILO.dat",   "SIGILO.idx"};
  // One generator runs through all the rounds, so the damage in a round depends on the draws
  // before it, and a failing round can be repeated only by running those before it too. The raw
  // output is used because the standard fixes it, while its distributions may differ between
  // libraries.
  std::mt19937 random(20261216);
  // Gives 0 to n - 1. n must not be 0, as the remainder would be undefined.
  auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TBytes bytes = Pristine();
    const int pageCount = static_cast<int>((bytes.size() - kPartHeader) / kPageSize);
    switch (round % 4) {
      case 0:  // raw bytes of the file
        // The mask is 1 to 255 and never 0, so each step changes the byte it hits. One to five
        // bytes are hit, depending on the round.
        for (int k = 0; k < 1 + round % 5; ++k) bytes[below(bytes.size())] ^= static_cast<uint8_t>(1 + below(255));
        WriteFileBytes(FName, bytes);
        break;
      case 1:  // the file cut short
        // The new length is anything from 0 to one byte short of the whole, so cuts inside the
        // header and an empty file are possible.
        bytes.resize(below(bytes.size()));
        WriteFileBytes(FName, bytes);
        break;
      case 2:  // a page's header or data rewritten, its checksum right
        WriteFileBytes(FName, bytes);
        // Picks a page from 1 to pageCount - 1; page 0 is left out. One time in three the link is
        // changed, otherwise the data.
        EditPage(FName, 1 + static_cast<int32_t>(below(pageCount - 1)), [&](TFFPage& page) {
          if (below(3) == 0) {
            // The link ranges from -2 to pageCount + 1. That takes in the end mark -1, a negative
            // number that is no end mark, links back into a chain, and two pages past the end of
            // the file.
            page.Header.NextPageNo = static_cast<int32_t>(below(pageCount + 4)) - 2;
          } else {
            for (int k = 0; k < 1 + round % 7; ++k) page.Data[below(page.Data.size())] = static_cast<uint8_t>(random());
          }
        });
        break;
      default:  // bytes of a table file rewritten
        WriteFileBytes(FName, bytes);
        EditInner(FName, inner[below(std::size(inner))], [&](TBytes& file) {
          // The test for an empty file keeps below from being called with 0.
          for (int k = 0; k < 1 + round % 6 && !file.empty(); ++k)
            file[below(file.size())] = static_cast<uint8_t>(random());
        });
    }
    // The findings are ignored, since random damage may hit unused space and show nothing. The
    // round passes if the call returns; an exception that Check does not catch fails the test.
    Check(FName);
  }
}

}  // namespace
