// TESingleFileSystem: opening and creating the container, and the inner-file
// operations over the directory, the page maps and the pages.
#include "engine/storage/container/single_file_system.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "engine/storage/container/password_header.h"
#include "platform/sys/exception.h"
#include "platform/sys/file_time.h"

namespace {

// The number of pages from pages[first] on whose page numbers follow one
// another: they move in one transfer.
size_t ConsecutiveRun(const std::vector<int32_t>& pages, size_t first) {
  // Starting at one past first means the result is at least 1, so the loops in FileRead and
  // FileWrite move on with each call. For pages {7, 8, 9, 12}, first 0 gives 3 and first 3 gives
  // 1.
  size_t last = first + 1;
  while (last < pages.size() && pages[last] == pages[last - 1] + 1) ++last;
  return last - first;
}

// Directory times are held in UTC, while DOS dates are local time, hence the conversion first. A
// time that cannot be expressed as a DOS date gives 0.
uint32_t DosDateTimeOf(uint64_t utcFileTime) {
  uint32_t dos = 0;
  if (!FileTimeToDosDateTime(FileTimeToLocalFileTime(utcFileTime), dos)) return 0;
  return dos;
}

}  // namespace

// An extent is 2 * 544 = 1088 bytes in compact mode, 16 * 8192 = 128 KiB in large mode and 8 *
// 4096 = 32 KiB otherwise. The default branch serves dfmNormal and any value outside the enum.
TContainerGeometry GeometryOf(TDatabaseFileMode mode) {
  switch (mode) {
    case dfmCompact:
      return {544, 2};
    case dfmLarge:
      return {8192, 16};
    default:
      return {4096, 8};
  }
}

TESingleFileSystem::TESingleFileSystem(const std::string& fileName, uint32_t mode, std::string_view password,
                                       std::string_view question, std::string_view answer, bool inMemory,
                                       int32_t pageSize, int32_t extentPageCount, int64_t partFileSize,
                                       TEnvironment& env)
    : FEnv(env), FFileName(fileName), FPassword(password), FOpenMode(mode), FInMemory(inMemory) {
  // The page manager comes first because it creates or opens the physical file; OpenManagers then
  // reads its header and hands references to it to the other managers.
  PFMHandle = std::make_unique<TPageFileManager>(fileName, mode, password, question, answer, inMemory, pageSize,
                                                 extentPageCount, partFileSize, env);
  OpenManagers();
}

void TESingleFileSystem::OpenManagers() {
  // Creation order follows the dependencies: the directory and the page maps both take references
  // to the page manager and the free-space manager.
  FSMHandle = std::make_unique<TFreeSpaceManager>(*PFMHandle);
  DMHandle = std::make_unique<TDIRManager>(*PFMHandle, *FSMHandle);
  UFMHandle = std::make_unique<TUserFilePageMapManager>(*PFMHandle, *FSMHandle);
  // The flags are taken from the page manager and not from FOpenMode, because a container asked
  // for writing may have come up read-only.
  FReadOnly = PFMHandle->ReadOnly();
  FExclusive = PFMHandle->Exclusive();
  FIsESFSRelativeOffsets = PFMHandle->Header().Version > kLastAbsoluteOffsetsVersion;
  if (!GetEncrypted()) FPassword.clear();
  // All three buffers come from the same allocator call, so FileRead and FileWrite can exchange
  // them with std::swap instead of copying page contents.
  FPage = PFMHandle->AllocPageBuffer();
  FLastPage = PFMHandle->AllocPageBuffer();
  FTailPage = PFMHandle->AllocPageBuffer();
  FTailPageNo = -1;
}

// Handles still open are simply dropped, without FileClose. The managers are then released in
// reverse order of creation, so none outlives a manager it refers to.
TESingleFileSystem::~TESingleFileSystem() {
  FFileHandles.clear();
  PFMHandle->FlushFileBuffers();
  UFMHandle.reset();
  DMHandle.reset();
  FSMHandle.reset();
  PFMHandle.reset();
}

std::string TESingleFileSystem::GetControlQuestion() const {
  return GetEncrypted() ? ControlQuestion(PFMHandle->Header().PasswordHeader) : std::string();
}

void TESingleFileSystem::SaveToStream(std::ostream& stream) { PFMHandle->ESFSFile().SaveToStream(stream); }

