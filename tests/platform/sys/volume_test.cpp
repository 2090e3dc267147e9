// The volume of a path: its file-system kind and free space.
#include "platform/sys/volume.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <fstream>

#include "platform/sys/temp_dir.h"

TEST(Volume, KindFromFileSystem) {
  struct Case {
    uint32_t magic;
    uint64_t blocks;
    TVolumeKind expected;
  };
  const Case cases[] = {
      {0xEF53, 1000, TVolumeKind::vkLargeFiles},      // ext4
      {0x58465342, 1000, TVolumeKind::vkLargeFiles},  // xfs
      {0x01021994, 1000, TVolumeKind::vkLargeFiles},  // tmpfs
      {0x7366746E, 1000, TVolumeKind::vkLargeFiles},  // ntfs3
      // FAT: FAT32 from 65 525 clusters up, FAT16 (or FAT12) below
      {0x4D44, 65524, TVolumeKind::vkFAT16},
      {0x4D44, 65525, TVolumeKind::vkFAT32},
      {0x4D44, 2847, TVolumeKind::vkFAT16},  // a floppy disk
      {0x9660, 1000, TVolumeKind::vkCDFS},
      {0x15013346, 1000, TVolumeKind::vkUDF},
      {0x65735546, 1000, TVolumeKind::vkOther},  // fuse: unknown underneath
      {0, 0, TVolumeKind::vkOther},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileSystemVolumeKind(c.magic, c.blocks), c.expected) << std::hex << c.magic << " " << std::dec << c.blocks;
}

TEST(Volume, MissingPathsUseTheirNearestExistingFolder) {
  TTempDir dir;
  const std::string existing = dir.Path().string();
  const std::string missing = dir.File("no/such/folder/Solvaris.edb");
  EXPECT_EQ(VolumeKind(missing), VolumeKind(existing));

  struct statvfs info {};
  ASSERT_EQ(statvfs(existing.c_str(), &info), 0);
  const int64_t expected = static_cast<int64_t>(info.f_bavail * info.f_frsize);
  // Other processes write meanwhile: allow some slack around the figure.
  const int64_t slack = 64 << 20;
  for (const std::string& path : {existing, missing}) {
    const int64_t free = DiskFreeSpace(path);
    EXPECT_GE(free, 0) << path;
    EXPECT_NEAR(static_cast<double>(free), static_cast<double>(expected), slack) << path;
  }
}

TEST(Volume, PathThroughAFile) {
  // A path that runs through a regular file still finds the volume.
  TTempDir dir;
  std::ofstream(dir.File("plain")) << "x";
  EXPECT_EQ(VolumeKind(dir.File("plain/below")), VolumeKind(dir.Path().string()));
  EXPECT_GE(DiskFreeSpace(dir.File("plain/below")), 0);
}
