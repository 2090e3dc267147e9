// Damaged and hostile containers: thousands of small mutations of a real
// container (flipped bytes, overwritten words, truncation), each opened,
// searched, read and written. Every one must end in a clear error or in a
// working container, never in a crash, a hang or a runaway allocation. And
// one class of damage after another, crafted behind valid checksums
// (directory fields, page-map chains, header counts), each with what the
// integrity check must report for it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "engine/storage/codec/checksums.h"
#include "engine/storage/container/container_check.h"
#include "engine/storage/container/page_file_manager.h"
#include "engine/storage/container/single_file_system.h"
#include "platform/sys/exception.h"
#include "platform/sys/temp_dir.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Brings the file from its current bytes to the wanted ones by writing only
// what differs: rewriting the whole file every round would make the test
// wait for the disk.
void UpdateFile(const std::string& path, std::string& current, const std::string& wanted) {
  if (current.size() != wanted.size()) {
    std::filesystem::resize_file(path, wanted.size());
    current.resize(wanted.size(), '\0');
  }
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (current[i] == wanted[i]) continue;
    size_t end = i;
    while (end < wanted.size() && current[end] != wanted[end]) ++end;
    file.seekp(static_cast<std::streamoff>(i));
    file.write(wanted.data() + i, static_cast<std::streamsize>(end - i));
    i = end;
  }
  current = wanted;
}

// A small container with folders, several pages per file and, when a
// password is given, encryption.
std::string MakeContainer(const TTempDir& dir, std::string_view password) {
  const std::string name = dir.File("seed.edb");
  TESingleFileSystem fs(name, kOpenCreate, password, {}, {}, false, 544, 2);
  fs.CreateDir("docs");
  for (int i = 0; i < 6; ++i) {
    int32_t h = fs.FileCreate((i % 2 ? "docs\\f" : "f") + std::to_string(i), i == 5 ? "own" : "");
    std::string data(static_cast<size_t>(300 + i * 700), static_cast<char>('a' + i));
    fs.FileWrite(h, data.data(), static_cast<int64_t>(data.size()));
    fs.FileClose(h);
  }
  fs.DeleteFile("f2");
  return ReadFile(name);
}

// Uses the container as the engine would: search, read, write, delete. The
// container is read from disk into memory, so that the thousands of rounds
// do not wait for the disk.
void Exercise(const std::string& name, std::string_view password) {
  TESingleFileSystem fs(name, kOpenReadWrite, password, {}, {}, true);
  for (const char* mask : {"*", "docs\\*"}) {
    TSearchRec rec;
    std::vector<std::string> names;
    for (int32_t r = fs.FindFirst(mask, faAnyFile, rec); r == 0; r = fs.FindNext(rec))
      if (!rec.IsFolder) names.push_back(std::string(mask).substr(0, 5) == "docs\\" ? "docs\\" + rec.Name : rec.Name);
    fs.FindClose(rec);
    for (const std::string& file : names) {
      int32_t h = fs.FileOpen(file, kFileOpenReadWrite);
      if (h < 0) continue;
      char buffer[1024];
      while (fs.FileRead(h, buffer, sizeof buffer) == static_cast<int64_t>(sizeof buffer)) {
      }
      fs.FileWrite(h, "more", 4);
      fs.FileSetSize(h, 100);
      fs.FileClose(h);
    }
    if (!names.empty()) fs.DeleteFile(names[0]);
  }
  int32_t h = fs.FileCreate("new");
  if (h >= 0) fs.FileWrite(h, "fresh data", 10);
}

void PutInt32(std::string& bytes, size_t at, int32_t value) {
  for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A plausible but wrong 32-bit value: small, negative or huge.
int32_t WrongValue(std::mt19937& random) {
  const int32_t values[] = {-1, 0, 1, 2, 7, 1000, 0x7FFFFFFF, static_cast<int32_t>(random())};
  return values[random() % 8];
}

// Recomputes the container header's checksum, so that a changed header
// field reaches the code that trusts it.
void SealHeader(std::string& bytes) {
  constexpr size_t kHeader = 280;
  if (bytes.size() < kHeader + 256) return;
  uint32_t crc = 0;
  for (size_t at = kHeader + 12; at < kHeader + 256; at += 4) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + at, 4);
    crc ^= word;
  }
  std::memcpy(bytes.data() + kHeader + 8, &crc, 4);
}