// Equal names settle the matter at once. Otherwise the file statuses are compared, which also
// catches one file reached through two different names; a name without a status can match only by
// spelling.
bool TESingleFileSystem::IsPartOrOneOf(const std::string& fileName, const std::vector<std::string>& others) const {
  const std::optional<TFileStatus> file = FEnv.FileStatus(fileName);
  std::vector<std::string> names = PFMHandle->ESFSFile().PartFileNames();
  names.insert(names.end(), others.begin(), others.end());
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    if (name == fileName) return true;
    const std::optional<TFileStatus> other = file ? FEnv.FileStatus(name) : std::nullopt;
    return other && SameFile(*file, *other);
  });
}

// Copies the container into a new file, written after the stub when one is
// given (stub null). The output is refused with refusal when it cannot be
// created or is the stub or one of this container's own parts: writing it
// would destroy what is being copied. An output that fails half-way is
// deleted.
void TESingleFileSystem::WriteCopy(const std::string& fileName, TEnvFile* stub, const std::string& stubFileName,
                                   const std::string& refusal) {
  // This test has to precede omCreate, since creating the output could already empty a file that
  // is about to be read.
  if (IsPartOrOneOf(fileName, {stubFileName})) throw Exception(refusal);
  std::unique_ptr<TEnvFile> out = FEnv.OpenFile(fileName, TOpenMode::omCreate);
  if (!out) throw EInOutError(refusal);
  try {
    const int64_t stubSize = stub ? stub->Size() : 0;
    std::vector<char> chunk(TESFSHugeFile::kCopyChunk);
    // The stub is copied in chunks, each clipped to what is left of it; a short write or a read
    // that yields nothing ends the copy. Without a stub stubSize is 0 and the loop does not run.
    for (int64_t offset = 0; offset < stubSize;) {
      const int64_t count = stub->ReadAt(offset, chunk.data(), std::min<int64_t>(chunk.size(), stubSize - offset));
      if (count <= 0 || out->WriteAt(offset, chunk.data(), count) != count)
        throw EInOutError("MakeSFX - Cannot copy file " + stubFileName, out->LastErrorKind());
      offset += count;
    }
    // The container begins right behind the stub, at offset stubSize, or at 0 for a plain copy.
    PFMHandle->ESFSFile().SaveToFile(*out, stubSize);
    // Syncing inside the try block makes a late write failure count as a failed copy, so that the
    // output is removed as well.
    if (!out->Sync()) throw EInOutError("Cannot write file \"" + fileName + "\"", out->LastErrorKind());
  } catch (...) {
    // The output is closed before it is removed, because some platforms refuse to delete a file
    // that is still open.
    out.reset();
    FEnv.RemoveFile(fileName);
    throw;
  }
}

void TESingleFileSystem::SaveToFile(const std::string& fileName) {
  WriteCopy(fileName, nullptr, {}, "Cannot create file \"" + fileName + "\"");
}

void TESingleFileSystem::MakeSFX(const std::string& stubFileName, const std::string& fileName) {
  if (stubFileName.empty()) throw Exception("MakeSFX - SFXStub file name is blank");
  std::unique_ptr<TEnvFile> stub = FEnv.FileExists(stubFileName) ? FEnv.OpenFile(stubFileName, TOpenMode::omRead) : nullptr;
  if (!stub) throw Exception("MakeSFX - Cannot open file " + stubFileName);
  // WriteCopy only borrows the stub; the unique_ptr here keeps it open until the copy has ended.
  WriteCopy(fileName, stub.get(), stubFileName, "MakeSFX - Cannot open file " + fileName);
}

void TESingleFileSystem::SetInMemory(bool inMemory) {
  PFMHandle->SetInMemory(inMemory);
  FInMemory = inMemory;
  // Read again after the switch, so that the cached flag agrees with the page manager's state.
  FReadOnly = PFMHandle->ReadOnly();
}

// The pointer leads into a std::map node, so it stays valid while other handles are added or
// closed and until this one is erased. FileWrite relies on that when it calls FileSetSize while
// holding one.
TUserFileHandle* TESingleFileSystem::FindHandle(int32_t handle) {
  auto it = FFileHandles.find(handle);
  return it == FFileHandles.end() ? nullptr : &it->second;
}

const TUserFileHandle* TESingleFileSystem::FindHandle(int32_t handle) const {
  auto it = FFileHandles.find(handle);
  return it == FFileHandles.end() ? nullptr : &it->second;
}

