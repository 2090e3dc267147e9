// TStream's whole-content helpers and TMemoryStream.
#include "platform/db/stream.h"

#include <algorithm>
#include <cstring>

// Builds whole-content helpers on the virtual Seek, Read and Write, and implements those three
// over a string in memory. Reads and writes share one position, which each call advances.
int64_t TStream::Size() {
  const int64_t position = Seek(0, soFromCurrent);
  const int64_t size = Seek(0, soFromEnd);
  Seek(position, soFromBeginning);
  return size;
}

std::string TStream::ReadAll() {
  Seek(0, soFromBeginning);
  std::string data(static_cast<size_t>(Size()), '\0');
  // Size put the position back at 0, so this reads from the start; the resize drops bytes a short
  // read left unfilled.
  data.resize(static_cast<size_t>(Read(data.data(), static_cast<int64_t>(data.size()))));
  return data;
}

void TStream::WriteAll(std::string_view data) {
  Seek(0, soFromBeginning);
  Write(data.data(), static_cast<int64_t>(data.size()));
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // A position past the end gives a negative remainder, clamped to 0.
  const int64_t n = std::clamp<int64_t>(static_cast<int64_t>(FData.size()) - FPosition, 0, std::max<int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const size_t end = static_cast<size_t>(FPosition + count);
  // With 10 bytes and position 15, writing 2 grows the data to 17 and zero-fills the gap.
  if (end > FData.size()) FData.resize(end);
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TStreamOrigin origin) {
  const int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? FPosition : static_cast<int64_t>(FData.size());
  FPosition = std::max<int64_t>(base + offset, 0);
  return FPosition;
}
