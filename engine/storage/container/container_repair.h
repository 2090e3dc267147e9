// Rebuilding the database container (TESingleFileSystem::Repair and the
// re-encryption of ChangeEncryption): the codes the rebuild leaves in
// LastError, the names of its temporary files, and the seams through which
// tests watch its steps and stand in for the volume's free space.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The page buffer of the copy could not be allocated; nothing was changed.
inline constexpr int32_t kErrRepairNoBuffer = -14;
// The rebuilt file could not be put in the old one's place (another process
// writes the old file, or the rename failed); the old file is in place.
inline constexpr int32_t kErrRepairReplace = -15;

// The file the container is rebuilt in.
std::string RebuiltFileName(const std::string& fileName);
// The name the old file is moved aside to: its name followed by the first
// decimal number for which no file exists.
std::string AsideFileName(const std::string& fileName);

// Points of the rebuild a test may stop at.
enum class TRebuildStep {
  rsPageCopied,  // one page of an inner file was written to the new file
  rsRebuilt,     // the new file is complete; both files are closed
  rsMovedAside,  // the old file also has its aside name
  rsSwapped,     // the new file has the database's name
  rsOldDeleted,  // the old file is gone
};

struct TRebuildHooks {
  std::function<void(TRebuildStep)> OnStep;
  // Free bytes of the volume of a path, in place of asking the volume.
  std::function<int64_t(const std::string& path)> DiskFree;
};

// The hooks of this process; empty unless a test set them.
TRebuildHooks& RebuildHooks();
