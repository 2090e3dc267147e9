// Inner files: reading and writing across pages and map pages, sizes, holes,
// encryption, own passwords, read-only containers, attributes and dates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "engine/storage/container/single_file_system.h"
#include "platform/sys/temp_dir.h"
#include "tests/support/file_bytes.h"

namespace {

constexpr int64_t kPageData = 4064;

std::string Pattern(int64_t size, int seed = 1) {
  std::string s(static_cast<size_t>(size), 0);
  for (int64_t i = 0; i < size; ++i) s[static_cast<size_t>(i)] = static_cast<char>((i * 31 + seed) % 251);
  return s;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class InnerFileTest : public ::testing::Test {
 protected:
  void Create(std::string_view password = {}) {
    FFS = std::make_unique<TESingleFileSystem>(Name(), kOpenCreate, password);
  }
  void Reopen(uint32_t mode = kOpenReadWrite, std::string_view password = {}) {
    FFS.reset();
    FFS = std::make_unique<TESingleFileSystem>(Name(), mode, password);
  }
  std::string Name() const { return FDir.File("db.edb"); }
  void Put(const char* name, const std::string& data) {
    int32_t h = FFS->FileCreate(name);
    ASSERT_GE(h, 0);
    ASSERT_EQ(FFS->FileWrite(h, data.data(), static_cast<int64_t>(data.size())), static_cast<int64_t>(data.size()));
    FFS->FileClose(h);
  }
  std::string Get(const char* name, std::string_view password = {}) {
    int32_t h = FFS->FileOpen(name, kFileOpenRead, {}, {}, password);
    EXPECT_GE(h, 0);
    const int64_t size = FFS->FileSeek(h, 2, 0);
    FFS->FileSeek(h, 0, 0);
    std::string data(static_cast<size_t>(size), 0);
    EXPECT_EQ(FFS->FileRead(h, data.data(), size), size);
    FFS->FileClose(h);
    return data;
  }
  // Number of map pages in a file's chain.
  int MapPages(const char* name) {
    int32_t pageNo = FFS->Directory().ReadItem(FFS->Directory().FindByName(name)).FirstMapPageNo;
    TFFPage page = FFS->PageManager().AllocPageBuffer();
    int count = 0;
    for (; pageNo != -1; ++count) {
      EXPECT_TRUE(FFS->PageManager().ReadPage(page, pageNo));
      pageNo = page.Header.NextPageNo;
    }
    return count;
  }

  TTempDir FDir;
  std::unique_ptr<TESingleFileSystem> FFS;
};

TEST_F(InnerFileTest, ContentSurvivesReopeningAtEverySize) {
  Create();
  const int64_t sizes[] = {0, 1, kPageData - 1, kPageData, kPageData + 1, 3 * kPageData + 7, 100000};
  for (int64_t size : sizes) Put(("f" + std::to_string(size)).c_str(), Pattern(size, static_cast<int>(size)));
  Reopen();
  for (int64_t size : sizes) {
    SCOPED_TRACE(size);
    EXPECT_EQ(Get(("f" + std::to_string(size)).c_str()), Pattern(size, static_cast<int>(size)));
  }
}

// A file of one page data size has one data page; one byte more adds a
// second data page; a second map page comes only with data page 1017.
TEST_F(InnerFileTest, DataAndMapPageCounts) {
  Create();
  Put("one", Pattern(kPageData));
  const int32_t total = FFS->Header().TOTALPageCount;
  Put("two", Pattern(kPageData + 1));
  EXPECT_EQ(MapPages("one"), 1);
  EXPECT_EQ(MapPages("two"), 1);
  Put("maps", Pattern(1016 * kPageData));
  EXPECT_EQ(MapPages("maps"), 1);
  int32_t h = FFS->FileOpen("maps", kFileOpenReadWrite);
  FFS->FileSeek(h, 2, 0);
  FFS->FileWrite(h, "x", 1);
  FFS->FileClose(h);
  EXPECT_EQ(MapPages("maps"), 2);
  EXPECT_GT(FFS->Header().TOTALPageCount, total);
  Reopen();
  EXPECT_EQ(Get("maps"), Pattern(1016 * kPageData) + "x");
}

TEST_F(InnerFileTest, PartialWritesHolesAndShrinking) {
  Create();
  Put("f", Pattern(10000));
  int32_t h = FFS->FileOpen("f", kFileOpenReadWrite);
  // Overwrite across a page boundary.
  FFS->FileSeek(h, 0, kPageData - 2);
  FFS->FileWrite(h, "ABCD", 4);
  // Write beyond the end: the gap reads as zeros.
  EXPECT_EQ(FFS->FileSeek(h, 0, 20000), 20000);
  FFS->FileWrite(h, "end", 3);
  // Shrink into a page, then grow again: the cut bytes come back as zeros.
  EXPECT_EQ(FFS->FileSetSize(h, 5000), 5000);
  EXPECT_EQ(FFS->FileSetSize(h, 9000), 9000);
  FFS->FileClose(h);
  std::string expected = Pattern(10000).substr(0, 5000) + std::string(4000, '\0');
  std::memcpy(expected.data() + kPageData - 2, "ABCD", 4);
  EXPECT_EQ(Get("f"), expected);

  h = FFS->FileOpen("f", kFileOpenReadWrite);
  FFS->FileSeek(h, 0, 12000);
  FFS->FileWrite(h, "z", 1);
  FFS->FileClose(h);
  EXPECT_EQ(Get("f"), expected + std::string(3000, '\0') + "z");
}

// Writes that go on where another write stopped, through several handles of
// two files, mixed with resizes, against a plain model of each file: a page
// kept from one write must never hide a change made by another.
TEST_F(InnerFileTest, InterleavedWritesMatchAModel) {
  for (const char* password : {"", "secret"}) {
    SCOPED_TRACE(password);
    FFS.reset();
    Create(password);
    struct THandle {
      const char* Name;
      int32_t Handle;
    };
    std::map<std::string, std::string> model{{"a", ""}, {"b", ""}};
    Put("a", "");
    Put("b", "");
    std::vector<THandle> handles;
    for (const char* name : {"a", "a", "b"}) handles.push_back({name, FFS->FileOpen(name, kFileOpenReadWrite)});
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
      seed = seed * 1103515245 + 12345;
      return (seed >> 8) % bound;
    };
    for (int step = 0; step < 120; ++step) {
      THandle& h = handles[next(3)];
      std::string& content = model[h.Name];
      if (next(8) == 0) {
        const int64_t size = next(3 * kPageData);
        ASSERT_EQ(FFS->FileSetSize(h.Handle, size), size);
        content.resize(static_cast<size_t>(size));
        continue;
      }
      // Mostly go on from where the handle stands, sometimes jump.
      int64_t at = FFS->FileSeek(h.Handle, 1, 0);
      if (next(4) == 0) at = FFS->FileSeek(h.Handle, 0, next(static_cast<uint32_t>(content.size()) + kPageData));
      if (next(3) == 0) {
        // Reads too go on from there, ending inside a page and starting in
        // the page the last transfer ended in.
        std::string got(1 + next(2 * kPageData), '\0');
        const int64_t expected = std::clamp<int64_t>(static_cast<int64_t>(content.size()) - at, 0, got.size());
        ASSERT_EQ(FFS->FileRead(h.Handle, got.data(), static_cast<int64_t>(got.size())), expected) << "step " << step;
        ASSERT_EQ(got.substr(0, expected), content.substr(std::min<size_t>(at, content.size()), expected));
        continue;
      }
      const std::string data = Pattern(1 + next(2 * kPageData), step);
      ASSERT_EQ(FFS->FileWrite(h.Handle, data.data(), static_cast<int64_t>(data.size())),
                static_cast<int64_t>(data.size()));
      if (content.size() < at + data.size()) content.resize(at + data.size());
      content.replace(static_cast<size_t>(at), data.size(), data);
      ASSERT_EQ(Get(h.Name), content) << "step " << step;
    }
    for (THandle& h : handles) FFS->FileClose(h.Handle);
    Reopen(kOpenReadWrite, password);
    for (const auto& [name, content] : model) EXPECT_EQ(Get(name.c_str()), content);
  }
}

// A container opened read-only while another opening writes reads every
// page afresh: the page a read ended in may have changed since.
TEST_F(InnerFileTest, ReadOnlyReaderSeesTheWritersChanges) {
  Create();
  Put("f", std::string(3 * kPageData, 'a'));
  TESingleFileSystem reader(Name(), kOpenReadOnly);
  const int32_t r = reader.FileOpen("f", kFileOpenRead);
  const int32_t w = FFS->FileOpen("f", kFileOpenReadWrite);
  ASSERT_GE(r, 0);
  ASSERT_GE(w, 0);
  std::string got(kPageData + 100, '\0');
  ASSERT_EQ(reader.FileRead(r, got.data(), kPageData + 100), kPageData + 100);
  FFS->FileSeek(w, 0, kPageData + 200);
  ASSERT_EQ(FFS->FileWrite(w, "bbbb", 4), 4);
  got.assign(200, '\0');
  ASSERT_EQ(reader.FileRead(r, got.data(), 200), 200);
  EXPECT_EQ(got.substr(96, 8), "aaaabbbb");
}

// After every write the header on disk is the one in memory, whether it
// went out with the map pages behind it or on its own, and the bytes of
// page 0 behind the header stay as they were.
TEST_F(InnerFileTest, HeaderIsOnDiskAfterEveryWrite) {
  FFS = std::make_unique<TESingleFileSystem>(Name(), kOpenCreate, "", "", "", false, 544, 2);
  FFS.reset();
  {
    std::fstream f(Name(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(280 + 400);
    f.write("keep", 4);
  }
  FFS = std::make_unique<TESingleFileSystem>(Name(), kOpenReadWrite);
  const int32_t h = FFS->FileCreate("f");
  const std::string data = Pattern(5000);
  // 544-byte pages: a PFS page covers 2 MiB, so the writes pass from the
  // maps behind the header to maps further on.
  for (int i = 0; i < 600; ++i) {
    ASSERT_EQ(FFS->FileWrite(h, data.data(), 5000), 5000);
    std::ifstream in(Name(), std::ios::binary);
    std::string page0(544, '\0');
    in.seekg(280);
    in.read(page0.data(), 544);
    ASSERT_EQ(page0.compare(0, sizeof(TSingleFileHeader), reinterpret_cast<const char*>(&FFS->Header()),
                            sizeof(TSingleFileHeader)),
              0)
        << "write " << i;
    ASSERT_EQ(page0.substr(400, 4), "keep");
    in.seekg(0, std::ios::end);
    ASSERT_EQ(static_cast<int64_t>(in.tellg()), 280 + 544 * static_cast<int64_t>(FFS->Header().TOTALPageCount));
  }
  EXPECT_GT(FFS->Header().PFSPageCount, 1);
}

TEST_F(InnerFileTest, SeekAndReadAtTheEnd) {
  Create();
  Put("f", "hello");
  int32_t h = FFS->FileOpen("f", kFileOpenRead);
  char c;
  EXPECT_EQ(FFS->FileSeek(h, 2, -1), 4);
  EXPECT_EQ(FFS->FileRead(h, &c, 10), 1);
  EXPECT_EQ(FFS->FileRead(h, &c, 10), 0);
  EXPECT_EQ(FFS->FileSeek(h, 1, -10), -1);
  EXPECT_EQ(FFS->FileSeek(h, 1, 0), 5);
  EXPECT_EQ(FFS->FileSetSize(999, 1), kErrUnknownHandle);
  EXPECT_EQ(FFS->FileRead(999, &c, 1), 0);
  EXPECT_EQ(FFS->LastError(), kErrUnknownHandle);
}

TEST_F(InnerFileTest, EncryptedContainerHidesContent) {
  Create("secret");
  const std::string text = "Maria da Silva, CPF 123.456.789-00 " + std::string(5000, 'm');
  Put("customers.dat", text);
  Reopen(kOpenReadWrite, "secret");
  EXPECT_EQ(Get("customers.dat"), text);
  FFS.reset();
  const std::string raw = ReadFile(Name());
  EXPECT_EQ(raw.find("Maria da Silva"), std::string::npos);
  EXPECT_EQ(raw.find("customers.dat"), std::string::npos);
}

TEST_F(InnerFileTest, FilesWithTheirOwnPassword) {
  Create();
  int32_t h = FFS->FileCreate("own", "filepw", "Blue", "Colour?");
  FFS->FileWrite(h, "private", 7);
  FFS->FileClose(h);
  Reopen();
  EXPECT_TRUE(FFS->IsFileEncrypted("own"));
  EXPECT_TRUE(FFS->IsPasswordValid("own", "filepw"));
  EXPECT_FALSE(FFS->IsPasswordValid("own", "nope"));
  EXPECT_EQ(FFS->GetControlQuestion("own"), "Colour?");
  std::string recovered;
  EXPECT_TRUE(FFS->RestorePasswordByControlAnswer("own", "Blue", recovered));
  EXPECT_EQ(recovered, "filepw");

  // Without a handler, or when the handler gives up: -1.
  EXPECT_EQ(FFS->FileOpen("own", kFileOpenRead), kErrWrongPassword);
  int asked = 0;
  FFS->OnPassword = [&](const std::string& name, std::string& password, bool& skip) {
    ++asked;
    EXPECT_EQ(name, "\\own");
    skip = asked > 2;
    password = asked == 2 ? "filepw" : "guess";
  };
  EXPECT_EQ(Get("own"), "private");
  EXPECT_EQ(asked, 2);
  asked = 2;
  EXPECT_EQ(FFS->FileOpen("own", kFileOpenRead), kErrWrongPassword);
  EXPECT_EQ(Get("own", "filepw"), "private");
}

// A read-only container refuses every change and writes nothing.
TEST_F(InnerFileTest, ReadOnlyContainerRefusesChanges) {
  Create();
  Put("f", "data");
  FFS->CreateDir("folder");
  Reopen(kOpenReadOnly);
  const std::string before = ReadFile(Name());
  EXPECT_TRUE(FFS->ReadOnly());
  EXPECT_EQ(FFS->FileCreate("g"), kErrReadOnly);
  EXPECT_EQ(FFS->FileOpen("f", kFileOpenReadWrite), kErrReadOnly);
  int32_t h = FFS->FileOpen("f", kFileOpenRead);
  ASSERT_GE(h, 0);
  EXPECT_EQ(FFS->FileWrite(h, "x", 1), 0);
  EXPECT_EQ(FFS->LastError(), kErrReadOnly);
  EXPECT_EQ(FFS->FileSetSize(h, 0), kErrReadOnly);
  EXPECT_EQ(FFS->FileSetDate(h, 0x5A000000), -1);
  FFS->FileClose(h);
  EXPECT_FALSE(FFS->DeleteFile("f"));
  EXPECT_FALSE(FFS->RenameFile("f", "g"));
  EXPECT_EQ(FFS->FileSetAttr("f", faHidden), -1);
  EXPECT_FALSE(FFS->CreateDir("other"));
  EXPECT_FALSE(FFS->RemoveDir("folder"));
  EXPECT_FALSE(FFS->ChangeEncryption({}, "q", "a"));
  EXPECT_EQ(Get("f"), "data");
  EXPECT_EQ(ReadFile(Name()), before);
}

// A handle opened for reading cannot write, even on a writable container.
TEST_F(InnerFileTest, ReadHandleCannotWrite) {
  Create();
  Put("f", "data");
  int32_t h = FFS->FileOpen("f", kFileOpenRead);
  EXPECT_EQ(FFS->FileWrite(h, "x", 1), 0);
  EXPECT_EQ(FFS->LastError(), kErrReadOnly);
}

TEST_F(InnerFileTest, AttributesAndDates) {
  Create();
  Put("f", "data");
  EXPECT_EQ(FFS->FileGetAttr("f"), 0);
  EXPECT_EQ(FFS->FileSetAttr("f", faArchive | faHidden), 0);
  EXPECT_EQ(FFS->FileGetAttr("F"), static_cast<int32_t>(faArchive | faHidden));
  EXPECT_EQ(FFS->FileGetAttr("missing"), -1);
  EXPECT_EQ(FFS->FileAge("missing"), -1);
  EXPECT_GT(FFS->FileAge("f"), 0);
  const uint32_t dos = (uint32_t(2019 - 1980) << 25) | (7u << 21) | (14u << 16) | (10u << 11) | (30u << 5) | 11u;
  int32_t h = FFS->FileOpen("f", kFileOpenReadWrite);
  EXPECT_EQ(FFS->FileSetDate(h, dos), 0);
  EXPECT_EQ(static_cast<uint32_t>(FFS->FileGetDate(h)), dos);
  FFS->FileClose(h);
  Reopen();
  EXPECT_EQ(static_cast<uint32_t>(FFS->FileAge("f")), dos);
  EXPECT_EQ(FFS->FileGetDate(12345), -1);
}

// More files than the page-map cache holds.
TEST_F(InnerFileTest, ManyFilesThroughTheMapCache) {
  Create();
  for (int i = 0; i < 130; ++i) Put(("f" + std::to_string(i)).c_str(), Pattern(300 + i, i));
  for (int i = 0; i < 130; ++i) EXPECT_EQ(Get(("f" + std::to_string(i)).c_str()), Pattern(300 + i, i)) << i;
}

TEST_F(InnerFileTest, InMemoryContainerWritesNothingToDisk) {
  FFS = std::make_unique<TESingleFileSystem>(Name(), kOpenCreate, std::string_view{}, std::string_view{},
                                             std::string_view{}, true);
  Put("f", Pattern(9000));
  EXPECT_EQ(Get("f"), Pattern(9000));
  EXPECT_FALSE(std::ifstream(Name()).good());
  FFS->SetInMemory(false);
  Reopen();
  EXPECT_EQ(Get("f"), Pattern(9000));
}

TEST_F(InnerFileTest, CopiesOpenAsContainers) {
  Create("pw");
  Put("f", Pattern(9000));
  FFS->SaveToFile(FDir.File("copy.edb"));
  std::ofstream(FDir.File("stub.exe"), std::ios::binary) << "MZ" << std::string(1000, '\x90');
  FFS->MakeSFX(FDir.File("stub.exe"), FDir.File("sfx.exe"));
  for (const char* copy : {"copy.edb", "sfx.exe"}) {
    SCOPED_TRACE(copy);
    TESingleFileSystem fs(FDir.File(copy), kOpenReadWrite, "pw");
    EXPECT_EQ(fs.PhysicalFile().StubSize(), std::string(copy) == "sfx.exe" ? 1002 : 0);
    int32_t h = fs.FileOpen("f", kFileOpenRead);
    std::string data(9000, 0);
    EXPECT_EQ(fs.FileRead(h, data.data(), 9000), 9000);
    EXPECT_EQ(data, Pattern(9000));
  }
  // A copy onto the container itself would empty what it copies.
  for (const std::string& output : {Name(), FDir.File("./db.edb")})
    EXPECT_EQ(MessageOf([&] { FFS->SaveToFile(output); }), "Cannot create file \"" + output + "\"");
  EXPECT_EQ(Get("f"), Pattern(9000));
}

}  // namespace
