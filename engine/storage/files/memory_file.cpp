// TMemoryFile: reads and writes on a byte vector shared with its store.
#include "engine/storage/files/memory_file.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/exception.h"

// Reads and writes at a private position in a byte vector that the store also holds, so the bytes
// outlast this object. A new file must go through Open(true), which makes or empties the vector; a
// kept one is usable straight from the constructor, at position 0. With no vector, reading and
// writing give 0 and SetSize throws.
TMemoryFile::TMemoryFile(std::string fileName, std::shared_ptr<TMemoryFileData> data,
                         TAbstractPlainFileSystem* pfsHandle)
    : TAbstractFile(std::move(fileName), pfsHandle, false, false, false), FData(std::move(data)) {}

void TMemoryFile::Open(bool create) {
  if (!create) throw Exception("TMemoryFile.Open - File cannot be open, only creation is available.");
  if (!FData) FData = std::make_shared<TMemoryFileData>();
  // Emptying the shared vector also discards the bytes the store kept under this name.
  FData->clear();
  FPosition = 0;
}

int64_t TMemoryFile::Read(void* buffer, int64_t count) {
  const int64_t available = std::max<int64_t>(0, GetSize() - FPosition);
  // With 10 bytes and position 8, a request for 5 reads 2; past the end it reads 0.
  const int64_t n = std::clamp<int64_t>(count, 0, available);
  if (n > 0) std::memcpy(buffer, FData->data() + FPosition, n);
  FPosition += n;
  return n;
}

int64_t TMemoryFile::Write(const void* buffer, int64_t count) {
  if (!FData || count <= 0) return 0;
  // Writing past the end fills the gap with zeros: size 4, position 10 and count 2 give size 12.
  if (FPosition + count > GetSize()) FData->resize(FPosition + count);
  std::memcpy(FData->data() + FPosition, buffer, count);
  FPosition += count;
  return count;
}

int64_t TMemoryFile::Seek(int64_t offset, int origin) {
  const int64_t from = origin == 0 ? 0 : origin == 1 ? FPosition : GetSize();
  // A target before the start leaves the position as it was; one past the end is accepted.
  if (from + offset >= 0) FPosition = from + offset;
  return FPosition;
}

void TMemoryFile::SetSize(int64_t size) {
  if (!FData) throw Exception("TMemoryFile.SetSize - File is not created.");
  FData->resize(size);
}
