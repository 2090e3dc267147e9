// TEnvironment: everything the database engine takes from the operating
// system, behind one interface: files by path (opened, read and written at
// offsets, resized, synced and locked against other writers; tested for,
// renamed, linked, removed and listed; their identity, owner and
// permissions), folders (tested for, made for temporary files, removed,
// synced), the millisecond clock, the free memory, and the free space and
// kind of a volume. SystemEnvironment() is the machine;
// TMemoryEnvironment (memory_environment.h) keeps its files in memory, moves
// its clock by hand and can run out of space, for tests.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/exception.h"
#include "platform/sys/volume.h"

// A list of buffers filled or emptied in order by one transfer, so that page
// headers and page data in separate places move with one system call.
using TBufferList = std::vector<iovec>;

int64_t TotalSize(const TBufferList& buffers);
// The part of a buffer list that covers bytes [skip, skip + length).
TBufferList SliceBuffers(const TBufferList& buffers, int64_t skip, int64_t length);

// One open file. Transfers return how many bytes moved: fewer than asked at
// the end of the file or when the system refuses, and then LastErrorKind
// tells a full disk from other failures.
class TEnvFile {
public:
  virtual ~TEnvFile() = default;
  virtual int64_t ReadAt(int64_t offset, const TBufferList& buffers) = 0;
  virtual int64_t WriteAt(int64_t offset, const TBufferList& buffers) = 0;
  virtual int64_t Size() = 0;
  virtual bool SetSize(int64_t size) = 0;
  // Waits until what was written is on the medium.
  virtual bool Sync() = 0;
  // Whole-file locks between opens, taken without waiting: one exclusive
  // lock (a writer) or any number of shared ones. They go with the open.
  virtual bool TryLock(bool exclusive) = 0;
  virtual void Unlock() = 0;
  // The kind of the last failed write, resize or sync.
  virtual TErrorKind LastErrorKind() const = 0;

  int64_t ReadAt(int64_t offset, void* buffer, int64_t count);
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count);
};

enum class TOpenMode {
  omRead,       // an existing file, for reading
  omReadWrite,  // an existing file, for reading and writing
  omCreate      // a new file, or an existing one emptied, for both; a new
                // one is readable and writable by its owner only, as it
                // holds customer data, and an emptied one keeps its mode
};

// What a file is, by name: its identity (two names with the same device and
// inode are one file), how many names it has, its owner and its permission
// bits.
struct TFileStatus {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Links = 0;
  uint32_t Owner = 0;
  uint32_t Group = 0;
  uint32_t Mode = 0;
};

// Whether two statuses are of one file.
inline bool SameFile(const TFileStatus& a, const TFileStatus& b) { return a.Device == b.Device && a.Inode == b.Inode; }

class TEnvironment {
public:
  virtual ~TEnvironment() = default;

  // The regular file at path, or null when it cannot be opened so.
  virtual std::unique_ptr<TEnvFile> OpenFile(const std::string& path, TOpenMode mode) = 0;
  // Whether a regular file is at path.
  virtual bool FileExists(const std::string& path) = 0;
  // Whether the file at path may be written: it exists, opens for writing
  // and carries no read-only mark.
  virtual bool FileWritable(const std::string& path) = 0;
  // False when the system refuses; renaming onto an existing name replaces it.
  virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
  // A second name for the file (false when to is taken or the system refuses).
  virtual bool LinkFile(const std::string& from, const std::string& to) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  // The names of the regular files in a directory.
  virtual std::vector<std::string> FileNames(const std::string& directory) = 0;
  // The file a name stands for: the target of a symbolic link, so that a
  // file replaced under it leaves the link a link; else the name itself.
  virtual std::string ResolvedPath(const std::string& path) = 0;
  // The file at path (a link followed), or none when nothing is there.
  virtual std::optional<TFileStatus> FileStatus(const std::string& path) = 0;
  // Gives the file at path the permissions of status and, as far as the
  // system allows, its owner and group; false when the permissions cannot
  // be given.
  virtual bool SetOwnerAndMode(const std::string& path, const TFileStatus& status) = 0;

  // Whether a folder is at path.
  virtual bool DirectoryExists(const std::string& path) = 0;
  // A new, empty folder for temporary files, which no one else uses; raises
  // EInOutError when none can be made.
  virtual std::string NewTemporaryFolder() = 0;
  // Removes a folder and everything in it, as far as it can.
  virtual void RemoveFolder(const std::string& path) = 0;
  // Makes the renames, links and removals in a folder durable.
  virtual void SyncFolder(const std::string& path) = 0;

  // Milliseconds since an arbitrary fixed point; never goes backwards.
  virtual uint64_t TickCount() const = 0;
  // Physical memory available to new allocations, in bytes.
  virtual uint64_t AvailableMemory() const = 0;
  // Bytes free for new data on the volume holding path; -1 when unknown.
  virtual int64_t FreeDiskSpace(const std::string& path) = 0;
  // The kind of file system holding path, which decides how large a
  // database file may grow before it is split into parts.
  virtual TVolumeKind VolumeKind(const std::string& path) = 0;
};

// The operating system: POSIX files and open-file-description locks, the
// monotonic clock, the kernel's memory estimate and statvfs.
TEnvironment& SystemEnvironment();