void Mutate(std::string& bytes, std::mt19937& random) {
  const int changes = 1 + static_cast<int>(random() % 3);
  for (int c = 0; c < changes && !bytes.empty(); ++c) {
    const size_t at = random() % bytes.size();
    switch (random() % 10) {
      case 0:
        bytes.resize(at);
        break;
      case 1:
      case 2:
        PutInt32(bytes, at, WrongValue(random));
        break;
      case 3:
        // A counter or page number of the container header, with a valid
        // header checksum: PageSize .. TOTALPageCount.
        PutInt32(bytes, 280 + 16 + 4 * (random() % 10), WrongValue(random));
        SealHeader(bytes);
        break;
      default:
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
    }
  }
}

TEST(DamagedFileTest, MutatedContainersFailCleanly) {
  for (std::string_view password : {std::string_view{}, std::string_view{"pw"}}) {
    SCOPED_TRACE(password);
    TTempDir dir;
    const std::string pristine = MakeContainer(dir, password);
    const std::string name = dir.File("damaged.edb");
    std::ofstream(name, std::ios::binary) << pristine;
    std::string onDisk = pristine;
    std::mt19937 random(20240611);
    int opened = 0;
    for (int round = 0; round < 1500; ++round) {
      std::string bytes = pristine;
      Mutate(bytes, random);
      UpdateFile(name, onDisk, bytes);
      for (const std::string& part : {name + "1", name + "2"}) std::filesystem::remove(part);
      try {
        Exercise(name, password);
        ++opened;
      } catch (const Exception&) {
        // A clear error is a correct outcome.
      }
    }
    // Most mutations hit page data and leave the container openable.
    EXPECT_GT(opened, 300);
  }
}

// ---------------------------------------------------------------- crafted damage

constexpr size_t kPartHeader = 280;
constexpr size_t kPageSize = 544;  // the seed's pages: one directory element each
constexpr size_t kPageHeader = 32;

size_t PageAt(int32_t pageNo) { return kPartHeader + static_cast<size_t>(pageNo) * kPageSize; }

// Recomputes a page's checksum, the XOR of its data words, after an edit.
void SealPage(std::string& bytes, int32_t pageNo) {
  const uint32_t crc = XorChecksum(bytes.data() + PageAt(pageNo) + kPageHeader, kPageSize - kPageHeader);
  std::memcpy(bytes.data() + PageAt(pageNo) + 4, &crc, 4);
}

// Where the seed keeps an inner file: its directory page and first map page.
struct TPlace {
  int32_t ElementPage = -1, MapPage = -1;
};

TPlace PlaceOf(const std::string& name, const std::string& path) {
  TESingleFileSystem fs(name, kOpenReadOnly);
  const int32_t elementNo = fs.Directory().FindByName(path);
  EXPECT_GE(elementNo, 0) << path;
  TPlace place;
  place.MapPage = fs.Directory().ReadItem(elementNo).FirstMapPageNo;
  TFFPage page = fs.PageManager().AllocPageBuffer();
  place.ElementPage = fs.Header().DIRFirstPageNo;
  for (int32_t e = 0; e < elementNo; ++e) {
    EXPECT_TRUE(fs.PageManager().ReadPage(page, place.ElementPage));
    place.ElementPage = page.Header.NextPageNo;
  }
  return place;
}

// Edits the directory element of an inner file behind a valid checksum.
void EditElement(std::string& bytes, const TPlace& place, const std::function<void(TDirectoryElement&)>& edit) {
  TDirectoryElement element;
  std::memcpy(&element, bytes.data() + PageAt(place.ElementPage) + kPageHeader, sizeof element);
  edit(element);
  std::memcpy(bytes.data() + PageAt(place.ElementPage) + kPageHeader, &element, sizeof element);
  SealPage(bytes, place.ElementPage);
}

// Edits a 32-bit field of the container header behind a valid checksum.
void EditHeader(std::string& bytes, size_t offset, const std::function<int32_t(int32_t)>& edit) {
  int32_t value;
  std::memcpy(&value, bytes.data() + kPartHeader + offset, 4);
  PutInt32(bytes, kPartHeader + offset, edit(value));
  SealHeader(bytes);
}

