// The container rebuild: every live folder and inner file is copied page by
// page into a new container beside the old one, which then takes the old
// one's name. The old file is not written at all, and its name holds a
// complete container at every moment: the new file replaces the old one by a
// single rename, so a process killed anywhere leaves either the old or the
// new container under the database's name. For the time of the swap the old
// file also has its aside name (a second link), which is removed afterwards,
// or when the swap fails.
//
// Here too: TESingleFileSystem's Repair and ChangeEncryption, whose new
// password is a rebuild, so that the inner-file operations never call into
// the rebuild.
#include "engine/storage/container/container_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/storage/container/password_header.h"
#include "engine/storage/container/single_file_system.h"
#include "platform/sys/exception.h"
#include "platform/sys/file_lock.h"

namespace {

const char kCriticalError[] = "Critical error occured. Original file restored.\r\n";
const char kCancelled[] = "RepairFile cancelled. Original file restored.\r\n";

// The pages of an inner file with its own password are deciphered and
// enciphered again under one and the same key, whatever it is: that gives
// back the stored bytes, which stay valid under the file's own data key.
const std::string kPassThroughKey = "pass-through";

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void Step(TRebuildStep step) {
  if (RebuildHooks().OnStep) RebuildHooks().OnStep(step);
}

void RemoveFiles(const std::vector<std::string>& names) {
  for (const std::string& name : names) ::unlink(name.c_str());
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Makes the renames in the folder of fileName durable.
void SyncFolder(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : fileName.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts the rebuilt file in the place of the old one (whose parts are
// oldParts, part 0 first). False, with the old file in place, when another
// process writes the old file or the rename fails.
bool SwapIn(const std::string& fileName, const std::string& rebuiltName, const std::vector<std::string>& oldParts) {
  const int fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // The write lock is held until the old file has left its name: no writer
  // elsewhere can start on it meanwhile.
  if (!TryLockFileExclusive(fd)) {
    ::close(fd);
    return false;
  }
  const std::string aside = AsideFileName(fileName);
  // Without hard links (some shared folders) the old file gets no aside name;
  // the rename below replaces it all the same.
  const bool linked = ::link(fileName.c_str(), aside.c_str()) == 0;
  if (linked) Step(TRebuildStep::rsMovedAside);
  if (::rename(rebuiltName.c_str(), fileName.c_str()) != 0) {
    if (linked) ::unlink(aside.c_str());
    ::close(fd);
    return false;
  }
  SyncFolder(fileName);
  Step(TRebuildStep::rsSwapped);
  ::close(fd);
  if (linked) ::unlink(aside.c_str());
  RemoveFiles(std::vector<std::string>(oldParts.begin() + std::min<size_t>(1, oldParts.size()), oldParts.end()));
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

std::string RebuiltFileName(const std::string& fileName) { return fileName + "_new"; }

std::string AsideFileName(const std::string& fileName) {
  for (int n = 0;; ++n)
    if (!Exists(fileName + std::to_string(n))) return fileName + std::to_string(n);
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
  const int64_t free = RebuildHooks().DiskFree ? RebuildHooks().DiskFree(FFileName) : PFMHandle->DiskFree();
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

  const std::string rebuiltName = RebuiltFileName(FFileName);
  const std::string password = newPassword ? std::string(newPassword->Password) : FPassword;
  std::unique_ptr<TESingleFileSystem> target;
  // Closes the new container and deletes all its parts.
  auto discardTarget = [&target] {
    if (!target) return;
    const std::vector<std::string> parts = target->PhysicalFile().PartFileNames();
    target.reset();
    RemoveFiles(parts);
  };
  std::vector<std::string> rebuiltParts;
  try {
    const TSingleFileHeader& header = Header();
    target = std::make_unique<TESingleFileSystem>(
        rebuiltName, kOpenCreate, newPassword ? newPassword->Password : std::string_view(),
        newPassword ? newPassword->Question : std::string_view(), newPassword ? newPassword->Answer : std::string_view(),
        false, header.PageSize, header.ExtentPageCount, PhysicalFile().PartSize());
    if (!newPassword && GetEncrypted()) target->PFMHandle->AdoptEncryption(header, PFMHandle->Key());
    if (!RebuildInto(*target, log, deleteDamaged)) {
      discardTarget();
      log += kCancelled;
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
  const bool swapped = SwapIn(FFileName, rebuiltName, oldParts);
  if (!swapped) RemoveFiles(rebuiltParts);
  const uint32_t mode = FOpenMode == kOpenCreate ? kOpenReadWrite : FOpenMode;
  if (swapped) FPassword = password;
  PFMHandle = std::make_unique<TPageFileManager>(FFileName, mode, FPassword, std::string_view(), std::string_view(),
                                                 false, 0, 0, -1);
  OpenManagers();
  if (!swapped) {
    FLastError = kErrRepairReplace;
    log += kCriticalError + ("TESingleFileSystem.Repair - cannot replace " + Quoted(FFileName) +
                             ": it is open for writing elsewhere or cannot be renamed.\r\n");
    return false;
  }
  bool cancel = false;
  if (OnProgress) OnProgress(100, cancel);
  return true;
}

bool TESingleFileSystem::RebuildInto(TESingleFileSystem& target, std::string& log, bool deleteDamaged) {
  const int32_t count = DMHandle->Count();
  for (int32_t e = 0; e < count; ++e) {
    bool cancel = false;
    if (OnProgress) OnProgress(static_cast<int>(int64_t{e} * 100 / count), cancel);
    if (cancel) return false;
    const TDirectoryElement& element = DMHandle->ReadItem(e);
    if (element.IsDeleted) continue;
    if (element.IsFolder) {
      EnsureFolder(target, e, log);
    } else if (element.ParentID >= 0 && !EnsureFolder(target, element.ParentID, log)) {
      log += "File " + Quoted(DMHandle->GetFullFilePath(e)) + " deleted. \r\n";
    } else {
      CopyInnerFile(target, e, log, deleteDamaged);
    }
  }
  return true;
}

bool TESingleFileSystem::EnsureFolder(TESingleFileSystem& target, int32_t folderNo, std::string& log) {
  const std::string path = DMHandle->GetFullFilePath(folderNo);
  try {
    target.ForceDirectories(path);
  } catch (const Exception& e) {
    log += "Directory #" + std::to_string(folderNo) + ": " + Quoted(path) + " deleted. Error: \r\n" + e.what() + "\r\n";
    return false;
  }
  if (target.DirectoryExists(path)) return true;
  log += "Directory " + Quoted(path) + " deleted. \r\n";
  return false;
}

void TESingleFileSystem::CopyInnerFile(TESingleFileSystem& target, int32_t elementNo, std::string& log,
                                       bool deleteDamaged) {
  TDirectoryElement source = DMHandle->ReadItem(elementNo);
  const std::string path = DMHandle->GetFullFilePath(elementNo);
  const std::string dropped = "File " + Quoted(path) + " deleted. \r\n";
  const int64_t pdsize = PFMHandle->GetPageDataSize();
  std::vector<int32_t> sourcePages;
  if (source.FileSize > 0) {
    // A page map that cannot be read leaves nothing to copy.
    bool mapped = false;
    try {
      mapped = UFMHandle->GetPages(elementNo, source, false, sourcePages, source.FileSize, 0);
    } catch (const Exception&) {
    }
    if (!mapped || static_cast<int64_t>(sourcePages.size()) != (source.FileSize + pdsize - 1) / pdsize) {
      log += dropped;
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
    log += dropped;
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
  for (size_t start = 0; start < copyPages.size() && !(damaged && deleteDamaged); start += kBatchPages) {
    const size_t count = std::min(kBatchPages, copyPages.size() - start);
    batch.Read(*PFMHandle, &sourcePages[start], count, readKey);
    for (size_t i = 0; i < count; ++i) {
      if (batch.Readable[i]) continue;
      damaged = true;
      if (deleteDamaged) break;
    }
    if (damaged && deleteDamaged) break;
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
  if (damaged && deleteDamaged) {
    target.DeleteFile(path);
    log += dropped;
    return;
  }
  copy = target.DMHandle->ReadItem(copyNo);
  copy.PasswordHeader = source.PasswordHeader;
  copy.EncMethod = source.EncMethod;
  copy.Attributes = source.Attributes;
  copy.CreationTime = source.CreationTime;
  copy.LastModifiedTime = source.LastModifiedTime;
  copy.LastAccessTime = source.LastAccessTime;
  target.DMHandle->WriteItem(copyNo, copy);
}
