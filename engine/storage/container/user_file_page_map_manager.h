// TUserFilePageMapManager: the data pages of each inner file, listed in file
// order in a chain of page-map pages. The maps of recently used files are
// cached.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/storage/container/container_format.h"
#include "engine/storage/container/free_space_manager.h"
#include "engine/storage/container/page_file_manager.h"

class TUserFilePageMapManager {
 public:
  static constexpr size_t kCachedMaps = 100;

  TUserFilePageMapManager(TPageFileManager& pageManager, TFreeSpaceManager& freeSpaceManager);

  // The data pages that hold bytes [offset, offset + count) of the file of
  // element elementNo. When allocation is allowed, missing pages are added
  // (element.FirstMapPageNo may change); otherwise false when they do not
  // exist. False too when no page could be obtained.
  bool GetPages(int32_t elementNo, TDirectoryElement& element, bool allowAllocation, std::vector<int32_t>& pages,
                int64_t count, int64_t offset);
  // Gives the file exactly the data pages of newSize bytes. New pages are
  // written zero-filled, with the page key and cipher given, when asked.
  bool SetSize(int32_t elementNo, TDirectoryElement& element, bool writeAppendedPages, int64_t newSize,
               std::string_view key = {}, uint8_t encType = 0);

 private:
  struct TFileMap {
    std::vector<int32_t> MapPages;
    std::vector<int32_t> DataPages;
  };

  TFileMap& GetMaps(int32_t elementNo, const TDirectoryElement& element);
  bool AppendPages(TFileMap& map, TDirectoryElement& element, int64_t dataPages, bool writeAppendedPages,
                   std::string_view key, uint8_t encType);
  void DeletePagesFromEOF(int32_t elementNo, TFileMap& map, TDirectoryElement& element, int64_t dataPages);
  void WriteMapPages(const TFileMap& map, size_t from);
  int64_t PagesPerMapPage() const { return FPFM.GetPageDataSize() / 4; }

  TPageFileManager& FPFM;
  TFreeSpaceManager& FFSM;
  std::unordered_map<int32_t, TFileMap> FCache;
  TFileMap FNoMap;
};