// Registers the open with the directory, which DeleteFile consults through GetOpenFiles; FileClose
// is the counterpart. Numbers count upward and closing gives none back, so a closed handle's
// number is not handed to the next file.
int32_t TESingleFileSystem::NewHandle(int32_t elementNo, uint32_t mode, std::string key) {
  DMHandle->FileOpened(elementNo, !FReadOnly);
  const int32_t handle = FNextHandle++;
  FFileHandles[handle] = TUserFileHandle{elementNo, 0, mode, std::move(key)};
  return handle;
}

bool TESingleFileSystem::CanModify(const TUserFileHandle& handle) {
  // The low two bits of the mode carry write access: kFileOpenReadWrite is 0x42 and 0x42 & 3 = 2,
  // while kFileOpenRead is 0x40 and gives 0. kOpenCreate is tested by itself as a whole value.
  if (!FReadOnly && (handle.Mode == kOpenCreate || (handle.Mode & 3) != 0)) return true;
  FLastError = kErrReadOnly;
  return false;
}

uint8_t TESingleFileSystem::DataEncType(const TUserFileHandle& handle) const {
  return !handle.Key.empty() || GetEncrypted() ? 1 : 0;
}

// A file's own key takes precedence over the container's key, so a file with a password is
// enciphered under its own key only. DataEncType has to mark pages as enciphered in exactly the
// cases where one of these keys applies.
const std::string& TESingleFileSystem::DataKey(const TUserFileHandle& handle) const {
  return handle.Key.empty() ? PFMHandle->Key() : handle.Key;
}

// FLastError is set before the event runs, so a handler can already read the cause through
// LastError.
void TESingleFileSystem::DiskFull() {
  FLastError = kErrDiskFull;
  if (OnDiskFull) OnDiskFull();
}

int32_t TESingleFileSystem::FileCreate(std::string_view name, std::string_view password, std::string_view answer,
                                       std::string_view question) {
  FLastError = 0;
  if (FReadOnly) return FLastError = kErrReadOnly;
  const int32_t existing = DMHandle->FindByName(name);
  // An existing file is deleted first. A folder of that name, or a file DeleteFile refuses because
  // it is still open, makes the creation fail.
  if (existing >= 0 && (DMHandle->ReadItem(existing).IsFolder || !DeleteFile(name)))
    return FLastError = kErrCannotReplace;
  // The page manager's error is cleared so that a disk-full code found after a failed FileCreate
  // stems from this call and not from an earlier one.
  PFMHandle->SetLastError(0);
  const int32_t elementNo = DMHandle->FileCreate(name, password, question, answer);
  if (elementNo < 0) {
    if (PFMHandle->LastError() == kErrDiskFull) {
      DiskFull();
      return kErrDiskFull;
    }
    return FLastError = -1;
  }
  std::string key;
  if (!password.empty()) {
    // The directory stores the data key only enciphered, so it is unlocked again from the new
    // element with the same password to obtain the handle's page key.
    TDataKey dataKey;
    UnlockDataKey(DMHandle->ReadItem(elementNo).PasswordHeader, password, dataKey);
    key = PageKeyOf(dataKey);
  }
  return NewHandle(elementNo, kOpenCreate, std::move(key));
}

int32_t TESingleFileSystem::FileOpen(std::string_view name, uint32_t mode, std::string_view answer,
                                     std::string_view question, std::string_view password) {
  if (mode == kOpenCreate) return FileCreate(name, password, answer, question);
  FLastError = 0;
  const int32_t elementNo = DMHandle->FindByName(name);
  // A missing name is reported before the read-only test, so opening an absent file for writing in
  // a read-only container gives -1 and not kErrReadOnly.
  if (elementNo < 0 || DMHandle->ReadItem(elementNo).IsFolder) return FLastError = -1;
  if ((mode & 3) != 0 && FReadOnly) return FLastError = kErrReadOnly;
  std::string key;
  const TDirectoryElement& element = DMHandle->ReadItem(elementNo);
  // A size that no page map in this container could back is damage; callers
  // size their buffers by it, so it must not get through.
  const int64_t capacity = int64_t{PFMHandle->Header().TOTALPageCount} * PFMHandle->GetPageDataSize();
  // The second condition catches an element that claims content but has no first map page to find
  // it through.
  if (element.FileSize > capacity || (element.FileSize > 0 && element.FirstMapPageNo == -1))
    return FLastError = kErrReadPageData;
  if (element.EncMethod == 1) {
    std::string tried(password);
    TDataKey dataKey;
    // The caller's password is tried first, then whatever OnPassword puts into tried, until one
    // unlocks the key. As skip starts out true, a missing handler or one that leaves it alone ends
    // the loop with kErrWrongPassword.
    while (!UnlockDataKey(element.PasswordHeader, tried, dataKey)) {
      bool skip = true;
      if (OnPassword) OnPassword(DMHandle->GetFullFilePath(elementNo), tried, skip);
      if (skip) return FLastError = kErrWrongPassword;
    }
    key = PageKeyOf(dataKey);
  }
  return NewHandle(elementNo, mode, std::move(key));
}

