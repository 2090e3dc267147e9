// TESingleFileSystem: the database container. It owns the page layer, the
// free-space maps, the directory and the page maps, and offers inner files
// through an API shaped like an operating system's: create, open, read,
// write, seek, resize, delete, rename, attributes, dates and search.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/storage/container/dir_manager.h"
#include "engine/storage/container/free_space_manager.h"
#include "engine/storage/container/page_file_manager.h"
#include "engine/storage/container/user_file_page_map_manager.h"

enum TDatabaseFileMode { dfmCompact, dfmNormal, dfmLarge };

struct TContainerGeometry {
  int32_t PageSize;
  int32_t ExtentPageCount;
};

// Page and extent size of a database file mode.
TContainerGeometry GeometryOf(TDatabaseFileMode mode);

// Inner-file open modes (besides kOpenCreate).
inline constexpr uint32_t kFileOpenRead = 0x40;
inline constexpr uint32_t kFileOpenReadWrite = 0x42;

inline constexpr int32_t kErrUnknownHandle = -6;

// An open inner file.
struct TUserFileHandle {
  int32_t FileID;
  int64_t Position;
  uint32_t Mode;
  std::string Key;  // the file's own page key when it has a password
};

class TESingleFileSystem {
 public:
  // Percent done; set cancel to stop.
  using TProgressEvent = std::function<void(int percent, bool& cancel)>;
  using TDiskFullEvent = std::function<void()>;
  // Asked for the password of an inner file; set skip to give up.
  using TPasswordEvent = std::function<void(const std::string& fileName, std::string& newPassword, bool& skip)>;

  // mode kOpenCreate creates a new container (deleting an existing file);
  // kOpenReadWrite and kOpenReadOnly open one. A container opened for writing
  // comes up read-only when another process has it open for writing. Its
  // physical file is one of env.
  TESingleFileSystem(const std::string& fileName, uint32_t mode, std::string_view password = {},
                     std::string_view question = {}, std::string_view answer = {}, bool inMemory = false,
                     int32_t pageSize = 4096, int32_t extentPageCount = 8, int64_t partFileSize = -1,
                     TEnvironment& env = SystemEnvironment());
  ~TESingleFileSystem();
  TESingleFileSystem(const TESingleFileSystem&) = delete;
  TESingleFileSystem& operator=(const TESingleFileSystem&) = delete;

  bool GetEncrypted() const { return PFMHandle->Header().EncMethod != 0; }
  std::string GetControlQuestion() const;
  // Same password: rebuilds the password header with the new question and
  // answer. A new password (empty for none) rebuilds the whole container
  // enciphered under it. False on a read-only container or when the rebuild
  // fails.
  bool ChangeEncryption(std::string_view newPassword, std::string_view newQuestion, std::string_view newAnswer);
  // Rebuilds the container into a fresh file that holds only the live inner
  // files and puts it in the old one's place. Unreadable pages become zeros,
  // or, with deleteDamaged, the inner files that hold them are left out.
  // False (with the reasons in log) on a read-only container, on cancel
  // through OnProgress and on any failure; the old file is then untouched.
  bool Repair(std::string& log, bool deleteDamaged);
  int64_t DiskSize() const { return PFMHandle->ESFSFile().GetSize(); }
  void SaveToStream(std::ostream& stream);
  // Writes a copy into a new file, which may not be the container's own.
  void SaveToFile(const std::string& fileName);
  // Writes the stub file and then this container into one new file, which
  // opens as this container behind the stub. The output may be neither the
  // stub nor the container's own file; nothing is left of a failed one.
  void MakeSFX(const std::string& stubFileName, const std::string& fileName);
  void SetInMemory(bool inMemory);

  int32_t FileCreate(std::string_view name, std::string_view password = {}, std::string_view answer = {},
                     std::string_view question = {});
  int32_t FileOpen(std::string_view name, uint32_t mode, std::string_view answer = {}, std::string_view question = {},
                   std::string_view password = {});
  void FileClose(int32_t handle);
  int64_t FileRead(int32_t handle, void* buffer, int64_t count);
  int64_t FileWrite(int32_t handle, const void* buffer, int64_t count);
  // origin 0 beginning, 1 current, 2 end; the new position, or a negative
  // code.
  int64_t FileSeek(int32_t handle, int origin, int64_t offset);
  int64_t FileSetSize(int32_t handle, int64_t size);
  void FlushFileBuffers(int32_t handle);
  bool DeleteFile(std::string_view name);
  bool RenameFile(std::string_view oldName, std::string_view newName);
  bool FileExists(std::string_view name) const;
  int32_t FileGetAttr(std::string_view name) const;
  int32_t FileSetAttr(std::string_view name, uint32_t attributes);
  int32_t FileAge(std::string_view name) const;
  int32_t FileGetDate(int32_t handle) const;
  int32_t FileSetDate(int32_t handle, uint32_t dosDateTime);
  int32_t FindFirst(std::string_view pathMask, uint32_t attributeMask, TSearchRec& rec) {
    return DMHandle->FindFirst(pathMask, attributeMask, rec);
  }
  int32_t FindNext(TSearchRec& rec) { return DMHandle->FindNext(rec); }
  void FindClose(TSearchRec& rec) { DMHandle->FindClose(rec); }

