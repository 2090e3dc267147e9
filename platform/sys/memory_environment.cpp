// The in-memory environment: a map from paths to byte blocks, whose open
// files lock and grow the way descriptors on a volume of a given size do.
#include "platform/sys/memory_environment.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

namespace {

// The bytes of one file, shared by its names and its opens.
struct TFileData {
  std::vector<uint8_t> Bytes;
  // Looked at when a file is opened and by FileWritable; separate from Mode, which is only stored
  // and reported.
  bool ReadOnly = false;
  uint32_t Owner = 0, Group = 0;
  uint32_t Mode = 0600;
  // Compared as an address and never dereferenced. Either Writer is set or Readers has entries,
  // never both; TryLock keeps this.
  const void* Writer = nullptr;  // the open holding the exclusive lock
  std::set<const void*> Readers;  // the opens holding shared locks
};

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A lone "/" stays, so the root does not become an empty path.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

// Shared by the environment and its open files, so an open file keeps working after the
// environment is gone. Lock guards everything here and the contents of each TFileData. Used and
// Fits take no lock themselves: callers already hold it, and locking a std::mutex twice in one
// thread is not allowed.
struct TMemoryEnvironment::TState {
  std::mutex Lock;
  std::map<std::string, std::shared_ptr<TFileData>> Files;
  std::set<std::string> Folders;  // without trailing separators
  int TemporaryFolders = 0;       // made so far, for their names
  uint64_t Ticks = 0;
  uint64_t Memory = uint64_t(1) << 30;
  std::optional<int64_t> Capacity;

  // Bytes held by every file with a name, each counted once.
  int64_t Used() const {
    // Linked names share one TFileData, so two names of a 100-byte file count 100 bytes, not 200.
    std::set<const TFileData*> seen;
    int64_t used = 0;
    for (const auto& [path, data] : Files)
      if (seen.insert(data.get()).second) used += static_cast<int64_t>(data->Bytes.size());
    return used;
  }
  // Whether a file may grow from its size to size.
  bool Fits(const TFileData& data, int64_t size) const {
    // With a capacity of 1000 and 900 in use, a file of 300 may grow to 400 but not to 401.
    // Shrinking or keeping the size fits even when the use is already above the capacity.
    const int64_t growth = size - static_cast<int64_t>(data.Bytes.size());
    return growth <= 0 || !Capacity || Used() + growth <= *Capacity;
  }
};

namespace {

// One open of a file. It holds the bytes by shared pointer, so removing or renaming the name
// leaves the open usable; its own address identifies it as a lock holder.
class TMemoryFile : public TEnvFile {
public:
  TMemoryFile(std::shared_ptr<TMemoryEnvironment::TState> state, std::shared_ptr<TFileData> data, bool writable)
      : FState(std::move(state)), FData(std::move(data)), FWritable(writable) {}
  // Without this the address would stay in Writer or Readers, blocking other opens, and a later
  // object at the same address would pass for the holder.
  ~TMemoryFile() override { Unlock(); }