void TESingleFileSystem::FileClose(int32_t handle) {
  auto it = FFileHandles.find(handle);
  if (it == FFileHandles.end()) return;
  DMHandle->FileClose(it->second.FileID);
  FFileHandles.erase(it);
}

int64_t TESingleFileSystem::FileRead(int32_t handle, void* buffer, int64_t count) {
  FLastError = 0;
  TUserFileHandle* h = FindHandle(handle);
  if (!h) return FLastError = kErrUnknownHandle, 0;
  TDirectoryElement element = DMHandle->ReadItem(h->FileID);
  // Clips the read to the end of the file. A position at or beyond the end leaves nothing, which
  // returns 0 with LastError still 0; that is how a caller tells it from a failure.
  count = std::min(count, element.FileSize - h->Position);
  if (count <= 0) return 0;
  std::vector<int32_t> pages;
  if (!UFMHandle->GetPages(h->FileID, element, false, pages, count, h->Position) || pages.empty())
    throw Exception("TESingleFileSystem.FileRead - no pages were found by UFM.", ekDamagedFile);
  // Pages wholly wanted are read straight into the buffer; a partly wanted
  // first or last page goes through a page buffer.
  const int64_t pdsize = PFMHandle->GetPageDataSize();
  const int64_t first = h->Position;
  const int64_t end = first + count;
  // pages[j] holds the file bytes from base + j * pdsize. With pdsize 4000, position 3000 and
  // count 6000, end is 9000 and base is 0: page 0 gives its last 1000 bytes, page 1 is whole and
  // page 2 gives its first 1000.
  const int64_t base = first - first % pdsize;
  char* out = static_cast<char*>(buffer);
  int64_t done = 0;
  size_t i = 0;
  // The page the previous read or write ended in is usually where this read
  // begins. Only the single writer keeps it: nobody else changes its file.
  if (!FReadOnly && pages[0] == FTailPageNo && PFMHandle->ESFSFile().ChangeStamp() == FTailStamp) {
    // In the example above this takes min(9000, 4000) - 3000 = 1000 bytes from the kept page, and
    // the loop then starts with the second page.
    done = std::min(end, base + pdsize) - first;
    std::memcpy(out, FTailPage.Data.data() + (first - base), static_cast<size_t>(done));
    i = 1;
  }
  std::vector<uint8_t*> targets;
  targets.reserve(pages.size());
  while (i < pages.size()) {
    const size_t run = ConsecutiveRun(pages, i);
    targets.clear();
    for (size_t j = i; j < i + run; ++j) {
      const int64_t pageStart = base + static_cast<int64_t>(j) * pdsize;
      const bool whole = pageStart >= first && pageStart + pdsize <= end;
      // Only the first and the last page can be partial, so two buffers are enough; a read within
      // a single page uses FPage.
      targets.push_back(whole ? reinterpret_cast<uint8_t*>(out + (pageStart - first))
                              : (j == 0 ? FPage : FLastPage).Data.data());
    }
    const size_t good = PFMHandle->ReadPages(pages[i], targets, DataKey(*h));
    // Only the pages that were read successfully are delivered. Whole pages already lie in the
    // caller's buffer, so just the partial ones are copied.
    for (size_t j = i; j < i + good; ++j) {
      const int64_t pageStart = base + static_cast<int64_t>(j) * pdsize;
      const int64_t from = std::max(first, pageStart), to = std::min(end, pageStart + pdsize);
      if (to - from < pdsize)
        std::memcpy(out + (from - first), targets[j - i] + (from - pageStart), static_cast<size_t>(to - from));
      // Assigned and not added: it is the distance from the start of the read to the end of this
      // page, so it also covers the part served from the kept page.
      done = to - first;
    }
    if (good < run) {
      FLastError = PFMHandle->LastError();
      break;
    }
    i += run;
  }
  // After a failed page the position moves only past the bytes delivered before it, and LastError
  // carries the cause.
  h->Position += done;
  if (!FReadOnly && FLastError == 0 && end % pdsize != 0 && pages.back() != FTailPageNo) {
    // The buffer that holds the last page becomes the kept page. The choice mirrors the one made
    // for targets: FPage when the read had a single page, FLastPage otherwise.
    std::swap(FTailPage, pages.size() == 1 ? FPage : FLastPage);
    FTailPageNo = pages.back();
    FTailStamp = PFMHandle->ESFSFile().ChangeStamp();
  }
  return done;
}

