// TMemoryEnvironment: an environment whose files are blocks of memory, for
// tests: nothing touches the disk, the clock moves only when told, the free
// memory is what the test says, and a capacity makes the "disk" fill up, so
// that a write beyond it fails as a full disk does. Its folders are the ones
// the test adds and the temporary ones it makes; a file needs no folder.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/sys/environment.h"

class TMemoryEnvironment : public TEnvironment {
public:
  TMemoryEnvironment();
  ~TMemoryEnvironment() override;

  std::unique_ptr<TEnvFile> OpenFile(const std::string& path, TOpenMode mode) override;
  bool FileExists(const std::string& path) override;
  bool FileWritable(const std::string& path) override;
  bool RenameFile(const std::string& from, const std::string& to) override;
  bool LinkFile(const std::string& from, const std::string& to) override;
  bool RemoveFile(const std::string& path) override;
  std::vector<std::string> FileNames(const std::string& directory) override;
  std::string ResolvedPath(const std::string& path) override;
  std::optional<TFileStatus> FileStatus(const std::string& path) override;
  bool SetOwnerAndMode(const std::string& path, const TFileStatus& status) override;
  bool DirectoryExists(const std::string& path) override;
  std::string NewTemporaryFolder() override;
  void RemoveFolder(const std::string& path) override;
  void SyncFolder(const std::string& path) override;
  uint64_t TickCount() const override;
  uint64_t AvailableMemory() const override;
  int64_t FreeDiskSpace(const std::string& path) override;
  // A volume in memory holds files of any size.
  TVolumeKind VolumeKind(const std::string&) override { return TVolumeKind::vkLargeFiles; }

  void SetTickCount(uint64_t ticks);
  void SetAvailableMemory(uint64_t bytes);
  // The bytes all files together may hold; none: no limit.
  void SetCapacity(std::optional<int64_t> bytes);
  // A file marked read-only opens for reading only.
  void SetReadOnly(const std::string& path, bool readOnly);
  // A folder at path from now on.
  void AddFolder(const std::string& path);

  // The shared state of the environment, which its open files keep alive.
  struct TState;

private:
  std::shared_ptr<TState> FState;
};
