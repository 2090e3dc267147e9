// One part of the container's physical file, on disk or in memory.
#include "engine/storage/part_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// Serves positioned reads and writes over one part, held either in an open file or in a byte
// vector; a negative FFd means the vector. OpenFile passes in a descriptor that the object then
// owns and closes, while InMemory takes over the bytes. FSize bounds the reads and is remembered
// from creation, changed later by WriteAt and SetSize, so growth of the file by other means is not
// noticed. Reads and writes report how many bytes were done, which can be fewer than asked.
TPartStream::TPartStream(std::string fileName, int fd, int64_t size)
    : FFileName(std::move(fileName)), FFd(fd), FSize(size) {}

TPartStream::~TPartStream() {
  if (FFd >= 0) ::close(FFd);
}

std::unique_ptr<TPartStream> TPartStream::OpenFile(const std::string& fileName, bool create, bool readOnly) {
  int flags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  if (create) flags |= O_CREAT | O_TRUNC;
  int fd = ::open(fileName.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  // Only a regular file has an st_size that can serve as the part's length, so anything else is
  // closed and refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TPartStream>(new TPartStream(fileName, fd, st.st_size));
}

std::unique_ptr<TPartStream> TPartStream::InMemory(const std::string& fileName, std::vector<uint8_t> bytes) {
  std::unique_ptr<TPartStream> part(new TPartStream(fileName, -1, static_cast<int64_t>(bytes.size())));
  part->FMemory = std::move(bytes);
  return part;
}

int64_t TPartStream::ReadAt(int64_t offset, void* buffer, int64_t count) const {
  if (offset < 0 || count <= 0 || offset >= FSize) return 0;
  // With FSize 100, a read of 30 at offset 90 is cut to 10.
  count = std::min(count, FSize - offset);
  if (FFd < 0) {
    std::memcpy(buffer, FMemory.data() + offset, static_cast<size_t>(count));
    return count;
  }
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(FFd, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done), offset + done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TPartStream::WriteAt(int64_t offset, const void* buffer, int64_t count) {
  if (offset < 0 || count <= 0) return 0;
  if (FFd < 0) {
    if (offset + count > FSize) {
      // The gap before a write past the end is filled with zeros: size 10 and 4 bytes at 20 give
      // size 24, with bytes 10 to 19 zero.
      FMemory.resize(static_cast<size_t>(offset + count));
      FSize = offset + count;
    }
    std::memcpy(FMemory.data() + offset, buffer, static_cast<size_t>(count));
    return count;
  }
  int64_t done = 0;
  while (done < count) {
    ssize_t n =
        ::pwrite(FFd, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done), offset + done);
    if (n <= 0) break;
    done += n;
  }
  FSize = std::max(FSize, offset + done);
  return done;
}

bool TPartStream::SetSize(int64_t size) {
  if (size < 0) return false;
  if (FFd < 0) {
    FMemory.resize(static_cast<size_t>(size));
  } else if (::ftruncate(FFd, size) != 0) {
    return false;
  }
  FSize = size;
  return true;
}

void TPartStream::Flush() {
  if (FFd >= 0) ::fdatasync(FFd);
}

std::vector<uint8_t> TPartStream::ReadAll() const {
  if (FFd < 0) return FMemory;
  std::vector<uint8_t> bytes(static_cast<size_t>(FSize));
  // Cuts the result to what was really read, so a short read leaves no zero tail.
  bytes.resize(static_cast<size_t>(ReadAt(0, bytes.data(), FSize)));
  return bytes;
}