  bool IsFileEncrypted(std::string_view name) const { return DMHandle->IsFileEncrypted(name); }
  bool IsPasswordValid(std::string_view name, std::string_view password) const {
    return DMHandle->IsPasswordValid(name, password);
  }
  std::string GetControlQuestion(std::string_view name) const { return DMHandle->GetControlQuestion(name); }
  bool RestorePasswordByControlAnswer(std::string_view name, std::string_view answer, std::string& password) const {
    return DMHandle->RestorePasswordByControlAnswer(name, answer, password);
  }

  bool CreateDir(std::string_view path);
  bool RemoveDir(std::string_view path);
  void ForceDirectories(std::string_view path);
  bool DirectoryExists(std::string_view path) const { return DMHandle->DirectoryExists(path); }
  std::string GetCurrentDir() const { return DMHandle->GetCurrentDir(); }
  bool SetCurrentDir(std::string_view path) { return DMHandle->SetCurrentDir(path); }

  const std::string& FileName() const { return FFileName; }
  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  bool InMemory() const { return FInMemory; }
  bool IsESFSRelativeOffsets() const { return FIsESFSRelativeOffsets; }
  int32_t LastError() const { return FLastError; }
  const TSingleFileHeader& Header() const { return PFMHandle->Header(); }
  TPageFileManager& PageManager() { return *PFMHandle; }
  TFreeSpaceManager& FreeSpaceManager() { return *FSMHandle; }
  const TDIRManager& Directory() const { return *DMHandle; }
  TESFSHugeFile& PhysicalFile() { return PFMHandle->ESFSFile(); }

  TProgressEvent OnProgress;
  TDiskFullEvent OnDiskFull;
  TPasswordEvent OnPassword;

 private:
  TUserFileHandle* FindHandle(int32_t handle);
  const TUserFileHandle* FindHandle(int32_t handle) const;
  int32_t NewHandle(int32_t elementNo, uint32_t mode, std::string key);
  bool CanModify(const TUserFileHandle& handle);
  uint8_t DataEncType(const TUserFileHandle& handle) const;
  const std::string& DataKey(const TUserFileHandle& handle) const;
  void DiskFull();
  bool ZeroTail(const TUserFileHandle& handle, const TDirectoryElement& element, int64_t size);
  // Creates the managers over a freshly made or opened page manager.
  void OpenManagers();
  // Whether fileName names one of the container's parts or one of others.
  bool IsPartOrOneOf(const std::string& fileName, const std::vector<std::string>& others) const;
  void WriteCopy(const std::string& fileName, TEnvFile* stub, const std::string& stubFileName,
                 const std::string& refusal);

  // The rebuild behind Repair and ChangeEncryption (container_repair.cpp).
  struct TNewPassword {
    std::string_view Password, Question, Answer;
  };
  bool InternalRepair(std::string& log, bool deleteDamaged, const TNewPassword* newPassword);
  // The log of a rebuild and what it met (container_repair.cpp).
  struct TRebuildState;
  // Copies every live folder and file into target; false when cancelled.
  bool RebuildInto(TESingleFileSystem& target, TRebuildState& state);
  bool EnsureFolder(TESingleFileSystem& target, int32_t folderNo, TRebuildState& state);
  std::string RecoveryPath(TESingleFileSystem& target, int32_t elementNo, TRebuildState& state);
  void CopyInnerFile(TESingleFileSystem& target, int32_t elementNo, const std::string& path, TRebuildState& state);

  std::unique_ptr<TPageFileManager> PFMHandle;
  std::unique_ptr<TFreeSpaceManager> FSMHandle;
  std::unique_ptr<TDIRManager> DMHandle;
  std::unique_ptr<TUserFilePageMapManager> UFMHandle;
  std::map<int32_t, TUserFileHandle> FFileHandles;
  int32_t FNextHandle = 0;
  TEnvironment& FEnv;
  std::string FFileName;
  std::string FPassword;
  uint32_t FOpenMode;
  bool FReadOnly;
  bool FExclusive;
  bool FInMemory;
  int32_t FLastError = 0;
  bool FIsESFSRelativeOffsets = true;
  // Buffers of the partly read or written first and last page of a transfer.
  TFFPage FPage;
  TFFPage FLastPage;
  // The partly written or read last page of the latest FileWrite or
  // FileRead, as plain data, and the physical file's change stamp right
  // after that transfer.
  TFFPage FTailPage;
  int32_t FTailPageNo = -1;
  uint64_t FTailStamp = 0;
};
