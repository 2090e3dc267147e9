// The environment's file contract, the same for the operating system and for
// the in-memory environment the storage tests run on: files created (private
// to their owner), written at offsets, read back, resized, locked, renamed,
// linked, listed and removed, their identity and permissions; folders, the
// temporary ones made and removed; and what only the in-memory one does: its
// clock, its memory and a capacity that fills up like a disk.
#include "platform/sys/environment.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/memory_environment.h"
#include "platform/sys/temp_dir.h"

namespace {

struct TEnvCase {
  const char* Name;
  bool InMemory;
};

class EnvironmentTest : public ::testing::TestWithParam<TEnvCase> {
protected:
  // Memory is told of the temporary folder's path, so one path names an existing folder in both
  // environments and the tests need no case of their own for either.
  EnvironmentTest() { Memory.AddFolder(Dir.Path().string()); }

  TTempDir Dir;
  TMemoryEnvironment Memory;
  // Both environments exist in each run; the parameter only picks the one the test works on.
  TEnvironment& Env() { return GetParam().InMemory ? static_cast<TEnvironment&>(Memory) : SystemEnvironment(); }
  std::string Path(const std::string& name) const { return Dir.File(name); }
};

// The buffer is cut to the count that ReadAt returns, so a short read shows up as a shorter string
// and not as trailing zeros.
std::string ReadAll(TEnvFile& file) {
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  bytes.resize(static_cast<size_t>(file.ReadAt(0, bytes.data(), static_cast<int64_t>(bytes.size()))));
  return bytes;
}

TEST_P(EnvironmentTest, FilesAreWrittenAtOffsetsReadBackAndResized) {
  EXPECT_EQ(Env().OpenFile(Path("a"), TOpenMode::omRead), nullptr) << "a missing file";
  {
    // The inner block closes the file before it is opened again below, so the later checks see
    // what outlives the open.
    std::unique_ptr<TEnvFile> file = Env().OpenFile(Path("a"), TOpenMode::omCreate);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->WriteAt(0, "hello", 5), 5);
    // Buffers of one transfer go one after the other; a gap reads as zeros.
    char head[] = "AB", tail[] = "CD";
    // Five bytes are written so far, so starting at 7 leaves bytes 5 and 6 as the gap, and the
    // file ends at 7 + 4 = 11. The expected string is given its length because it holds zero
    // bytes.
    EXPECT_EQ(file->WriteAt(7, TBufferList{{head, 2}, {tail, 2}}), 4);
    EXPECT_EQ(ReadAll(*file), std::string("hello\0\0ABCD", 11));
    char partOne[3] = {}, partTwo[4] = {};
    // Five bytes are asked for at offset 8 of 11, so three come back: B and C fill the first
    // buffer and D starts the second. A short count is the sign of the end, not an error.
    EXPECT_EQ(file->ReadAt(8, TBufferList{{partOne, 2}, {partTwo, 3}}), 3) << "short at the end";
    EXPECT_EQ(std::string(partOne, 2) + partTwo[0], "BCD");
    EXPECT_TRUE(file->SetSize(3));
    EXPECT_TRUE(file->Sync());
  }
  EXPECT_TRUE(Env().FileExists(Path("a")));
  EXPECT_TRUE(Env().FileWritable(Path("a")));
  std::unique_ptr<TEnvFile> reader = Env().OpenFile(Path("a"), TOpenMode::omRead);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadAll(*reader), "hel");
  EXPECT_EQ(reader->WriteAt(0, "x", 1), 0) << "a file open for reading takes no writes";
  // Creating over an existing file empties it.
  EXPECT_EQ(Env().OpenFile(Path("a"), TOpenMode::omCreate)->Size(), 0);
}

