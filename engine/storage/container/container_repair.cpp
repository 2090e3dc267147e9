// The container rebuild: every live folder and inner file is copied page by
// page into a new container beside the old one, which then takes the old
// one's name. The old file is not written at all, and its name holds a
// complete container at every moment: the new file replaces the old one by a
// single rename, so a process killed anywhere leaves either the old or the
// new container under the database's name. For the time of the swap the old
// file also has its aside name (a second link), which is removed afterwards,
// or when the swap fails.
//
// Damage is never hidden: pages that cannot be read are copied as zeros and
// logged with the bytes they held, files the directory cannot place are kept
// under a recovery name, and the result is then false. A file that cannot be
// copied at all makes the rebuild keep the old file, unless damaged files are
// to be dropped.
//
// Here too: TESingleFileSystem's Repair and ChangeEncryption, whose new
// password is a rebuild, so that the inner-file operations never call into
// the rebuild.
#include "engine/storage/container/container_repair.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/storage/container/dir_array.h"
#include "engine/storage/container/password_header.h"
#include "engine/storage/container/single_file_system.h"
#include "platform/sys/exception.h"

namespace {

const char kCriticalError[] = "Critical error occured. Original file restored.\r\n";
const char kCancelled[] = "RepairFile cancelled. Original file restored.\r\n";
const char kRefused[] = "RepairFile refused: the files above cannot be saved. Original file kept.\r\n";

// The pages of an inner file with its own password are deciphered and
// enciphered again under one and the same key, whatever it is: that gives
// back the stored bytes, which stay valid under the file's own data key.
const std::string kPassThroughKey = "pass-through";

void Step(TRebuildStep step) {
  if (RebuildHooks().OnStep) RebuildHooks().OnStep(step);
}

void RemoveFiles(TEnvironment& env, const std::vector<std::string>& names) {
  for (const std::string& name : names) env.RemoveFile(name);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The folder of fileName, for syncing its renames.
std::string FolderOf(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : fileName.substr(0, slash + 1);
}

// Whether the file has names besides this one: the rebuilt file could take
// only this name, and the others would go on naming the old file. Aside
// names left by a rebuild killed during its swap do not count.
bool HasOtherHardLinks(TEnvironment& env, const std::string& fileName) {
  const std::optional<TFileStatus> file = env.FileStatus(fileName);
  if (!file || file->Links <= 1) return false;
  uint64_t others = file->Links - 1;
  for (int n = 0;; ++n) {
    const std::optional<TFileStatus> aside = env.FileStatus(fileName + std::to_string(n));
    if (!aside) break;
    if (SameFile(*aside, *file)) --others;
  }
  return others > 0;
}

// Puts the rebuilt file (whose parts are rebuiltParts) in the place of the
// old one (whose parts are oldParts), part 0 first, every part with the old
// one's permissions and, as far as the system allows, its owner. False, with
// the old file in place, when another process writes the old file or the
// rename fails.
bool SwapIn(TEnvironment& env, const std::string& linkName, const std::vector<std::string>& rebuiltParts,
            const std::vector<std::string>& oldParts) {
  const std::string& rebuiltName = rebuiltParts.front();
  const std::string fileName = env.ResolvedPath(linkName);
  // The write lock is held until the old file has left its name: no writer
  // elsewhere can start on it meanwhile.
  std::unique_ptr<TEnvFile> locked = env.OpenFile(fileName, TOpenMode::omReadWrite);
  if (!locked || !locked->TryLock(true)) return false;
  const std::optional<TFileStatus> old = env.FileStatus(fileName);
  if (!old) return false;
  for (const std::string& part : rebuiltParts)
    if (!env.SetOwnerAndMode(part, *old)) return false;
  const std::string aside = AsideFileName(env, fileName);
  // Without hard links (some shared folders) the old file gets no aside name;
  // the rename below replaces it all the same.
  const bool linked = env.LinkFile(fileName, aside);
  if (linked) Step(TRebuildStep::rsMovedAside);
  if (!env.RenameFile(rebuiltName, fileName)) {
    if (linked) env.RemoveFile(aside);
    return false;
  }
  env.SyncFolder(FolderOf(fileName));
  Step(TRebuildStep::rsSwapped);
  locked.reset();
  if (linked) env.RemoveFile(aside);
  RemoveFiles(env, std::vector<std::string>(oldParts.begin() + std::min<size_t>(1, oldParts.size()), oldParts.end()));
  Step(TRebuildStep::rsOldDeleted);
  return true;
}

// Reads a data page of the old container; false when it is damaged, missing
// or not a page of the container at all.
bool ReadSourcePage(TPageFileManager& pages, TFFPage& page, int32_t pageNo, const std::string& key) {
  if (pageNo < pages.Header().HDRPageCount || pageNo >= pages.Header().TOTALPageCount) return false;
  try {
    return pages.ReadPage(page, pageNo, -1, key);
  } catch (const Exception&) {
    return false;
  }
}

// Whether an element is a live folder, where files can be placed.
bool IsLiveFolder(const TDIRManager& directory, int32_t elementNo) {
  if (elementNo < 0 || elementNo >= directory.Count()) return false;
  const TDirectoryElement& folder = directory.ReadItem(elementNo);
  return folder.IsFolder && !folder.IsDeleted;
}

// Pages copied per batch.
constexpr size_t kBatchPages = 64;

// The number of consecutive page numbers from pageNos on, at most count.
size_t RunLength(const int32_t* pageNos, size_t count) {
  size_t run = 1;
  while (run < count && pageNos[run] == pageNos[0] + static_cast<int32_t>(run)) ++run;
  return run;
}

// The page data of a batch of pages, with the new headers to write them
// under.
struct TPageBatch {
  explicit TPageBatch(size_t pageDataSize)
      : PageDataSize(pageDataSize), Bytes(kBatchPages * pageDataSize), Headers(kBatchPages), Data(kBatchPages),
        Readable(kBatchPages) {
    for (size_t i = 0; i < kBatchPages; ++i) Data[i] = Bytes.data() + i * pageDataSize;
  }

  // Reads count pages of the old container, a run of consecutive page
  // numbers in one transfer; a page that fails there is read alone, so that
  // it is judged exactly as a single read judges it. Readable says which
  // pages could be read; the others are zero-filled.
  void Read(TPageFileManager& pages, const int32_t* pageNos, size_t count, const std::string& key) {
    TFFPage page = pages.AllocPageBuffer();
    for (size_t i = 0; i < count;) {
      const size_t run = RunLength(pageNos + i, count - i);
      size_t got = 0;
      if (pageNos[i] >= pages.Header().HDRPageCount &&
          pageNos[i] + static_cast<int64_t>(run) <= pages.Header().TOTALPageCount) {
        try {
          got = pages.ReadPages(pageNos[i], std::vector<uint8_t*>(Data.begin() + i, Data.begin() + i + run), key);
        } catch (const Exception&) {
        }
      }
      for (size_t k = 0; k < got; ++k) Readable[i + k] = true;
      i += got;
      if (got == run) continue;
      Readable[i] = ReadSourcePage(pages, page, pageNos[i], key);
      if (Readable[i]) {
        std::memcpy(Data[i], page.Data.data(), PageDataSize);
      } else {
        std::memset(Data[i], 0, PageDataSize);
      }
      ++i;
    }
  }

  size_t PageDataSize;
  std::vector<uint8_t> Bytes;
  std::vector<TPageHeader> Headers;
  std::vector<uint8_t*> Data;  // each page's slot in Bytes
  std::vector<bool> Readable;
};

}  // namespace

// The log of a rebuild and what it met. Whatever the rebuild cannot copy as
// it was is written into the log: a copy that differs from the old file is
// never taken for a success.
struct TESingleFileSystem::TRebuildState {
  std::string& Log;
  bool DeleteDamaged;
  bool Unsaved = false;  // a file or folder could not be copied
  bool Damaged = false;  // a copy holds zeros for unreadable pages, or has a recovery name