TEST(DamagedFileTest, EachCraftedDamageIsReportedByTheCheck) {
  TTempDir dir;
  const std::string pristine = MakeContainer(dir, {});
  const std::string seed = dir.File("seed.edb");
  const TPlace f0 = PlaceOf(seed, "f0"), f1 = PlaceOf(seed, "docs\\f1"), f4 = PlaceOf(seed, "f4"),
               docs = PlaceOf(seed, "docs");
  int32_t dirFirstPage;
  {
    TESingleFileSystem fs(seed, kOpenReadOnly);
    dirFirstPage = fs.Header().DIRFirstPageNo;
  }
  struct TCase {
    const char* What;
    std::function<void(std::string&)> Damage;
    std::string Place;
    std::string Text;  // part of the finding's text
  };
  const TCase cases[] = {
      // Directory fields.
      {"a folder flag of 3", [&](std::string& b) { EditElement(b, f0, [](TDirectoryElement& e) { e.IsFolder = 3; }); },
       "file \\f0", "its folder flag is 3, not 0 or 1"},
      {"a folder flag on a file", [&](std::string& b) { EditElement(b, f0, [](TDirectoryElement& e) { e.IsFolder = 1; }); },
       "file \\f0", "it is marked as a folder, but has a page map"},
      {"a folder with a size",
       [&](std::string& b) { EditElement(b, docs, [](TDirectoryElement& e) { e.FileSize = 100; }); }, "folder \\docs",
       "it is a folder, but has a size of 100 bytes"},
      {"a deleted file that keeps its pages",
       [&](std::string& b) { EditElement(b, f0, [](TDirectoryElement& e) { e.IsDeleted = 1; }); }, "file \\f0",
       "it is marked deleted, but has a page map: a compaction keeps its data"},
      {"an own-password flag of 2",
       [&](std::string& b) { EditElement(b, f0, [](TDirectoryElement& e) { e.EncMethod = 2; }); }, "file \\f0",
       "its own-password flag is 2, not 0 or 1"},
      {"a control character in a name",
       [&](std::string& b) { EditElement(b, f0, [](TDirectoryElement& e) { e.FileName[0] = '\x01'; }); },
       "file \\\x01" "0", "its name is not a valid name"},
      {"a folder that does not exist",
       [&](std::string& b) { EditElement(b, f1, [](TDirectoryElement& e) { e.ParentID = 99; }); }, "file ?\\f1",
       "its folder (directory element 99) does not exist"},
      // Page-map chains.
      {"a size beyond what the container holds",
       [&](std::string& b) {
         EditElement(b, f4, [](TDirectoryElement& e) { e.FileSize = 2 * 128 * (kPageSize - kPageHeader); });
       },
       "file \\f4", "its size of 131072 bytes needs more pages than the container has"},
      {"a size without a page map",
       [&](std::string& b) { EditElement(b, f4, [](TDirectoryElement& e) { e.FirstMapPageNo = -1; }); }, "file \\f4",
       "it holds 3100 bytes but has no page map"},
      {"a map chain that loops",
       [&](std::string& b) {
         PutInt32(b, PageAt(f4.MapPage), f4.MapPage);
         SealPage(b, f4.MapPage);
       },
       "file \\f4", "its page-map chain loops back to page"},
      {"a map entry outside the container",
       [&](std::string& b) {
         PutInt32(b, PageAt(f4.MapPage) + kPageHeader, 100000);
         SealPage(b, f4.MapPage);
       },
       "file \\f4", "1 of its 7 data pages lie outside the container (data page 1 is page 100000)"},
      {"a map entry reaching a directory page",
       [&](std::string& b) {
         PutInt32(b, PageAt(f4.MapPage) + kPageHeader, dirFirstPage);
         SealPage(b, f4.MapPage);
       },
       "page " + std::to_string(dirFirstPage), "it is used twice: as a directory page and as a data page of \\f4"},
      // Header counts.
      {"a page count beyond the file",
       [&](std::string& b) { EditHeader(b, offsetof(TSingleFileHeader, TOTALPageCount), [](int32_t n) { return n * 100; }); },
       "header", "pages, but the file holds only"},
      {"a directory page count one too many",
       [&](std::string& b) { EditHeader(b, offsetof(TSingleFileHeader, DIRPageCount), [](int32_t n) { return n + 1; }); },
       "directory", "is page -1, outside the container"},
      {"a file cut inside a page", [&](std::string& b) { b.resize(b.size() - 100); }, "header",
       "the file ends inside page"},
  };
  const std::string name = dir.File("crafted.edb");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string bytes = pristine;
    c.Damage(bytes);
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
    const TContainerCheckResult result = CheckContainer(name, {});
    std::string listing;
    bool found = false;
    for (const TCheckFinding& f : result.Findings) {
      listing += f.Place + ": " + f.Text + "\n";
      found = found || (f.Severity == csDamage && f.Place == c.Place && f.Text.find(c.Text) != std::string::npos);
    }
    EXPECT_TRUE(found) << "expected at " << c.Place << ": " << c.Text << "\nfound:\n" << listing;
  }
}

}  // namespace