int64_t TESingleFileSystem::FileWrite(int32_t handle, const void* buffer, int64_t count) {
  FLastError = 0;
  TUserFileHandle* h = FindHandle(handle);
  if (!h) return FLastError = kErrUnknownHandle, 0;
  if (!CanModify(*h) || count <= 0) return 0;
  // The page kept by the previous write is current while nothing else has
  // changed the physical file since.
  const int32_t keptPageNo = PFMHandle->ESFSFile().ChangeStamp() == FTailStamp ? FTailPageNo : -1;
  // Forgotten up front, so that each early return and each failed write leaves no kept page
  // behind; only a successful end of this method sets it again.
  FTailPageNo = -1;
  TDirectoryElement element = DMHandle->ReadItem(h->FileID);
  // Bytes skipped by a seek beyond the end read back as zeros.
  if (h->Position > element.FileSize && FileSetSize(handle, h->Position) < 0) return 0;
  // FileSetSize has written a changed element to the directory, so the copy taken above may be out
  // of date.
  element = DMHandle->ReadItem(h->FileID);
  const int64_t oldSize = element.FileSize;
  std::vector<int32_t> pages;
  if (!UFMHandle->GetPages(h->FileID, element, true, pages, count, h->Position)) {
    // The element is stored even though the pages could not be had, so that the directory agrees
    // with whatever GetPages did to it before it failed.
    DMHandle->WriteItem(h->FileID, element);
    DiskFull();
    return 0;
  }
  // Pages wholly written come straight from the buffer; a partly written
  // first or last page is merged in a page buffer with what it held.
  const int64_t pdsize = PFMHandle->GetPageDataSize();
  const int64_t first = h->Position;
  const int64_t end = first + count;
  const int64_t base = first - first % pdsize;
  const char* in = static_cast<const char*>(buffer);
  TPageHeader header;
  std::memset(&header, 0, sizeof header);
  // One header serves for all data pages of the transfer; each run passes WritePages as many
  // copies of it as it has pages.
  header.NextPageNo = -1;
  header.PageType = ptData;
  header.EncType = DataEncType(*h);
  int64_t done = 0;
  std::vector<const uint8_t*> sources;
  sources.reserve(pages.size());
  for (size_t i = 0; i < pages.size() && FLastError == 0;) {
    const size_t run = ConsecutiveRun(pages, i);
    sources.clear();
    for (size_t j = i; j < i + run && FLastError == 0; ++j) {
      const int64_t pageStart = base + static_cast<int64_t>(j) * pdsize;
      const int64_t from = std::max(first, pageStart), to = std::min(end, pageStart + pdsize);
      if (to - from == pdsize) {
        sources.push_back(reinterpret_cast<const uint8_t*>(in + (pageStart - first)));
        continue;
      }
      TFFPage& page = j == 0 ? FPage : FLastPage;
      // A page that starts at or beyond the old end holds nothing worth merging, so it starts as
      // zeros. With pdsize 4000 and an old size of 4500, the page at 8000 is zeroed, while the
      // page at 4000 must be fetched first.
      if (pageStart >= oldSize) {
        std::fill(page.Data.begin(), page.Data.end(), 0);
      } else if (pages[j] == keptPageNo) {
        // Takes over the kept page without reading the disk. FTailPage then holds leftovers, which
        // does no harm because FTailPageNo is already -1.
        std::swap(page, FTailPage);
      } else if (!PFMHandle->ReadPage(page, pages[j], -1, DataKey(*h))) {
        FLastError = PFMHandle->LastError();
      }
      std::memcpy(page.Data.data() + (from - pageStart), in + (from - first), static_cast<size_t>(to - from));
      sources.push_back(page.Data.data());
    }
    // A failed read of an old page must stop here: writing the buffer would overwrite the bytes
    // around the new data with something else.
    if (FLastError != 0) break;
    if (!PFMHandle->WritePages(pages[i], std::vector<TPageHeader>(run, header), sources, DataKey(*h))) {
      FLastError = PFMHandle->LastError();
      break;
    }
    // Progress is counted by whole runs, so a run that fails adds nothing. For a write from 3000
    // to 9000 with pdsize 4000, two finished pages give min(9000, 8000) - 3000 = 5000.
    done = std::min(end, base + static_cast<int64_t>(i + run) * pdsize) - first;
    i += run;
  }
  h->Position += done;
  // Size, time and position are updated after a failure too, so the runs that did get written
  // belong to the file.
  if (h->Position > element.FileSize) element.FileSize = h->Position;
  element.LastModifiedTime = NowFileTimeUtc();
  DMHandle->WriteItem(h->FileID, element);
  // A partly written last page is kept: the next write usually goes on there.
  if (FLastError == 0 && end % pdsize != 0) {
    std::swap(FTailPage, pages.size() == 1 ? FPage : FLastPage);
    FTailPageNo = pages.back();
    // The stamp is taken after WriteItem, because the directory update may itself change the
    // physical file and would otherwise make the kept page look outdated.
    FTailStamp = PFMHandle->ESFSFile().ChangeStamp();
  }
  return done;
}

