// One part of the container's physical file: an operating-system file or a
// block of memory, read and written at explicit offsets. The huge file maps
// the logical stream onto a chain of these.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A list of buffers filled or emptied in order by one transfer, so that page
// headers and page data in separate places move with one system call.
using TBufferList = std::vector<iovec>;

// The part of a buffer list that covers bytes [skip, skip + length).
TBufferList SliceBuffers(const TBufferList& buffers, int64_t skip, int64_t length);
int64_t TotalSize(const TBufferList& buffers);

class TPartStream {
 public:
  // Opens an existing regular file, or creates (and truncates) one. Returns
  // null when the file cannot be opened so.
  static std::unique_ptr<TPartStream> OpenFile(const std::string& fileName, bool create, bool readOnly);
  static std::unique_ptr<TPartStream> InMemory(const std::string& fileName, std::vector<uint8_t> bytes = {});
  ~TPartStream();
  TPartStream(const TPartStream&) = delete;
  TPartStream& operator=(const TPartStream&) = delete;

  const std::string& FileName() const { return FFileName; }
  bool IsInMemory() const { return FFd < 0; }
  int Handle() const { return FFd; }
  int64_t Size() const { return FSize; }

  // Short counts mean the end of the part or a failure of the system.
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) const;
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count);
  int64_t ReadAt(int64_t offset, const TBufferList& buffers) const;
  int64_t WriteAt(int64_t offset, const TBufferList& buffers);
  bool SetSize(int64_t size);
  void Flush();
  // Gives the part a new file name; a disk part is renamed on disk and stays
  // open. False when the system refuses.
  bool Rename(const std::string& fileName);

  // The whole content, for switching a disk part into memory.
  std::vector<uint8_t> ReadAll() const;

 private:
  TPartStream(std::string fileName, int fd, int64_t size);

  std::string FFileName;
  int FFd;
  int64_t FSize;
  std::vector<uint8_t> FMemory;
};
