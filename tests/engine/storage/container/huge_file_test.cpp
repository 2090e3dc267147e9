// The physical file: parts, part headers, growing and shrinking across parts,
// the executable stub, memory mode and whole-file copies.
#include "engine/storage/container/huge_file.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/storage/container/container_format.h"
#include "platform/sys/exception.h"
#include "platform/sys/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Exercises TESFSHugeFile, a byte stream spread over a chain of part files, mostly against real
// files in a temporary directory. Tests drive the object, then check the result through its own
// calls, through the raw bytes of the parts, or through a second object opened on the same name.
// The sizes rest on a 280-byte part header: 250 bytes in 380-byte parts give files of 380, 380 and
// 330 bytes. Objects in inner blocks are closed before the block's result is examined. Test data
// steps by 7 per byte, so no value recurs within 256 bytes and a misplaced byte shows up.
std::string Bytes(int64_t count, char seed) {
  std::string s(static_cast<size_t>(count), 0);
  for (int64_t i = 0; i < count; ++i) s[static_cast<size_t>(i)] = static_cast<char>(seed + i * 7);
  return s;
}

// A missing file reads as an empty string, with no error raised here.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The temporary stream is destroyed at the end of the statement,
// so the bytes are written out before the helper returns.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Copies the raw bytes of a part into the header struct, so it sees what is on disk and not what
// an open object holds in memory. The file must have at least offset plus the header size in
// bytes; the copy does not check this.
TESFSPartHeader PartHeaderOf(const std::string& path, size_t offset = 0) {
  TESFSPartHeader header;
  std::string bytes = ReadFile(path);
  std::memcpy(&header, bytes.data() + offset, sizeof header);
  return header;
}

TEST(HugeFileTest, PartSizeBelowMinimumIsRejected) {
  TTempDir dir;
  try {
    // The constructor itself must throw, as Open is not called here. 379 is one byte short of the
    // 280-byte header plus 100 bytes of data.
    TESFSHugeFile file(dir.File("a.edb"), 379, false, false, false);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "File part size is too small. Minimal part size is 380");
  }
  TESFSHugeFile file(dir.File("a.edb"), 380, false, false, false);
  EXPECT_TRUE(file.Open(true));
}

// A write the volume has no room for is told apart from other failures. The
// process's file-size limit stands in for a full disk: past it a write fails
// as it does on a full volume, with nothing else touched.
TEST(HugeFileTest, WriteWithoutRoomIsDiskFull) {
  TTempDir dir;
  TESFSHugeFile file(dir.File("a.edb"), -1, false, false, false);
  ASSERT_TRUE(file.Open(true));
  const std::string data = Bytes(8192, 3);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // call fail with an error that the file class can report.
  const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // Only the soft limit is lowered, because a process may raise that again up to the hard limit
  // without special rights. 4096 is below the 8192 bytes of data, so the write cannot complete.
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // Starts as a different kind, so the test also fails if the write raises nothing.
  TErrorKind kind = ekOther;
  try {
    file.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  } catch (const EInOutError& e) {
    kind = e.Kind();
  }
  // The limit is process-wide, so it is restored before the check and before later tests write
  // files. The signal handler goes back after it, once large writes are allowed again.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);
  EXPECT_EQ(kind, ekDiskFull);
}

// With 380-byte parts every part carries 100 logical bytes.
TEST(HugeFileTest, SmallPartsCarryHundredBytesEach) {
  TTempDir dir;
  const std::string base = dir.File("a.edb");
  const std::string data = Bytes(250, 1);
  {
    TESFSHugeFile file(base, 380, false, false, false);
    ASSERT_TRUE(file.Open(true));
    file.WriteBuffer(data.data(), 250);
    EXPECT_EQ(file.GetSize(), 250);
    EXPECT_EQ(file.PartFileNames(), (std::vector<std::string>{base, base + "1", base + "2"}));
  }
  // The first two parts are full at 280 + 100 bytes, and the last holds the remaining 50, giving
  // 330.
  EXPECT_EQ(fs::file_size(base), 380u);
  EXPECT_EQ(fs::file_size(base + "1"), 380u);
  EXPECT_EQ(fs::file_size(base + "2"), 330u);
  EXPECT_STREQ(PartHeaderOf(base).NextPartName, "a.edb1");
  EXPECT_STREQ(PartHeaderOf(base + "1").NextPartName, "a.edb2");
  EXPECT_STREQ(PartHeaderOf(base + "2").NextPartName, "");
  // The header records the size limit of the parts, not the 330 bytes this part really takes.
  EXPECT_EQ(PartHeaderOf(base + "2").PartSize, 380);

  // A part size of -1 leaves the size to the existing file: the 380 checked below comes from what
  // the first object stored.
  TESFSHugeFile file(base, -1, false, false, true);
  ASSERT_TRUE(file.Open(false));
  EXPECT_EQ(file.PartSize(), 380);
  std::string back(250, 0);
  file.ReadBuffer(back.data(), 250);
  EXPECT_EQ(back, data);
}

