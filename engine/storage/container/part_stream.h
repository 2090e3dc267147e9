// One part of the container's physical file: a file of the environment or a
// block of memory, read and written at explicit offsets. The huge file maps
// the logical stream onto a chain of these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/environment.h"

class TPartStream {
 public:
  // Opens an existing regular file, or creates (and truncates) one. Returns
  // null when the file cannot be opened so.
  static std::unique_ptr<TPartStream> OpenFile(TEnvironment& env, const std::string& fileName, bool create,
                                               bool readOnly);
  static std::unique_ptr<TPartStream> InMemory(const std::string& fileName, std::vector<uint8_t> bytes = {});
  ~TPartStream();
  TPartStream(const TPartStream&) = delete;
  TPartStream& operator=(const TPartStream&) = delete;

  const std::string& FileName() const { return FFileName; }
  bool IsInMemory() const { return !FFile; }
  int64_t Size() const { return FSize; }
  // The exclusive lock of a writer on a disk part; a part in memory has it.
  bool TryLockExclusive();
  // Why the last write or resize of a disk part fell short.
  TErrorKind LastErrorKind() const { return FFile ? FFile->LastErrorKind() : ekOther; }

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
  // Renaming in two steps, so that the part has a name at every moment: Link
  // gives a disk part a second name beside its own (false when the system
  // refuses), TakeLinkedName removes the old one. A part in memory only
  // changes its name.
  bool Link(const std::string& fileName) const;
  void TakeLinkedName(const std::string& fileName);

  // The whole content, for switching a disk part into memory.
  std::vector<uint8_t> ReadAll() const;

 private:
  TPartStream(TEnvironment* env, std::string fileName, std::unique_ptr<TEnvFile> file, int64_t size);

  TEnvironment* FEnv;  // null for a part in memory
  std::string FFileName;
  std::unique_ptr<TEnvFile> FFile;
  int64_t FSize;
  std::vector<uint8_t> FMemory;
};
