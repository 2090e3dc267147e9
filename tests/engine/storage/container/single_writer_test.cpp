// One writer at a time: a second process, or a file marked read-only, gets a
// read-only container whose every change is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/storage/container/single_file_system.h"
#include "platform/sys/exception.h"
#include "tests/support/temp_dir.h"

namespace {

void Seed(const std::string& name) {
  TESingleFileSystem fs(name, kOpenCreate);
  int32_t h = fs.FileCreate("f");
  fs.FileWrite(h, "shared", 6);
  fs.FileClose(h);
}

// What a read-only container must refuse and still allow.
void ExpectReadOnly(TESingleFileSystem& fs) {
  EXPECT_TRUE(fs.ReadOnly());
  EXPECT_EQ(fs.FileCreate("g"), kErrReadOnly);
  EXPECT_EQ(fs.FileOpen("f", kFileOpenReadWrite), kErrReadOnly);
  EXPECT_FALSE(fs.DeleteFile("f"));
  int32_t h = fs.FileOpen("f", kFileOpenRead);
  char data[6];
  EXPECT_EQ(fs.FileRead(h, data, 6), 6);
  EXPECT_EQ(std::string(data, 6), "shared");
}

TEST(SingleWriterTest, SecondProcessGetsAReadOnlyContainer) {
  TTempDir dir;
  const std::string name = dir.File("db.edb");
  Seed(name);
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char state = 'e';
    try {
      TESingleFileSystem fs(name, kOpenReadWrite);
      int32_t h = fs.FileCreate("from-child");
      state = fs.ReadOnly() || h < 0 ? 'r' : 'w';
      fs.FileClose(h);
      (void)!write(ready[1], &state, 1);
      (void)!read(release[0], &state, 1);
    } catch (...) {
      (void)!write(ready[1], &state, 1);
    }
    _exit(0);
  }
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  EXPECT_EQ(state, 'w');
  {
    TESingleFileSystem fs(name, kOpenReadWrite);
    ExpectReadOnly(fs);
    EXPECT_TRUE(fs.FileExists("from-child"));
  }
  // Nor may the file be replaced by a new container, or by a copy kept in
  // memory, while it is in use.
  EXPECT_THROW(TESingleFileSystem(name, kOpenCreate), EInOutError);
  {
    TESingleFileSystem inMemory(name, kOpenReadWrite, {}, {}, {}, true);
    EXPECT_THROW(inMemory.SetInMemory(false), EInOutError);
  }
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  // With the writer gone, the next one may write.
  TESingleFileSystem fs(name, kOpenReadWrite);
  EXPECT_FALSE(fs.ReadOnly());
  EXPECT_GE(fs.FileCreate("g"), 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST(SingleWriterTest, FileMarkedReadOnlyOpensReadOnly) {
  TTempDir dir;
  const std::string name = dir.File("db.edb");
  Seed(name);
  ASSERT_EQ(chmod(name.c_str(), 0444), 0);
  TESingleFileSystem fs(name, kOpenReadWrite);
  ExpectReadOnly(fs);
}

}  // namespace