// Lists of buffers, split differently for writing and for reading, move the
// same bytes across the 100-byte parts, on disk and in memory; empty buffers
// are passed over.
TEST(HugeFileTest, BufferListsCrossParts) {
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory);
    TTempDir dir;
    TESFSHugeFile file(dir.File("a.edb"), 380, inMemory, false, false);
    ASSERT_TRUE(file.Open(true));
    std::string data = Bytes(251, 7);
    // Cuts data into consecutive buffers of the given sizes. They point into data itself, so a
    // read lands there and data must not be reallocated while a list is in use. Empty entries
    // carry a null pointer, which shows that a zero size is skipped without touching the address.
    auto listOf = [&data](std::initializer_list<size_t> sizes) {
      TBufferList buffers;
      size_t at = 0;
      for (size_t size : sizes) {
        buffers.push_back({size == 0 ? nullptr : data.data() + at, size});
        at += size;
      }
      return buffers;
    };
    file.Seek(0, TSeekOrigin::soBeginning);
    // 7 + 0 + 93 ends exactly on the first part boundary, 150 fills the second part and half of
    // the third, and the last byte makes 251.
    ASSERT_EQ(file.Write(listOf({7, 0, 93, 150, 1})), 251);
    EXPECT_EQ(file.PartFileNames().size(), 3u);
    // A real copy is needed, since data is wiped next and then filled again by the read.
    const std::string written = data;
    data.assign(data.size(), '\0');
    file.Seek(0, TSeekOrigin::soBeginning);
    // Here the 51-byte buffer straddles the boundary, covering bytes 50 to 100, where the write
    // had a buffer end at 100.
    EXPECT_EQ(file.Read(listOf({50, 51, 0, 150})), 251);
    EXPECT_EQ(data, written);
    // A list reaching past the end is filled up to the end.
    data.assign(data.size(), '\0');
    file.Seek(200, TSeekOrigin::soBeginning);
    // From 200 only 51 bytes are left: 30 fill the first buffer, 21 go into the second, and the
    // third gets nothing.
    EXPECT_EQ(file.Read(listOf({30, 30, 100})), 51);
    EXPECT_EQ(data.substr(0, 51), written.substr(200));
  }
}

TEST(HugeFileTest, ShrinkingDeletesTrailingPartsAndClearsTheChain) {
  TTempDir dir;
  const std::string base = dir.File("a.edb");
  TESFSHugeFile file(base, 380, false, false, false);
  ASSERT_TRUE(file.Open(true));
  // 350 bytes need four parts, so the last one is named with a 3.
  file.SetSize(350);
  ASSERT_TRUE(fs::exists(base + "3"));
  file.SetSize(150);
  // SetSize leaves the position at the new end of the data.
  EXPECT_EQ(file.GetPosition(), 150);
  EXPECT_FALSE(fs::exists(base + "2"));
  EXPECT_FALSE(fs::exists(base + "3"));
  EXPECT_EQ(fs::file_size(base + "1"), 330u);
  // The part that is now last must lose its link, or the chain would still name a deleted file.
  EXPECT_STREQ(PartHeaderOf(base + "1").NextPartName, "");
  file.SetSize(0);
  EXPECT_EQ(file.PartFileNames().size(), 1u);
  // The first part survives at size zero, holding just its 280-byte header.
  EXPECT_EQ(fs::file_size(base), 280u);
}

// A new part takes the smallest free number from the part count on.
TEST(HugeFileTest, NewPartSkipsNamesThatExist) {
  TTempDir dir;
  const std::string base = dir.File("a.edb");
  // With one part present the numbering starts at 1, which is taken, so the new part becomes 2 and
  // the existing file stays untouched.
  WriteFile(base + "1", "someone else's");
  TESFSHugeFile file(base, 380, false, false, false);
  ASSERT_TRUE(file.Open(true));
  file.SetSize(150);
  EXPECT_EQ(file.PartFileNames()[1], base + "2");
  EXPECT_EQ(ReadFile(base + "1"), "someone else's");
}

