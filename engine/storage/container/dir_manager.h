// TDIRManager: the directory of inner files and folders. The elements live
// in a chain of directory pages and wholly in memory (TDIRArray); every
// change is written through to its page. An element's number is the identity
// of its file for as long as the file exists.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/container/dir_array.h"
#include "engine/storage/container/free_space_manager.h"
#include "engine/storage/container/page_file_manager.h"

// File attribute bits as the directory search knows them.
inline constexpr uint32_t faReadOnly = 0x01;
inline constexpr uint32_t faHidden = 0x02;
inline constexpr uint32_t faSysFile = 0x04;
inline constexpr uint32_t faVolumeID = 0x08;
inline constexpr uint32_t faDirectory = 0x10;
inline constexpr uint32_t faArchive = 0x20;
inline constexpr uint32_t faAnyFile = 0x3F;

// Results of a directory search.
inline constexpr int32_t kFindUnknownFolder = -2;
inline constexpr int32_t kFindUnknownSearch = -4;
inline constexpr int32_t kFindNoMoreFiles = -5;

// One entry found by a directory search.
struct TSearchRec {
  std::string Name;
  int64_t Size = 0;
  uint32_t Attr = 0;
  uint64_t Time = 0;  // last modification, FILETIME (UTC)
  bool IsFolder = false;
  int32_t FindHandle = -1;
};

class TDIRManager {
 public:
  // Loads the directory; raises when a directory page cannot be read.
  TDIRManager(TPageFileManager& pageManager, TFreeSpaceManager& freeSpaceManager);

  void Load();
  // Stores a new element in the first deleted slot or at the end; the
  // element number, or -1 when no page could be obtained (LastError -17).
  int32_t AddItem(const TDirectoryElement& element);
  const TDirectoryElement& ReadItem(int32_t elementNo) const { return FArray.Item(elementNo); }
  void WriteItem(int32_t elementNo, const TDirectoryElement& element);
  int32_t Count() const { return FArray.Count(); }

  // Element number of a file or folder by its path, or -1.
  int32_t FindByName(std::string_view path) const;
  std::string GetFullFilePath(int32_t elementNo) const;

  // A new file: its element number, or -1 (bad name, unknown folder, no space).
  int32_t FileCreate(std::string_view path, std::string_view password, std::string_view question,
                     std::string_view answer);
  void FileOpened(int32_t elementNo, bool touch);
  void FileClose(int32_t elementNo);
  int32_t GetOpenFiles(std::string_view path) const;
  bool RenameFile(std::string_view oldPath, std::string_view newPath);

  bool IsFileEncrypted(std::string_view path) const;
  bool IsPasswordValid(std::string_view path, std::string_view password) const;
  std::string GetControlQuestion(std::string_view path) const;
  bool RestorePasswordByControlAnswer(std::string_view path, std::string_view answer, std::string& password) const;

  int32_t FindFirst(std::string_view pathMask, uint32_t attributeMask, TSearchRec& rec);
  int32_t FindNext(TSearchRec& rec);
  void FindClose(TSearchRec& rec);

  std::string GetCurrentDir() const { return FCurrentPath; }
  bool SetCurrentDir(std::string_view path);
  bool CreateDir(std::string_view path);
  bool RemoveDir(std::string_view path);
  void ForceDirectories(std::string_view path);
  bool DirectoryExists(std::string_view path) const;

  static constexpr int32_t kNoFolder = -2;

 private:
  struct TSearch {
    std::vector<TSearchRec> Found;
    size_t Next = 0;
  };

  // The folder a path names (-1 the root), or kNoFolder.
  int32_t ResolveFolder(std::string_view path) const;
  // Splits a path into its folder (kNoFolder when unknown) and last name.
  int32_t SplitPath(std::string_view path, std::string_view& name) const;
  void WriteDirPage(size_t pageIndex, const char* failure);
  int32_t AddElement(int32_t parentID, std::string_view name, bool isFolder);

  TPageFileManager& FPFM;
  TFreeSpaceManager& FFSM;
  TDIRArray FArray;
  std::vector<int32_t> FDirPages;
  int32_t FElementsPerPage;
  int32_t FCurrentDir = -1;
  std::string FCurrentPath = "\\";
  std::map<int32_t, TSearch> FSearches;
  int32_t FNextSearch = 1;
};
