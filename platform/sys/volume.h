// The volume that holds a path: its free space and the kind of its file system.
#pragma once

#include <cstdint>
#include <string>

// File-system kinds as far as the database's default part size cares.
// Linux file systems that hold files of any size (ext4, xfs, btrfs, tmpfs,
// NTFS, exFAT, ZFS, overlayfs, f2fs, NFS and SMB shares) are vkLargeFiles; a
// FAT volume is vkFAT32 or vkFAT16 by its cluster count, as FAT itself tells
// them apart (the Linux drivers msdos and vfat mount both); ISO 9660 is
// vkCDFS; UDF is vkUDF; anything else is vkOther.
enum class TVolumeKind { vkLargeFiles, vkFAT32, vkFAT16, vkCDFS, vkUDF, vkOther };

// Kind of the file system holding path (or its nearest existing ancestor);
// vkOther when the query fails.
TVolumeKind VolumeKind(const std::string& path);

// Kind of a file system from statfs's magic number (f_type) and block count
// (f_blocks, the cluster count on FAT).
TVolumeKind FileSystemVolumeKind(uint32_t magic, uint64_t blockCount);

// Bytes free for an unprivileged user on the volume holding path (or its
// nearest existing ancestor); -1 when the query fails.
int64_t DiskFreeSpace(const std::string& path);
