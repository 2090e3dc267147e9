// Free space and file-system kind of the volume holding a path, over statvfs
// and statfs.
#include "platform/sys/volume.h"

#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <filesystem>

namespace {

// File-system magic numbers as statfs reports them in f_type.
enum : uint32_t {
  kExtMagic = 0xEF53,  // ext2, ext3, ext4
  kXfsMagic = 0x58465342,
  kBtrfsMagic = 0x9123683E,
  kTmpfsMagic = 0x01021994,
  kNtfsMagic = 0x5346544E,   // the classic ntfs driver
  kNtfs3Magic = 0x7366746E,  // the ntfs3 driver
  kExfatMagic = 0x2011BAB0,
  kZfsMagic = 0x2FC12FC1,
  kOverlayfsMagic = 0x794C7630,
  kF2fsMagic = 0xF2F52010,
  kNfsMagic = 0x6969,
  kCifsMagic = 0xFF534D42,
  kSmb2Magic = 0xFE534D42,
  kFatMagic = 0x4D44,  // msdos and vfat alike
  kIso9660Magic = 0x9660,
  kUdfMagic = 0x15013346,
};

// A FAT volume with this many clusters or more is FAT32.
constexpr uint64_t kMinFat32Clusters = 65525;

// Runs query (statfs or statvfs) on the path or, while it does not exist, on
// its nearest existing ancestor. False when no query succeeds.
template <typename TQuery>
bool QueryNearestExisting(const std::string& path, TQuery query) {
  std::error_code ec;
  std::filesystem::path current = std::filesystem::absolute(path.empty() ? "." : path, ec);
  if (ec) return false;
  for (;;) {
    if (query(current.c_str()) == 0) return true;
    if ((errno != ENOENT && errno != ENOTDIR) || !current.has_relative_path()) return false;
    current = current.parent_path();
  }
}

}  // namespace

TVolumeKind FileSystemVolumeKind(uint32_t magic, uint64_t blockCount) {
  switch (magic) {
    case kExtMagic:
    case kXfsMagic:
    case kBtrfsMagic:
    case kTmpfsMagic:
    case kNtfsMagic:
    case kNtfs3Magic:
    case kExfatMagic:
    case kZfsMagic:
    case kOverlayfsMagic:
    case kF2fsMagic:
    case kNfsMagic:
    case kCifsMagic:
    case kSmb2Magic:
      return TVolumeKind::vkLargeFiles;
    case kFatMagic:
      return blockCount >= kMinFat32Clusters ? TVolumeKind::vkFAT32 : TVolumeKind::vkFAT16;
    case kIso9660Magic:
      return TVolumeKind::vkCDFS;
    case kUdfMagic:
      return TVolumeKind::vkUDF;
    default:
      return TVolumeKind::vkOther;
  }
}

TVolumeKind VolumeKind(const std::string& path) {
  struct statfs info {};
  if (!QueryNearestExisting(path, [&](const char* p) { return statfs(p, &info); })) return TVolumeKind::vkOther;
  return FileSystemVolumeKind(static_cast<uint32_t>(info.f_type), info.f_blocks);
}

int64_t DiskFreeSpace(const std::string& path) {
  struct statvfs info {};
  if (!QueryNearestExisting(path, [&](const char* p) { return statvfs(p, &info); })) return -1;
  return static_cast<int64_t>(info.f_bavail * info.f_frsize);
}