  int64_t ReadAt(int64_t offset, const TBufferList& buffers) override {
    std::lock_guard guard(FState->Lock);
    const int64_t size = static_cast<int64_t>(FData->Bytes.size());
    if (offset < 0 || offset >= size) return 0;
    int64_t done = 0;
    // The list is cut to the bytes left in the file: reading 50 bytes at offset 80 of a 100-byte
    // file copies 20.
    for (const iovec& buffer : SliceBuffers(buffers, 0, size - offset)) {
      std::memcpy(buffer.iov_base, FData->Bytes.data() + offset + done, buffer.iov_len);
      done += static_cast<int64_t>(buffer.iov_len);
    }
    return done;
  }
  int64_t WriteAt(int64_t offset, const TBufferList& buffers) override {
    std::lock_guard guard(FState->Lock);
    const int64_t count = TotalSize(buffers);
    FLastErrorKind = ekOther;
    if (!FWritable || offset < 0) return 0;
    const int64_t end = offset + count;
    // A write that does not fit moves nothing at all, not the part that would have fitted.
    if (!FState->Fits(*FData, end)) {
      FLastErrorKind = ekDiskFull;
      return 0;
    }
    // resize fills with zeros, so a gap reads as zeros: 4 bytes written at offset 20 of a 10-byte
    // file make it 24 long, with bytes 10 to 19 zero.
    if (end > static_cast<int64_t>(FData->Bytes.size())) FData->Bytes.resize(static_cast<size_t>(end));
    int64_t done = 0;
    for (const iovec& buffer : buffers) {
      std::memcpy(FData->Bytes.data() + offset + done, buffer.iov_base, buffer.iov_len);
      done += static_cast<int64_t>(buffer.iov_len);
    }
    return done;
  }
  int64_t Size() override {
    std::lock_guard guard(FState->Lock);
    return static_cast<int64_t>(FData->Bytes.size());
  }
  bool SetSize(int64_t size) override {
    std::lock_guard guard(FState->Lock);
    FLastErrorKind = ekOther;
    if (!FWritable || size < 0) return false;
    if (!FState->Fits(*FData, size)) {
      FLastErrorKind = ekDiskFull;
      return false;
    }
    // Growth adds zero bytes; shrinking drops the tail for every open of the file.
    FData->Bytes.resize(static_cast<size_t>(size));
    return true;
  }
  bool Sync() override { return true; }
  bool TryLock(bool exclusive) override {
    std::lock_guard guard(FState->Lock);
    // Another open's exclusive lock refuses both kinds; this open's own lock does not, so it can
    // be changed from one kind to the other.
    if (FData->Writer && FData->Writer != this) return false;
    if (exclusive) {
      // A shared lock becomes exclusive only when no other open shares the file; on refusal the
      // shared lock is kept.
      if (std::any_of(FData->Readers.begin(), FData->Readers.end(), [this](const void* r) { return r != this; }))
        return false;
      FData->Readers.erase(this);
      FData->Writer = this;
    } else {
      if (FData->Writer == this) FData->Writer = nullptr;
      FData->Readers.insert(this);
    }
    return true;
  }
  void Unlock() override {
    std::lock_guard guard(FState->Lock);
    // Unlocking without holding a lock changes nothing, so the destructor can call this in any
    // case.
    if (FData->Writer == this) FData->Writer = nullptr;
    FData->Readers.erase(this);
  }
  TErrorKind LastErrorKind() const override { return FLastErrorKind; }

private:
  std::shared_ptr<TMemoryEnvironment::TState> FState;
  std::shared_ptr<TFileData> FData;
  // Fixed at opening: a later SetReadOnly does not stop an open that may already write.
  bool FWritable;
  TErrorKind FLastErrorKind = ekOther;
};

}  // namespace

TMemoryEnvironment::TMemoryEnvironment() : FState(std::make_shared<TState>()) {}

TMemoryEnvironment::~TMemoryEnvironment() = default;

std::unique_ptr<TEnvFile> TMemoryEnvironment::OpenFile(const std::string& path, TOpenMode mode) {
  std::lock_guard guard(FState->Lock);
  auto found = FState->Files.find(path);
  if (mode == TOpenMode::omCreate) {
    if (found == FState->Files.end()) {
      // No folder needs to exist for the path; files and Folders are kept apart.
      found = FState->Files.emplace(path, std::make_shared<TFileData>()).first;
    } else {
      if (found->second->ReadOnly) return nullptr;
      // Only the bytes go. Owner, mode, other names and locks stay, and other opens of the file
      // see it empty.
      found->second->Bytes.clear();
    }
  } else if (found == FState->Files.end() || (mode == TOpenMode::omReadWrite && found->second->ReadOnly)) {
    return nullptr;
  }
  return std::make_unique<TMemoryFile>(FState, found->second, mode != TOpenMode::omRead);
}

bool TMemoryEnvironment::FileExists(const std::string& path) {
  std::lock_guard guard(FState->Lock);
  return FState->Files.count(path) > 0;
}

bool TMemoryEnvironment::FileWritable(const std::string& path) {
  std::lock_guard guard(FState->Lock);
  const auto found = FState->Files.find(path);
  return found != FState->Files.end() && !found->second->ReadOnly;
}

bool TMemoryEnvironment::RenameFile(const std::string& from, const std::string& to) {
  std::lock_guard guard(FState->Lock);
  const auto found = FState->Files.find(from);
  if (found == FState->Files.end()) return false;
  // Holds the data while its old entry is erased, which also makes renaming a file to its own name
  // work. A file that had the new name loses it, but its bytes live on while another name or an
  // open holds them.
  std::shared_ptr<TFileData> data = found->second;
  FState->Files.erase(found);
  FState->Files[to] = std::move(data);
  return true;
}

bool TMemoryEnvironment::LinkFile(const std::string& from, const std::string& to) {
  std::lock_guard guard(FState->Lock);
  const auto found = FState->Files.find(from);
  if (found == FState->Files.end() || FState->Files.count(to)) return false;
  // Both names point to the same data, so a write or a read-only mark made through one shows
  // through the other.
  FState->Files[to] = found->second;
  return true;
}

bool TMemoryEnvironment::RemoveFile(const std::string& path) {
  std::lock_guard guard(FState->Lock);
  // Takes away the name only; the bytes are freed with the last name or open.
  return FState->Files.erase(path) > 0;
}

std::vector<std::string> TMemoryEnvironment::FileNames(const std::string& directory) {
  std::lock_guard guard(FState->Lock);
  const std::string parent = WithoutTrailingSlash(directory);
  std::vector<std::string> names;
  // Only files directly in the folder match, not those in subfolders, and the map's order makes
  // the names come out sorted.
  for (const auto& [path, data] : FState->Files)
    if (ParentOf(path) == parent) names.push_back(path.substr(path.find_last_of('/') + 1));
  return names;
}

std::string TMemoryEnvironment::ResolvedPath(const std::string& path) { return path; }

std::optional<TFileStatus> TMemoryEnvironment::FileStatus(const std::string& path) {
  std::lock_guard guard(FState->Lock);
  const auto found = FState->Files.find(path);
  if (found == FState->Files.end()) return std::nullopt;
  const TFileData& data = *found->second;
  const auto links = std::count_if(FState->Files.begin(), FState->Files.end(),
                                   [&](const auto& file) { return file.second.get() == &data; });
  // The address of the data serves as inode: it is the same for linked names and differs between
  // files that exist together, so SameFile works with Device 0.
  return TFileStatus{0, reinterpret_cast<uintptr_t>(&data), static_cast<uint64_t>(links), data.Owner, data.Group,
                     data.Mode};
}

bool TMemoryEnvironment::SetOwnerAndMode(const std::string& path, const TFileStatus& status) {
  std::lock_guard guard(FState->Lock);
  const auto found = FState->Files.find(path);
  if (found == FState->Files.end()) return false;
  found->second->Owner = status.Owner;
  found->second->Group = status.Group;
  found->second->Mode = status.Mode & 07777u;
  return true;
}

bool TMemoryEnvironment::DirectoryExists(const std::string& path) {
  std::lock_guard guard(FState->Lock);
  // Only folders made by AddFolder or NewTemporaryFolder count; a file's path does not bring its
  // folder into being.
  return FState->Folders.count(WithoutTrailingSlash(path)) > 0;
}

std::string TMemoryEnvironment::NewTemporaryFolder() {
  std::lock_guard guard(FState->Lock);
  // The counter never goes down, so the name of a removed folder is not given out again.
  const std::string folder = "/tmp/solvaris-tmp-" + std::to_string(++FState->TemporaryFolders);
  FState->Folders.insert(folder);
  return folder;
}

void TMemoryEnvironment::RemoveFolder(const std::string& path) {
  std::lock_guard guard(FState->Lock);
  const std::string folder = WithoutTrailingSlash(path);
  // rfind from position 0 tests for a prefix. The added slash spares neighbours: removing
  // /tmp/solvaris-tmp-1 leaves the files in /tmp/solvaris-tmp-10.
  std::erase_if(FState->Files, [&](const auto& file) { return file.first.rfind(folder + "/", 0) == 0; });
  std::erase_if(FState->Folders, [&](const std::string& name) { return name == folder || name.rfind(folder + "/", 0) == 0; });
}

void TMemoryEnvironment::SyncFolder(const std::string&) {}

void TMemoryEnvironment::AddFolder(const std::string& path) {
  std::lock_guard guard(FState->Lock);
  FState->Folders.insert(WithoutTrailingSlash(path));
}

uint64_t TMemoryEnvironment::TickCount() const {
  std::lock_guard guard(FState->Lock);
  return FState->Ticks;
}

uint64_t TMemoryEnvironment::AvailableMemory() const {
  std::lock_guard guard(FState->Lock);
  return FState->Memory;
}

int64_t TMemoryEnvironment::FreeDiskSpace(const std::string&) {
  std::lock_guard guard(FState->Lock);
  // The capacity can be set below the bytes in use, so the result is held at 0. Without a capacity
  // it is half the largest value, which leaves room to add a size without overflow.
  return FState->Capacity ? std::max<int64_t>(0, *FState->Capacity - FState->Used()) : INT64_MAX / 2;
}

void TMemoryEnvironment::SetTickCount(uint64_t ticks) {
  std::lock_guard guard(FState->Lock);
  // Any value is taken, even a lower one; keeping the clock from going back is up to the caller.
  FState->Ticks = ticks;
}

void TMemoryEnvironment::SetAvailableMemory(uint64_t bytes) {
  std::lock_guard guard(FState->Lock);
  FState->Memory = bytes;
}

void TMemoryEnvironment::SetCapacity(std::optional<int64_t> bytes) {
  std::lock_guard guard(FState->Lock);
  // No value lifts the limit. Files already stored are kept even when they exceed a new one; only
  // further growth is refused.
  FState->Capacity = bytes;
}

void TMemoryEnvironment::SetReadOnly(const std::string& path, bool readOnly) {
  std::lock_guard guard(FState->Lock);
  // A path without a file is passed over silently.
  if (const auto found = FState->Files.find(path); found != FState->Files.end()) found->second->ReadOnly = readOnly;
}