int64_t TESingleFileSystem::FileSeek(int32_t handle, int origin, int64_t offset) {
  TUserFileHandle* h = FindHandle(handle);
  if (!h) return FLastError = kErrUnknownHandle;
  int64_t from = origin == 0 ? 0 : origin == 1 ? h->Position : DMHandle->ReadItem(h->FileID).FileSize;
  // An origin other than 0 and 1 is computed from the end, but those outside 0 to 2 are rejected
  // here together with negative targets, and the position stays as it was. A position beyond the
  // end is allowed; FileWrite fills the gap later.
  if (origin < 0 || origin > 2 || from + offset < 0) return FLastError = -1;
  h->Position = from + offset;
  return h->Position;
}

// Bytes beyond the new end of a shortened last page are cleared, so that a
// later extension reads zeros there and not the old content.
bool TESingleFileSystem::ZeroTail(const TUserFileHandle& handle, const TDirectoryElement& element, int64_t size) {
  const int64_t pdsize = PFMHandle->GetPageDataSize();
  // A size on a page boundary, 0 included, leaves no partly used page to clear.
  if (size % pdsize == 0) return true;
  std::vector<int32_t> pages;
  TDirectoryElement copy = element;
  // Asking for one byte at offset size finds the last page that is kept. GetPages works on a copy,
  // since the caller's element is const here.
  if (!UFMHandle->GetPages(handle.FileID, copy, false, pages, 1, size) || pages.empty()) return false;
  if (!PFMHandle->ReadPage(FPage, pages[0], -1, DataKey(handle))) return false;
  // With pdsize 4000 and size 9000, 9000 % 4000 = 1000, so bytes 1000 to 3999 of the page are
  // cleared.
  std::fill(FPage.Data.begin() + size % pdsize, FPage.Data.end(), 0);
  FPage.Header.EncType = DataEncType(handle);
  return PFMHandle->WritePage(FPage, pages[0], -1, DataKey(handle));
}

int64_t TESingleFileSystem::FileSetSize(int32_t handle, int64_t size) {
  FLastError = 0;
  TUserFileHandle* h = FindHandle(handle);
  if (!h) return FLastError = kErrUnknownHandle;
  if (!CanModify(*h)) return FLastError;
  if (size < 0) return FLastError = -1;
  TDirectoryElement element = DMHandle->ReadItem(h->FileID);
  if (!UFMHandle->SetSize(h->FileID, element, true, size, DataKey(*h), DataEncType(*h))) {
    DMHandle->WriteItem(h->FileID, element);
    DiskFull();
    return kErrDiskFull;
  }
  // element.FileSize must still hold the old size here, as it tells a shortening from an
  // extension. A failure to clear the tail is reported through LastError alone; the new size is
  // still recorded and returned.
  if (size < element.FileSize && !ZeroTail(*h, element, size)) FLastError = PFMHandle->LastError();
  element.FileSize = size;
  element.LastModifiedTime = NowFileTimeUtc();
  DMHandle->WriteItem(h->FileID, element);
  // The position always moves to the new end, also when the file is extended. FileWrite passes its
  // own position as the size, so it continues where it was.
  h->Position = size;
  return size;
}

