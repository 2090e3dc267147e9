// The shared parts of TAbstractFile: whole transfers and copying.
#include "engine/storage/files/abstract_file.h"

#include <algorithm>
#include <vector>

#include "platform/sys/exception.h"

// Builds on the virtual Read, Write and Seek of a store: short transfers become exceptions, and
// CopyFrom uses these checked transfers to copy between any two stores.
void TAbstractFile::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw Exception("TAbstractFile.ReadBuffer - Stream read error");
}

void TAbstractFile::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count)
    throw EInOutError("TAbstractFile.WriteBuffer - Stream write error", WriteFailureKind());
}

void TAbstractFile::CopyFrom(TAbstractFile& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  constexpr int64_t kChunk = 64 * 1024;
  // The buffer is no larger than the copy needs. 150000 bytes go as 65536, 65536 and 18928.
  std::vector<char> chunk(static_cast<size_t>(std::min(count, kChunk)));
  while (count > 0) {
    const int64_t part = std::min(count, kChunk);
    source.ReadBuffer(chunk.data(), part);
    WriteBuffer(chunk.data(), part);
    count -= part;
  }
}
