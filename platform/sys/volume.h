// The volume that holds a path: its free space and the kind of its file system.
#pragma once

#include <cstdint>
#include <string>

// File-system kinds as far as the database's default part size cares.
// Linux file systems that hold files of any size (ext4, xfs, btrfs, tmpfs,
// NTFS ...) are vkLargeFiles; vfat is vkFAT32; msdos is vkFAT16.
enum class TVolumeKind { vkLargeFiles, vkFAT32, vkFAT16, vkCDFS, vkUDF, vkOther };

// Kind of the file system holding path (or its nearest existing ancestor);
// vkOther when the query fails.
TVolumeKind VolumeKind(const std::string& path);

// Bytes free for an unprivileged user on the volume holding path (or its
// nearest existing ancestor); -1 when the query fails.
int64_t DiskFreeSpace(const std::string& path);
