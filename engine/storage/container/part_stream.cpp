// One part of the container's physical file, on disk or in memory.
#include "engine/storage/container/part_stream.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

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

TBufferList SliceBuffers(const TBufferList& buffers, int64_t skip, int64_t length) {
  TBufferList slice;
  slice.reserve(buffers.size());
  for (const iovec& buffer : buffers) {
    if (length <= 0) break;
    const int64_t size = static_cast<int64_t>(buffer.iov_len);
    if (skip >= size) {
      skip -= size;
      continue;
    }
    const int64_t take = std::min(size - skip, length);
    slice.push_back({static_cast<char*>(buffer.iov_base) + skip, static_cast<size_t>(take)});
    length -= take;
    skip = 0;
  }
  return slice;
}

int64_t TotalSize(const TBufferList& buffers) {
  int64_t total = 0;
  for (const iovec& buffer : buffers) total += static_cast<int64_t>(buffer.iov_len);
  return total;
}

namespace {

// Repeats a vectored transfer until it is complete or the system stops it;
// a transfer takes at most IOV_MAX buffers.
template <typename TTransfer>
int64_t TransferAll(const TBufferList& buffers, int64_t offset, TTransfer transfer) {
  const int64_t total = TotalSize(buffers);
  int64_t done = 0;
  while (done < total) {
    TBufferList rest = SliceBuffers(buffers, done, total - done);
    const int count = static_cast<int>(std::min<size_t>(rest.size(), IOV_MAX));
    const ssize_t n = transfer(rest.data(), count, offset + done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

}  // namespace

int64_t TPartStream::ReadAt(int64_t offset, void* buffer, int64_t count) const {
  return ReadAt(offset, TBufferList{{buffer, static_cast<size_t>(std::max<int64_t>(count, 0))}});
}

int64_t TPartStream::WriteAt(int64_t offset, const void* buffer, int64_t count) {
  return WriteAt(offset, TBufferList{{const_cast<void*>(buffer), static_cast<size_t>(std::max<int64_t>(count, 0))}});
}

int64_t TPartStream::ReadAt(int64_t offset, const TBufferList& buffers) const {
  const int64_t count = TotalSize(buffers);
  if (offset < 0 || count <= 0 || offset >= FSize) return 0;
  const TBufferList wanted = SliceBuffers(buffers, 0, std::min(count, FSize - offset));
  if (FFd < 0) {
    int64_t done = 0;
    for (const iovec& buffer : wanted) {
      std::memcpy(buffer.iov_base, FMemory.data() + offset + done, buffer.iov_len);
      done += static_cast<int64_t>(buffer.iov_len);
    }
    return done;
  }
  return TransferAll(wanted, offset, [this](const iovec* iov, int n, int64_t at) { return ::preadv(FFd, iov, n, at); });
}

int64_t TPartStream::WriteAt(int64_t offset, const TBufferList& buffers) {
  const int64_t count = TotalSize(buffers);
  if (offset < 0 || count <= 0) return 0;
  if (FFd < 0) {
    if (offset + count > FSize) {
      FMemory.resize(static_cast<size_t>(offset + count));
      FSize = offset + count;
    }
    int64_t done = 0;
    for (const iovec& buffer : SliceBuffers(buffers, 0, count)) {
      std::memcpy(FMemory.data() + offset + done, buffer.iov_base, buffer.iov_len);
      done += static_cast<int64_t>(buffer.iov_len);
    }
    return count;
  }
  const int64_t done =
      TransferAll(buffers, offset, [this](const iovec* iov, int n, int64_t at) { return ::pwritev(FFd, iov, n, at); });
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

bool TPartStream::Rename(const std::string& fileName) {
  if (FFd >= 0 && ::rename(FFileName.c_str(), fileName.c_str()) != 0) return false;
  FFileName = fileName;
  return true;
}

std::vector<uint8_t> TPartStream::ReadAll() const {
  if (FFd < 0) return FMemory;
  std::vector<uint8_t> bytes(static_cast<size_t>(FSize));
  bytes.resize(static_cast<size_t>(ReadAt(0, bytes.data(), FSize)));
  return bytes;
}
