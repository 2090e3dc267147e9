// One part of the container's physical file, in the environment or in memory.
#include "engine/storage/container/part_stream.h"

#include <algorithm>
#include <cstring>

// Serves reads and writes at explicit offsets from either an environment file or a byte vector.
// The factories choose which: a null FFile means memory, and FEnv is null then too, so FFile is
// tested before FEnv is used. The overloads that take a plain pointer wrap it in a one-entry
// buffer list and call the list overloads, which do the transfer. FSize caches the length for both
// kinds, and writes and SetSize must keep it current because reads are clipped against it.
TPartStream::TPartStream(TEnvironment* env, std::string fileName, std::unique_ptr<TEnvFile> file, int64_t size)
    : FEnv(env), FFileName(std::move(fileName)), FFile(std::move(file)), FSize(size) {}

TPartStream::~TPartStream() = default;

// create takes precedence over readOnly. The size is asked of the file once, here.
std::unique_ptr<TPartStream> TPartStream::OpenFile(TEnvironment& env, const std::string& fileName, bool create,
                                                   bool readOnly) {
  std::unique_ptr<TEnvFile> file =
      env.OpenFile(fileName, create ? TOpenMode::omCreate : readOnly ? TOpenMode::omRead : TOpenMode::omReadWrite);
  if (!file) return nullptr;
  const int64_t size = file->Size();
  return std::unique_ptr<TPartStream>(new TPartStream(&env, fileName, std::move(file), size));
}

std::unique_ptr<TPartStream> TPartStream::InMemory(const std::string& fileName, std::vector<uint8_t> bytes) {
  // Taken before the move below, which leaves bytes without its content.
  const auto size = static_cast<int64_t>(bytes.size());
  std::unique_ptr<TPartStream> part(new TPartStream(nullptr, fileName, nullptr, size));
  part->FMemory = std::move(bytes);
  return part;
}

bool TPartStream::TryLockExclusive() { return !FFile || FFile->TryLock(true); }

int64_t TPartStream::ReadAt(int64_t offset, void* buffer, int64_t count) const {
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
  return ReadAt(offset, TBufferList{{buffer, static_cast<size_t>(std::max<int64_t>(count, 0))}});
}

int64_t TPartStream::WriteAt(int64_t offset, const void* buffer, int64_t count) {
  return WriteAt(offset, TBufferList{{const_cast<void*>(buffer), static_cast<size_t>(std::max<int64_t>(count, 0))}});
}

int64_t TPartStream::ReadAt(int64_t offset, const TBufferList& buffers) const {
  const int64_t count = TotalSize(buffers);
  if (offset < 0 || count <= 0 || offset >= FSize) return 0;
  // Clips the request at the end of the part: with FSize 100, 32 bytes at offset 90 become 10. The
  // copy from FMemory relies on this to stay in bounds.
  const TBufferList wanted = SliceBuffers(buffers, 0, std::min(count, FSize - offset));
  if (FFile) return FFile->ReadAt(offset, wanted);
  int64_t done = 0;
  for (const iovec& buffer : wanted) {
    std::memcpy(buffer.iov_base, FMemory.data() + offset + done, buffer.iov_len);
    done += static_cast<int64_t>(buffer.iov_len);
  }
  return done;
}

int64_t TPartStream::WriteAt(int64_t offset, const TBufferList& buffers) {
  const int64_t count = TotalSize(buffers);
  if (offset < 0 || count <= 0) return 0;
  if (FFile) {
    const int64_t done = FFile->WriteAt(offset, buffers);
    // Grows by what was really written, so a short write does not overstate the size; a write
    // inside the part leaves it alone.
    FSize = std::max(FSize, offset + done);
    return done;
  }
  if (offset + count > FSize) {
    // A gap before offset is filled with zeros: 4 bytes written at 20 into a 10-byte part give
    // size 24, with bytes 10 to 19 zero.
    FMemory.resize(static_cast<size_t>(offset + count));
    FSize = offset + count;
  }
  int64_t done = 0;
  for (const iovec& buffer : buffers) {
    std::memcpy(FMemory.data() + offset + done, buffer.iov_base, buffer.iov_len);
    done += static_cast<int64_t>(buffer.iov_len);
  }
  return count;
}

bool TPartStream::SetSize(int64_t size) {
  if (size < 0) return false;
  if (!FFile) {
    FMemory.resize(static_cast<size_t>(size));
  } else if (!FFile->SetSize(size)) {
    return false;
  }
  // Reached only once the resize has succeeded, so a refused one keeps the old size.
  FSize = size;
  return true;
}

void TPartStream::Flush() {
  if (FFile) FFile->Sync();
}

bool TPartStream::Rename(const std::string& fileName) {
  if (FFile && !FEnv->RenameFile(FFileName, fileName)) return false;
  FFileName = fileName;
  return true;
}

bool TPartStream::Link(const std::string& fileName) const { return !FFile || FEnv->LinkFile(FFileName, fileName); }

// Call only after Link has succeeded with the same name; otherwise the file loses the name it is
// reached by.
void TPartStream::TakeLinkedName(const std::string& fileName) {
  if (FFile) FEnv->RemoveFile(FFileName);
  FFileName = fileName;
}

std::vector<uint8_t> TPartStream::ReadAll() const {
  if (!FFile) return FMemory;
  std::vector<uint8_t> bytes(static_cast<size_t>(FSize));
  // Cuts the buffer to the bytes actually read, so a short read yields a shorter result, not
  // trailing zeros.
  bytes.resize(static_cast<size_t>(ReadAt(0, bytes.data(), FSize)));
  return bytes;
}