TEST_P(EnvironmentTest, OneWriterLockAtATimeBetweenOpens) {
  // The returned handle is dropped at the end of the statement, which closes the file. Only the
  // two opens in the loop can then hold a lock.
  Env().OpenFile(Path("db"), TOpenMode::omCreate);
  struct TCase {
    bool FirstExclusive, SecondExclusive, SecondTaken;
  };
  for (const TCase& c : {TCase{true, true, false}, TCase{true, false, false}, TCase{false, true, false},
                         TCase{false, false, true}}) {
    std::unique_ptr<TEnvFile> first = Env().OpenFile(Path("db"), TOpenMode::omReadWrite);
    std::unique_ptr<TEnvFile> second = Env().OpenFile(Path("db"), TOpenMode::omReadWrite);
    ASSERT_TRUE(first->TryLock(c.FirstExclusive));
    EXPECT_EQ(second->TryLock(c.SecondExclusive), c.SecondTaken) << c.FirstExclusive << c.SecondExclusive;
    // The lock goes with its open, or when let go.
    if (c.FirstExclusive) {
      first->Unlock();
    } else {
      first.reset();
    }
    // With the first lock gone the second open must get the exclusive lock. In the last case it
    // already holds a shared one, so the same call also shows a lock being raised in place.
    EXPECT_TRUE(second->TryLock(true));
  }
}

TEST_P(EnvironmentTest, FilesAreRenamedLinkedListedAndRemoved) {
  Env().OpenFile(Path("a"), TOpenMode::omCreate)->WriteAt(0, "1", 1);
  Env().OpenFile(Path("b"), TOpenMode::omCreate)->WriteAt(0, "22", 2);
  // From here "a" and "c" are two names of the one-byte file. Renaming "b" over "a" moves only the
  // name "a" to the two-byte file, which is why the sizes further down are 2 and 1.
  EXPECT_TRUE(Env().LinkFile(Path("a"), Path("c")));
  EXPECT_FALSE(Env().LinkFile(Path("a"), Path("b"))) << "a name taken";
  EXPECT_TRUE(Env().RenameFile(Path("b"), Path("a"))) << "renaming replaces";
  EXPECT_FALSE(Env().RenameFile(Path("missing"), Path("d")));
  std::vector<std::string> names = Env().FileNames(Dir.Path().string());
  // The names are sorted first so that the test does not depend on the order of the listing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(Env().OpenFile(Path("a"), TOpenMode::omRead)->Size(), 2);
  EXPECT_EQ(Env().OpenFile(Path("c"), TOpenMode::omRead)->Size(), 1) << "the link keeps the first file";
  EXPECT_TRUE(Env().RemoveFile(Path("c")));
  EXPECT_FALSE(Env().RemoveFile(Path("c")));
  EXPECT_FALSE(Env().FileExists(Path("c")));
  EXPECT_FALSE(Env().FileExists(Dir.Path().string())) << "a folder is no file";
}

// Database files hold customer data: a new file is its owner's alone; one
// emptied by creating it again, and one given another's permissions (as a
// rebuilt file takes its original's), keep what they were given.
TEST_P(EnvironmentTest, NewFilesAreTheOwnersAloneAndPermissionsAreKeptOrGiven) {
  EXPECT_FALSE(Env().FileStatus(Path("a")).has_value());
  Env().OpenFile(Path("a"), TOpenMode::omCreate)->WriteAt(0, "1", 1);
  std::optional<TFileStatus> a = Env().FileStatus(Path("a"));
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->Mode, 0600u);
  EXPECT_EQ(a->Links, 1u);

  Env().OpenFile(Path("b"), TOpenMode::omCreate);
  // The copy keeps the owner and group of "a", a file this same process made, so only the mode
  // changes and the call needs no special rights.
  TFileStatus shared = *a;
  shared.Mode = 0640;
  EXPECT_TRUE(Env().SetOwnerAndMode(Path("b"), shared));
  // Creating "b" again must leave 0640 in place; going back to the 0600 of a new file would take
  // away access that was granted.
  Env().OpenFile(Path("b"), TOpenMode::omCreate);
  const std::optional<TFileStatus> b = Env().FileStatus(Path("b"));
  EXPECT_EQ(b->Mode, 0640u) << "emptying keeps the mode";
  EXPECT_EQ(b->Owner, a->Owner);
  EXPECT_EQ(b->Group, a->Group);
  // Device and inode identify a file only as a pair, since inode numbers repeat across devices.
  EXPECT_FALSE(b->Device == a->Device && b->Inode == a->Inode) << "two files";

  ASSERT_TRUE(Env().LinkFile(Path("a"), Path("c")));
  const std::optional<TFileStatus> c = Env().FileStatus(Path("c"));
  EXPECT_TRUE(c->Device == a->Device && c->Inode == a->Inode) << "one file, two names";
  // The status is asked for again because the one in a is a snapshot from before the link and
  // still says 1.
  EXPECT_EQ(Env().FileStatus(Path("a"))->Links, 2u);
  EXPECT_EQ(Env().ResolvedPath(Path("a")), Path("a")) << "a plain name stands for itself";
}