  // A file that cannot be copied: dropped when damaged files go, else the
  // rebuild will refuse to replace the old file.
  void Lost(const std::string& path, const std::string& reason) {
    Unsaved = true;
    Log += DeleteDamaged ? "File " + Quoted(path) + " deleted. \r\n"
                         : "File " + Quoted(path) + " cannot be saved: " + reason + ".\r\n";
  }
};

std::string RebuiltFileName(const std::string& fileName) { return fileName + "_new"; }

std::string AsideFileName(TEnvironment& env, const std::string& fileName) {
  for (int n = 0;; ++n)
    if (!env.FileStatus(fileName + std::to_string(n))) return fileName + std::to_string(n);
}

TRebuildHooks& RebuildHooks() {
  static TRebuildHooks hooks;
  return hooks;
}

bool TESingleFileSystem::ChangeEncryption(std::string_view newPassword, std::string_view newQuestion,
                                          std::string_view newAnswer) {
  if (FReadOnly) return false;
  if (newPassword != FPassword) {
    std::string log;
    const TNewPassword credentials{newPassword, newQuestion, newAnswer};
    return InternalRepair(log, false, &credentials);
  }
  bool cancel = false;
  if (OnProgress) OnProgress(0, cancel);
  if (GetEncrypted()) {
    const TDataKey dataKey = PFMHandle->Key().substr(0, 32);
    PFMHandle->SetPasswordHeader(BuildPasswordHeader(dataKey, newPassword, newQuestion, newAnswer));
  }
  if (OnProgress) OnProgress(100, cancel);
  return true;
}

bool TESingleFileSystem::Repair(std::string& log, bool deleteDamaged) {
  if (FReadOnly) return false;
  return InternalRepair(log, deleteDamaged, nullptr);
}

bool TESingleFileSystem::InternalRepair(std::string& log, bool deleteDamaged, const TNewPassword* newPassword) {
  FLastError = 0;
  if (FInMemory) {
    log += kCriticalError + std::string("TESingleFileSystem.Repair - an in-memory container is not rebuilt.\r\n");
    return false;
  }
  const int64_t free = PFMHandle->DiskFree();
  if (free >= 0 && free < DiskSize()) {
    log = "Not enough space.\r\n";
    if (OnDiskFull) OnDiskFull();
    return false;
  }
  // Open inner files would point at element numbers of the old directory.
  if (!FFileHandles.empty()) {
    log += kCriticalError + std::string("TESingleFileSystem.Repair - inner files are open.\r\n");
    return false;
  }

  if (HasOtherHardLinks(FEnv, FFileName)) {
    FLastError = kErrRepairReplace;
    log += kCriticalError + ("TESingleFileSystem.Repair - " + Quoted(FFileName) +
                             " has other names (hard links), which would go on naming the old file: "
                             "remove them, or rebuild a copy.\r\n");
    return false;
  }
  const std::string rebuiltName = RebuiltFileName(FEnv.ResolvedPath(FFileName));
  const std::string password = newPassword ? std::string(newPassword->Password) : FPassword;
  std::unique_ptr<TESingleFileSystem> target;
  // Closes the new container and deletes all its parts.
  auto discardTarget = [this, &target] {
    if (!target) return;
    const std::vector<std::string> parts = target->PhysicalFile().PartFileNames();
    target.reset();
    RemoveFiles(FEnv, parts);
  };
  std::vector<std::string> rebuiltParts;
  TRebuildState state{log, deleteDamaged};
  try {
    const TSingleFileHeader& header = Header();
    target = std::make_unique<TESingleFileSystem>(
        rebuiltName, kOpenCreate, newPassword ? newPassword->Password : std::string_view(),
        newPassword ? newPassword->Question : std::string_view(), newPassword ? newPassword->Answer : std::string_view(),
        false, header.PageSize, header.ExtentPageCount, PhysicalFile().PartSize(), FEnv);
    if (!newPassword && GetEncrypted()) target->PFMHandle->AdoptEncryption(header, PFMHandle->Key());
    if (!RebuildInto(*target, state)) {
      discardTarget();
      log += kCancelled;
      return false;
    }
    // Only dropping damaged files accepts their loss.
    if (state.Unsaved && !deleteDamaged) {
      discardTarget();
      FLastError = kErrRepairUnsaved;
      log += kRefused;
      return false;
    }
    rebuiltParts = target->PhysicalFile().PartFileNames();
    target.reset();  // flushed to disk and closed
  } catch (const std::bad_alloc& e) {
    discardTarget();
    FLastError = kErrRepairNoBuffer;
    log += kCriticalError + std::string(e.what()) + "\r\n";
    return false;
  } catch (const std::exception& e) {
    discardTarget();
    log += kCriticalError + std::string(e.what()) + "\r\n";
    return false;
  }

  const std::vector<std::string> oldParts = PhysicalFile().PartFileNames();
  UFMHandle.reset();
  DMHandle.reset();
  FSMHandle.reset();
  PFMHandle->FlushFileBuffers();
  PFMHandle.reset();
  Step(TRebuildStep::rsRebuilt);
  const bool swapped = SwapIn(FEnv, FFileName, rebuiltParts, oldParts);
  if (!swapped) RemoveFiles(FEnv, rebuiltParts);
  const uint32_t mode = FOpenMode == kOpenCreate ? kOpenReadWrite : FOpenMode;
  if (swapped) FPassword = password;
  PFMHandle = std::make_unique<TPageFileManager>(FFileName, mode, FPassword, std::string_view(), std::string_view(),
                                                 false, 0, 0, -1, FEnv);
  OpenManagers();
  if (!swapped) {
    FLastError = kErrRepairReplace;
    log += kCriticalError + ("TESingleFileSystem.Repair - cannot replace " + Quoted(FFileName) +
                             ": it is open for writing elsewhere or cannot be renamed.\r\n");
    return false;
  }
  bool cancel = false;
  if (OnProgress) OnProgress(100, cancel);
  if (state.Unsaved || state.Damaged) {
    FLastError = kErrRepairDamaged;
    return false;
  }
  return true;
}

bool TESingleFileSystem::RebuildInto(TESingleFileSystem& target, TRebuildState& state) {
  const int32_t count = DMHandle->Count();
  for (int32_t e = 0; e < count; ++e) {
    bool cancel = false;
    if (OnProgress) OnProgress(static_cast<int>(int64_t{e} * 100 / count), cancel);
    if (cancel) return false;
    const TDirectoryElement& element = DMHandle->ReadItem(e);
    // Neither a deleted element nor a folder has a page map: one that has
    // holds data whose flag is what was damaged.
    const bool mapped = element.FirstMapPageNo != -1;
    if (element.IsDeleted && !mapped) continue;
    if (element.IsFolder && !element.IsDeleted && !mapped) {
      EnsureFolder(target, e, state);
    } else if (element.IsFolder || element.IsDeleted ||
               (element.ParentID != -1 && !IsLiveFolder(*DMHandle, element.ParentID))) {
      // Data the directory cannot place is kept, not freed.
      const std::string path = RecoveryPath(target, e, state);
      if (!path.empty()) CopyInnerFile(target, e, path, state);
    } else if (element.ParentID >= 0 && !EnsureFolder(target, element.ParentID, state)) {
      state.Lost(DMHandle->GetFullFilePath(e), "its folder cannot be created");
    } else {
      CopyInnerFile(target, e, DMHandle->GetFullFilePath(e), state);
    }
  }
  return true;
}

bool TESingleFileSystem::EnsureFolder(TESingleFileSystem& target, int32_t folderNo, TRebuildState& state) {
  const std::string path = DMHandle->GetFullFilePath(folderNo);
  const std::string lost = state.DeleteDamaged ? " deleted." : " cannot be saved.";
  try {
    target.ForceDirectories(path);
  } catch (const Exception& e) {
    state.Unsaved = true;
    state.Log += "Directory #" + std::to_string(folderNo) + ": " + Quoted(path) + lost + " Error: \r\n" + e.what() +
                 "\r\n";
    return false;
  }
  if (target.DirectoryExists(path)) return true;
  state.Unsaved = true;
  state.Log += "Directory " + Quoted(path) + lost + " \r\n";
  return false;
}

std::string TESingleFileSystem::RecoveryPath(TESingleFileSystem& target, int32_t elementNo, TRebuildState& state) {
  const TDirectoryElement& element = DMHandle->ReadItem(elementNo);
  std::string name(ElementName(element));
  std::replace(name.begin(), name.end(), '\\', '_');
  std::replace(name.begin(), name.end(), '/', '_');
  if (name.empty() || name == "." || name == "..") name = "element" + std::to_string(elementNo);
  const int32_t parent = element.ParentID;
  std::string folder;
  if (IsLiveFolder(*DMHandle, parent)) {
    if (!EnsureFolder(target, parent, state)) return {};
    folder = DMHandle->GetFullFilePath(parent);
  }
  // A name that neither container holds: a file of the old one copied later
  // would replace the copy.
  const std::string base = folder + "\\" + name + kRecoverySuffix;
  std::string path = base;
  for (int n = 1; FileExists(path) || DirectoryExists(path) || target.FileExists(path) || target.DirectoryExists(path);
       ++n)
    path = base + std::to_string(n);
  std::string reason;
  if (element.IsDeleted) {
    reason = "it is marked deleted, but has a page map";
  } else if (element.IsFolder) {
    reason = "it is marked as a folder, but has a page map";
  } else {
    reason = "its folder (directory element " + std::to_string(parent) + ") does not exist";
  }
  state.Damaged = true;
  state.Log += "File " + Quoted(DMHandle->GetFullFilePath(elementNo)) + " (directory element " +
               std::to_string(elementNo) + ") kept as " + Quoted(path) + ": " + reason + ".\r\n";
  return path;
}

void TESingleFileSystem::CopyInnerFile(TESingleFileSystem& target, int32_t elementNo, const std::string& path,
                                       TRebuildState& state) {
  TDirectoryElement source = DMHandle->ReadItem(elementNo);
  const int64_t pdsize = PFMHandle->GetPageDataSize();
  std::vector<int32_t> sourcePages;
  if (source.FileSize < 0) {
    state.Lost(path, "its size is negative");
    return;
  }
  if (source.FileSize > 0) {
    // A page map that cannot be read leaves nothing to copy.
    bool mapped = false;
    try {
      mapped = UFMHandle->GetPages(elementNo, source, false, sourcePages, source.FileSize, 0);
    } catch (const Exception&) {
    }
    if (!mapped || static_cast<int64_t>(sourcePages.size()) != (source.FileSize + pdsize - 1) / pdsize) {
      state.Lost(path, "its page map cannot be read");
      return;
    }
  }
  // Running out of space ends the rebuild: a copy that lacks files must not
  // replace the old one.
  const auto outOfSpace = [this] {
    DiskFull();
    throw Exception("Not enough space");
  };
  const int32_t handle = target.FileCreate(path);
  if (handle == kErrDiskFull) outOfSpace();
  if (handle < 0) {
    state.Lost(path, "it cannot be created in the new file");
    return;
  }
  const int32_t copyNo = target.FindHandle(handle)->FileID;
  TDirectoryElement copy = target.DMHandle->ReadItem(copyNo);
  const bool sized = target.UFMHandle->SetSize(copyNo, copy, false, source.FileSize);
  copy.FileSize = sized ? source.FileSize : 0;
  target.DMHandle->WriteItem(copyNo, copy);
  std::vector<int32_t> copyPages;
  if (!sized || (source.FileSize > 0 &&
                 !target.UFMHandle->GetPages(copyNo, copy, false, copyPages, source.FileSize, 0)))
    outOfSpace();

  const bool ownKey = source.EncMethod == 1;
  const std::string& readKey = ownKey ? kPassThroughKey : PFMHandle->Key();
  const std::string& writeKey = ownKey ? kPassThroughKey : target.PFMHandle->Key();
  const uint8_t encType = ownKey || target.GetEncrypted() ? 1 : 0;
  // Pages move in batches, each run of consecutive page numbers in one
  // transfer: page by page, the system calls would cost more than the copy.
  TPageBatch batch(static_cast<size_t>(pdsize));
  bool damaged = false;
  std::vector<size_t> zeroed;  // file pages copied as zeros
  for (size_t start = 0; start < copyPages.size() && !(damaged && state.DeleteDamaged); start += kBatchPages) {
    const size_t count = std::min(kBatchPages, copyPages.size() - start);
    batch.Read(*PFMHandle, &sourcePages[start], count, readKey);
    for (size_t i = 0; i < count; ++i) {
      if (batch.Readable[i]) continue;
      damaged = true;
      zeroed.push_back(start + i);
    }
    if (damaged && state.DeleteDamaged) break;
    // A page that could not be read is stored as plain zeros, which read
    // back as zeros under any key.
    for (size_t i = 0; i < count; ++i) {
      batch.Headers[i] = TPageHeader{};
      batch.Headers[i].NextPageNo = -1;
      batch.Headers[i].PageType = ptData;
      batch.Headers[i].EncType = batch.Readable[i] ? encType : 0;
    }
    for (size_t i = 0; i < count;) {
      const size_t run = RunLength(&copyPages[start + i], count - i);
      const std::vector<TPageHeader> headers(batch.Headers.begin() + i, batch.Headers.begin() + i + run);
      const std::vector<const uint8_t*> data(batch.Data.begin() + i, batch.Data.begin() + i + run);
      if (!target.PFMHandle->WritePages(copyPages[start + i], headers, data, writeKey)) outOfSpace();
      for (size_t k = 0; k < run; ++k) Step(TRebuildStep::rsPageCopied);
      i += run;
    }
  }
  target.FileClose(handle);
  if (damaged && state.DeleteDamaged) {
    target.DeleteFile(path);
    state.Lost(path, "pages of it cannot be read");
    return;
  }
  // Each run of zero-filled pages, as the bytes of the file it replaced.
  const int64_t size = source.FileSize;
  for (size_t i = 0; i < zeroed.size();) {
    size_t end = i + 1;
    while (end < zeroed.size() && zeroed[end] == zeroed[end - 1] + 1) ++end;
    const int64_t first = static_cast<int64_t>(zeroed[i]) * pdsize;
    const int64_t last = std::min(static_cast<int64_t>(zeroed[end - 1] + 1) * pdsize, size) - 1;
    state.Damaged = true;
    state.Log += "File " + Quoted(path) + ": bytes " + std::to_string(first) + "-" + std::to_string(last) +
                 " cannot be read and are replaced by zeros.\r\n";
    i = end;
  }
  copy = target.DMHandle->ReadItem(copyNo);
  copy.PasswordHeader = source.PasswordHeader;
  copy.EncMethod = source.EncMethod;
  // A folder kept as a file is a file.
  copy.Attributes = source.Attributes & ~static_cast<uint32_t>(faDirectory);
  copy.CreationTime = source.CreationTime;
  copy.LastModifiedTime = source.LastModifiedTime;
  copy.LastAccessTime = source.LastAccessTime;
  target.DMHandle->WriteItem(copyNo, copy);
}