void TESingleFileSystem::FlushFileBuffers(int32_t handle) {
  // The handle only serves as a check; the flush covers the whole container and not just this
  // inner file.
  if (FindHandle(handle)) PFMHandle->FlushFileBuffers();
}

bool TESingleFileSystem::DeleteFile(std::string_view name) {
  if (FReadOnly) return false;
  const int32_t elementNo = DMHandle->FindByName(name);
  if (elementNo < 0) return false;
  TDirectoryElement element = DMHandle->ReadItem(elementNo);
  // Open files are refused because their handles refer to the element by number and would go on
  // using it after its pages were given up.
  if (element.IsFolder || DMHandle->GetOpenFiles(name) > 0) return false;
  // The size is set to 0 while the element still describes the page map; only then is it marked
  // deleted and written back.
  UFMHandle->SetSize(elementNo, element, false, 0);
  element.IsDeleted = 1;
  element.FileSize = 0;
  element.LastModifiedTime = element.LastAccessTime = NowFileTimeUtc();
  DMHandle->WriteItem(elementNo, element);
  return true;
}

bool TESingleFileSystem::RenameFile(std::string_view oldName, std::string_view newName) {
  return !FReadOnly && DMHandle->RenameFile(oldName, newName);
}

bool TESingleFileSystem::FileExists(std::string_view name) const {
  const int32_t elementNo = DMHandle->FindByName(name);
  return elementNo >= 0 && !DMHandle->ReadItem(elementNo).IsFolder;
}

int32_t TESingleFileSystem::FileGetAttr(std::string_view name) const {
  const int32_t elementNo = DMHandle->FindByName(name);
  // Folders are answered too, unlike in FileExists, so -1 means that nothing has this name.
  return elementNo < 0 ? -1 : static_cast<int32_t>(DMHandle->ReadItem(elementNo).Attributes);
}

int32_t TESingleFileSystem::FileSetAttr(std::string_view name, uint32_t attributes) {
  const int32_t elementNo = DMHandle->FindByName(name);
  if (elementNo < 0 || FReadOnly) return -1;
  TDirectoryElement element = DMHandle->ReadItem(elementNo);
  element.Attributes = attributes;
  DMHandle->WriteItem(elementNo, element);
  return 0;
}

int32_t TESingleFileSystem::FileAge(std::string_view name) const {
  const int32_t elementNo = DMHandle->FindByName(name);
  if (elementNo < 0) return -1;
  // -1 stands for a missing name and 0 for a modification time that DOS format cannot express.
  return static_cast<int32_t>(DosDateTimeOf(DMHandle->ReadItem(elementNo).LastModifiedTime));
}

int32_t TESingleFileSystem::FileGetDate(int32_t handle) const {
  const TUserFileHandle* h = FindHandle(handle);
  if (!h) return -1;
  return static_cast<int32_t>(DosDateTimeOf(DMHandle->ReadItem(h->FileID).LastModifiedTime));
}

int32_t TESingleFileSystem::FileSetDate(int32_t handle, uint32_t dosDateTime) {
  TUserFileHandle* h = FindHandle(handle);
  uint64_t local = 0;
  // The DOS value is decoded to local time first and stored as UTC below, the reverse of what
  // DosDateTimeOf does for FileGetDate.
  if (!h || FReadOnly || !DosDateTimeToFileTime(dosDateTime, local)) return -1;
  TDirectoryElement element = DMHandle->ReadItem(h->FileID);
  element.LastModifiedTime = LocalFileTimeToFileTime(local);
  DMHandle->WriteItem(h->FileID, element);
  return 0;
}

bool TESingleFileSystem::CreateDir(std::string_view path) { return !FReadOnly && DMHandle->CreateDir(path); }

bool TESingleFileSystem::RemoveDir(std::string_view path) { return !FReadOnly && DMHandle->RemoveDir(path); }

void TESingleFileSystem::ForceDirectories(std::string_view path) {
  // With no return value to carry a refusal, a read-only container raises here, where CreateDir
  // and RemoveDir return false.
  if (FReadOnly) throw Exception("TDIRManager.ForceDirectories - ForceDirectories error!");
  DMHandle->ForceDirectories(path);
}