TEST_P(EnvironmentTest, TemporaryFoldersAreMadeApartAndRemovedWithTheirFiles) {
  EXPECT_TRUE(Env().DirectoryExists(Dir.Path().string()));
  EXPECT_FALSE(Env().DirectoryExists(Path("none")));
  Env().OpenFile(Path("a"), TOpenMode::omCreate);
  EXPECT_FALSE(Env().DirectoryExists(Path("a"))) << "a file is no folder";

  const std::string first = Env().NewTemporaryFolder();
  const std::string second = Env().NewTemporaryFolder();
  EXPECT_NE(first, second);
  EXPECT_TRUE(Env().DirectoryExists(first));
  EXPECT_TRUE(Env().FileNames(first).empty());
  // A file is left in the folder on purpose: RemoveFolder has to take the contents along, and must
  // leave the second folder alone.
  ASSERT_NE(Env().OpenFile(first + "/t.dat", TOpenMode::omCreate), nullptr);
  Env().RemoveFolder(first);
  EXPECT_FALSE(Env().DirectoryExists(first));
  EXPECT_FALSE(Env().FileExists(first + "/t.dat"));
  EXPECT_TRUE(Env().DirectoryExists(second));
  Env().RemoveFolder(second);
}

// The last argument names each case in the test's full name. GoogleTest wants such names unique
// and made of letters and digits, which a new TEnvCase has to respect.
INSTANTIATE_TEST_SUITE_P(Environments, EnvironmentTest,
                         ::testing::Values(TEnvCase{"System", false}, TEnvCase{"Memory", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MemoryEnvironmentTest, ACapacityFillsUpLikeADisk) {
  TMemoryEnvironment env;
  // The ten bytes are shared by all files. After six go to "a", four are free, and a write of five
  // to "b" stores nothing instead of the four that would fit.
  env.SetCapacity(10);
  std::unique_ptr<TEnvFile> a = env.OpenFile("/d/a", TOpenMode::omCreate);
  std::unique_ptr<TEnvFile> b = env.OpenFile("/d/b", TOpenMode::omCreate);
  EXPECT_EQ(a->WriteAt(0, "123456", 6), 6);
  EXPECT_EQ(env.FreeDiskSpace("/d"), 4);
  EXPECT_EQ(b->WriteAt(0, "12345", 5), 0);
  EXPECT_EQ(b->LastErrorKind(), ekDiskFull);
  EXPECT_FALSE(b->SetSize(5));
  EXPECT_EQ(b->LastErrorKind(), ekDiskFull);
  EXPECT_EQ(a->WriteAt(0, "abcdef", 6), 6) << "overwriting takes no room";
  // Shortening "a" from 6 to 2 leaves 10 - 2 = 8 bytes free, enough for the five that were refused
  // before.
  EXPECT_TRUE(a->SetSize(2));
  EXPECT_EQ(b->WriteAt(0, "12345", 5), 5) << "room freed by shortening";
  // A successful write clears the earlier ekDiskFull, so the error kind speaks of the latest
  // operation only.
  EXPECT_EQ(b->LastErrorKind(), ekOther);
}

TEST(MemoryEnvironmentTest, TheClockMemoryAndReadOnlyMarkAreTheTestsToSet) {
  TMemoryEnvironment env;
  env.SetTickCount(1234);
  env.SetAvailableMemory(5678);
  EXPECT_EQ(env.TickCount(), 1234u);
  EXPECT_EQ(env.AvailableMemory(), 5678u);
  env.OpenFile("/d/a", TOpenMode::omCreate);
  env.SetReadOnly("/d/a", true);
  EXPECT_FALSE(env.FileWritable("/d/a"));
  // The mark refuses an open for writing with a null file, while opening for reading still works.
  EXPECT_EQ(env.OpenFile("/d/a", TOpenMode::omReadWrite), nullptr);
  EXPECT_NE(env.OpenFile("/d/a", TOpenMode::omRead), nullptr);
}

}  // namespace