// Each case builds a sound chain of three parts, closes it, damages one file and expects Open to
// return false instead of raising.
TEST(HugeFileTest, BrokenOrForeignChainsDoNotOpen) {
  struct TCase {
    const char* Name;
    std::function<void(const std::string& base)> Damage;
  };
  const TCase cases[] = {
      {"missing next part", [](const std::string& base) { fs::remove(base + "1"); }},
      {"short part before the last", [](const std::string& base) { fs::resize_file(base + "1", 300); }},
      {"part shorter than its header", [](const std::string& base) { fs::resize_file(base + "2", 100); }},
      {"bad signature", [](const std::string& base) { WriteFile(base + "1", std::string(380, 'x')); }},
      {"chain that loops",
       [](const std::string& base) {
         // Opening for both input and output keeps the existing contents; output alone would empty
         // the file.
         std::fstream f(base + "1", std::ios::in | std::ios::out | std::ios::binary);
         // The next part's name is stored at byte 16 of the header. The zero written after "a.edb"
         // overwrites the 2 of "a.edb2", so the second part now points back to the first.
         f.seekp(16);
         f.write("a.edb\0", 6);
       }},
      {"name with a folder",
       [](const std::string& base) {
         std::fstream f(base, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(16);
         f.write("../a.edb1\0", 10);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string base = dir.File("a.edb");
    {
      TESFSHugeFile file(base, 380, false, false, false);
      ASSERT_TRUE(file.Open(true));
      file.SetSize(250);
    }
    c.Damage(base);
    TESFSHugeFile file(base, -1, false, false, true);
    EXPECT_FALSE(file.Open(false));
  }
}

TEST(HugeFileTest, ContainerBehindAStubIsFound) {
  TTempDir dir;
  const std::string base = dir.File("a.edb");
  {
    TESFSHugeFile file(base, -1, false, false, false);
    ASSERT_TRUE(file.Open(true));
    std::string page(300, 0);
    // The data has to begin with the container signature, because that is what tells the real
    // start from the decoy in the stub.
    std::memcpy(page.data(), kHeaderSignature, 8);
    file.WriteBuffer(page.data(), page.size());
  }
  // The stub itself holds the part signature without the container after it.
  const std::string stub = "MZ stub AAMVHFSS but not a container" + std::string(100, '\1');
  WriteFile(dir.File("sfx.exe"), stub + ReadFile(base));
  TESFSHugeFile file(dir.File("sfx.exe"), -1, false, false, true);
  ASSERT_TRUE(file.Open(false));
  // The stub is left out of both size and position: the file reports 300 bytes, and reading from
  // the start gives the container's first bytes.
  EXPECT_EQ(file.StubSize(), static_cast<int64_t>(stub.size()));
  EXPECT_EQ(file.GetSize(), 300);
  char signature[8];
  file.ReadBuffer(signature, 8);
  EXPECT_EQ(std::memcmp(signature, kHeaderSignature, 8), 0);
}

TEST(HugeFileTest, ReadBeyondSizeAndSeekBeforeStartRaise) {
  TTempDir dir;
  TESFSHugeFile file(dir.File("a.edb"), -1, false, false, false);
  ASSERT_TRUE(file.Open(true));
  file.WriteBuffer("abc", 3);
  char c;
  // Reading exactly at the end returns 0. Seeking past the end is allowed, and the read from there
  // is what raises.
  EXPECT_EQ(file.Read(&c, 1), 0);
  file.Seek(10, TSeekOrigin::soBeginning);
  EXPECT_THROW(file.Read(&c, 1), Exception);
  try {
    // The size is 3, so this asks for position -1.
    file.Seek(-4, TSeekOrigin::soEnd);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TESFSHugeFile.Seek - Offset < 0 from file beginning.");
  }
  // Opening a file that is already open raises instead of returning false.
  EXPECT_THROW(file.Open(false), Exception);
}

// Memory mode keeps its parts in memory and writes nothing to disk; switching
// back writes every part.
TEST(HugeFileTest, MemoryModeAndSwitchingToDisk) {
  TTempDir dir;
  const std::string base = dir.File("a.edb");
  const std::string data = Bytes(250, 3);
  TESFSHugeFile file(base, 380, true, false, false);
  ASSERT_TRUE(file.Open(true));
  file.WriteBuffer(data.data(), 250);
  EXPECT_FALSE(fs::exists(base));
  file.Close();
  // The parts outlive Close in memory mode, so the same object can open them again although
  // nothing is on disk.
  ASSERT_TRUE(file.Open(false));
  EXPECT_EQ(file.GetSize(), 250);
  file.Seek(5, TSeekOrigin::soBeginning);
  file.SetInMemory(false);
  EXPECT_EQ(file.GetPosition(), 5);
  EXPECT_EQ(fs::file_size(base + "2"), 330u);
  file.SetInMemory(true);
  // Back in memory mode, shrinking to 10 bytes changes just the copy in memory, and the third part
  // on disk keeps its 330 bytes.
  file.SetSize(10);
  EXPECT_EQ(fs::file_size(base + "2"), 330u);
}

TEST(HugeFileTest, SaveToStreamMakesOneOpenablePart) {
  TTempDir dir;
  const std::string data = Bytes(250, 5);
  TESFSHugeFile file(dir.File("a.edb"), 380, false, false, false);
  ASSERT_TRUE(file.Open(true));
  file.WriteBuffer(data.data(), 250);
  std::ostringstream out;
  file.SaveToStream(out);
  EXPECT_EQ(file.GetPosition(), 250);
  // The three part headers collapse into one: 280 bytes of header followed by all 250 bytes of
  // data.
  ASSERT_EQ(out.str().size(), 280u + 250u);
  WriteFile(dir.File("copy.edb"), out.str());
  TESFSHugeFile copy(dir.File("copy.edb"), -1, false, false, true);
  ASSERT_TRUE(copy.Open(false));
  std::string back(250, 0);
  copy.ReadBuffer(back.data(), 250);
  EXPECT_EQ(back, data);

  TESFSHugeFile loaded(dir.File("b.edb"), 380, false, false, false);
  ASSERT_TRUE(loaded.Open(true));
  std::istringstream in(out.str());
  loaded.LoadFromStream(in);
  EXPECT_EQ(loaded.GetSize(), 250);
  std::istringstream bad("not a container");
  try {
    loaded.LoadFromStream(bad);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TESFSHugeFile.LoadFromStream - header corrupted or this is not ESFS file.");
  }
}

// A positive count copies from the source's current position and moves it on, while a count of 0
// copies the whole source wherever it stands. The target appends at its own position, and here it
// is in memory while the source is on disk.
TEST(HugeFileTest, CopyFromCopiesFromThePositionOrTheWholeSource) {
  TTempDir dir;
  const std::string data = Bytes(250, 9);
  TESFSHugeFile source(dir.File("a.edb"), 380, false, false, false);
  ASSERT_TRUE(source.Open(true));
  source.WriteBuffer(data.data(), 250);
  TESFSHugeFile target(dir.File("b.edb"), 380, true, false, false);
  ASSERT_TRUE(target.Open(true));
  // Bytes 90 to 109 lie on both sides of the source's first part boundary.
  source.Seek(90, TSeekOrigin::soBeginning);
  EXPECT_EQ(target.CopyFrom(source, 20), 20);
  EXPECT_EQ(source.GetPosition(), 110);
  EXPECT_EQ(target.CopyFrom(source, 1000), 140);  // up to the end of the source
  EXPECT_EQ(target.CopyFrom(source, 0), 250);
  // 20 + 140 + 250 bytes: the first two copies together give the source from byte 90 on, the third
  // gives all of it again.
  EXPECT_EQ(target.GetSize(), 410);
  std::string back(410, 0);
  target.Seek(0, TSeekOrigin::soBeginning);
  target.ReadBuffer(back.data(), 410);
  EXPECT_EQ(back, data.substr(90) + data);
}

// The copy is a container file of its own, split into parts of the same
// size and named after the copy.
TEST(HugeFileTest, CopyFileWritesAPartChainOfItsOwn) {
  TTempDir dir;
  const std::string data = Bytes(250, 4);
  TESFSHugeFile file(dir.File("a.edb"), 380, false, false, false);
  ASSERT_TRUE(file.Open(true));
  file.WriteBuffer(data.data(), 250);
  file.Seek(17, TSeekOrigin::soBeginning);
  ASSERT_TRUE(file.CopyFile(dir.File("copy.edb")));
  // Copying reads the whole file, yet the caller's position is unchanged afterwards.
  EXPECT_EQ(file.GetPosition(), 17);
  EXPECT_STREQ(PartHeaderOf(dir.File("copy.edb")).NextPartName, "copy.edb1");
  TESFSHugeFile copy(dir.File("copy.edb"), -1, false, false, true);
  ASSERT_TRUE(copy.Open(false));
  EXPECT_EQ(copy.PartFileNames().size(), 3u);
  std::string back(250, 0);
  copy.ReadBuffer(back.data(), 250);
  EXPECT_EQ(back, data);

  // Not onto itself, nor over a file another writer holds.
  EXPECT_FALSE(file.CopyFile(dir.File("a.edb")));
  TESFSHugeFile held(dir.File("held.edb"), 380, false, false, false);
  ASSERT_TRUE(held.Open(true));
  EXPECT_FALSE(file.CopyFile(dir.File("held.edb")));
  // The refusal comes before anything is written, so the file held by the other object is still
  // empty.
  EXPECT_EQ(held.GetSize(), 0);
}

TEST(HugeFileTest, RenameFileMovesEveryPartAndRewritesTheChain) {
  TTempDir dir;
  const std::string data = Bytes(250, 2);
  const std::string base = dir.File("a.edb"), renamed = dir.File("b.edb");
  {
    TESFSHugeFile file(base, 380, false, false, false);
    ASSERT_TRUE(file.Open(true));
    file.WriteBuffer(data.data(), 250);
    ASSERT_TRUE(file.RenameFile(renamed));
    EXPECT_EQ(file.FileName(), renamed);
    EXPECT_EQ(file.PartFileNames(), (std::vector<std::string>{renamed, renamed + "1", renamed + "2"}));
    // No part may stay behind under the old name, and the headers must name the new files, or the
    // chain would break on the next opening.
    EXPECT_FALSE(fs::exists(base) || fs::exists(base + "1") || fs::exists(base + "2"));
    EXPECT_STREQ(PartHeaderOf(renamed).NextPartName, "b.edb1");
    EXPECT_STREQ(PartHeaderOf(renamed + "1").NextPartName, "b.edb2");
    file.SetSize(350);  // the file stays open and grows under its new name
    EXPECT_TRUE(fs::exists(renamed + "3"));
  }
  TESFSHugeFile file(renamed, -1, false, false, false);
  ASSERT_TRUE(file.Open(false));
  std::string back(250, 0);
  file.ReadBuffer(back.data(), 250);
  EXPECT_EQ(back, data);

  // A name taken by any part refuses the whole rename.
  WriteFile(dir.File("c.edb2"), "someone else's");
  EXPECT_FALSE(file.RenameFile(dir.File("c.edb")));
  EXPECT_EQ(file.FileName(), renamed);
  EXPECT_TRUE(fs::exists(renamed) && fs::exists(renamed + "1"));
  EXPECT_FALSE(fs::exists(dir.File("c.edb")));
  TESFSHugeFile reader(renamed, -1, false, false, true);
  ASSERT_TRUE(reader.Open(false));
  // An object opened with the last argument true may read but not rename, and the same rule holds
  // for DeleteFile.
  EXPECT_FALSE(reader.RenameFile(dir.File("d.edb")));
}

TEST(HugeFileTest, DeleteFileRemovesEveryPart) {
  TTempDir dir;
  const std::string base = dir.File("a.edb");
  {
    TESFSHugeFile file(base, 380, false, false, false);
    ASSERT_TRUE(file.Open(true));
    file.SetSize(250);
  }
  {
    TESFSHugeFile reader(base, -1, false, false, true);
    ASSERT_TRUE(reader.Open(false));
    EXPECT_FALSE(reader.DeleteFile());
    EXPECT_TRUE(fs::exists(base + "2"));
  }
  TESFSHugeFile file(base, -1, false, false, false);
  ASSERT_TRUE(file.Open(false));
  EXPECT_TRUE(file.DeleteFile());
  EXPECT_FALSE(file.IsFileOpen());
  // The directory held nothing but the parts, so an empty one proves that the whole chain is gone.
  EXPECT_TRUE(fs::is_empty(dir.Path()));
  char c = 0;
  // Deleting also closes the file, and a write to a closed file returns 0 without raising.
  EXPECT_EQ(file.Write(&c, 1), 0);
  // A file never opened is deleted along its chain on disk.
  {
    TESFSHugeFile again(base, 380, false, false, false);
    ASSERT_TRUE(again.Open(true));
    again.SetSize(250);
  }
  TESFSHugeFile closed(base, -1, false, false, false);
  // Without Open the object knows only the first name, so the other parts have to be found through
  // the stored links.
  EXPECT_TRUE(closed.DeleteFile());
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

}  // namespace
