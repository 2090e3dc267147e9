// Rebuilding the database container (TESingleFileSystem::Repair and the
// re-encryption of ChangeEncryption): the codes the rebuild leaves in
// LastError, the names of its temporary files, and the seams through which
// tests watch its steps and stand in for the volume's free space.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/sys/environment.h"

// The page buffer of the copy could not be allocated; nothing was changed.
inline constexpr int32_t kErrRepairNoBuffer = -14;
// The rebuilt file could not be put in the old one's place (another process
// writes the old file, or the rename failed); the old file is in place.
inline constexpr int32_t kErrRepairReplace = -15;
// Inner files or folders could not be copied and damaged files were not to
// be dropped: the copy would lose them, so the old file is in place.
inline constexpr int32_t kErrRepairUnsaved = -18;
// The rebuilt file replaced the old one, but the rebuild met damage: pages
// that could not be read became zeros, files were kept under recovery names
// or, when damaged files were to be dropped, dropped. The log lists them.
inline constexpr int32_t kErrRepairDamaged = -19;

// What an inner file the rebuild could not place where its directory element
// says (a folder with a page map, a file whose folder is gone) is kept as:
// its path, or its name in the root, followed by this suffix (and a number
// when that name is taken).
inline constexpr char kRecoverySuffix[] = ".recovered";

// The file the container is rebuilt in.
std::string RebuiltFileName(const std::string& fileName);
// The name the old file is moved aside to: its name followed by the first
// decimal number for which nothing exists in env.
std::string AsideFileName(TEnvironment& env, const std::string& fileName);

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
};

// The hooks of this process; empty unless a test set them.
TRebuildHooks& RebuildHooks();
