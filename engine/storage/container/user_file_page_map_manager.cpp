// TUserFilePageMapManager: loading, growing and shrinking the page maps of
// inner files.
#include "engine/storage/container/user_file_page_map_manager.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/sys/exception.h"

// Keeps, for each inner file, the ordered list of its data pages and the chain of map pages that
// stores this list on disk. GetPages and SetSize first get the map through GetMaps, which loads it
// from the chain or takes it from FCache, then grow it with AppendPages or cut it with
// DeletePagesFromEOF. Both of these write the changed map pages through WriteMapPages and keep
// element.FirstMapPageNo in step. element.FileSize is read to size a loaded map but is not changed
// here, so storing the new size is left to the caller.
TUserFilePageMapManager::TUserFilePageMapManager(TPageFileManager& pageManager, TFreeSpaceManager& freeSpaceManager)
    : FPFM(pageManager), FFSM(freeSpaceManager) {}

TUserFilePageMapManager::TFileMap& TUserFilePageMapManager::GetMaps(int32_t elementNo,
                                                                    const TDirectoryElement& element) {
  const int32_t total = FPFM.Header().TOTALPageCount;
  if (element.FirstMapPageNo == -1) {
    // FNoMap is one scratch map shared by all files without a chain. It is emptied on each use,
    // and callers compare against its address and switch to a cache entry before they add pages.
    FNoMap = TFileMap();
    return FNoMap;
  }
  auto cached = FCache.find(elementNo);
  if (cached != FCache.end()) {
    // The element and its cached map must agree on the first map page; an entry without map pages
    // counts as damage too.
    if (cached->second.MapPages.empty() || cached->second.MapPages[0] != element.FirstMapPageNo)
      throw Exception("TUserFilePageMapManager.GetMaps - UFPMMap.Items[0] <> FirstMapPageNo", ekDamagedFile);
    return cached->second;
  }
  if (element.FirstMapPageNo < 1 || element.FirstMapPageNo >= total || element.FileSize < 0)
    throw Exception("TUserFilePageMapManager.GetMaps - Invalid parameter FileRec.FirstMapPageNo", ekDamagedFile);
  const int64_t pdsize = FPFM.GetPageDataSize();
  // Rounds up without adding to FileSize first, which could overflow on a damaged size. With 4000
  // data bytes per page, 8001 bytes give 2 + 1 = 3 pages.
  const int64_t dataPages = element.FileSize / pdsize + (element.FileSize % pdsize != 0);
  // Page 0 is not accepted as a data page, so a file can own at most total - 1 pages.
  if (dataPages >= total)
    throw Exception("TUserFilePageMapManager.GetMaps - Invalid page No in map chain.", ekDamagedFile);
  const int64_t perMap = PagesPerMapPage();
  // A chain has at least one page, even when FileSize is 0 and it lists no data pages.
  const int64_t mapPages = std::max<int64_t>(1, (dataPages + perMap - 1) / perMap);

  // Room for the whole map at once, but never for more pages than the
  // container file holds: a damaged page count must not size an allocation.
  const int64_t pagesOnDisk = FPFM.ESFSFile().GetSize() / FPFM.Header().PageSize;
  TFileMap map;
  map.MapPages.reserve(static_cast<size_t>(std::min(mapPages, pagesOnDisk)));
  map.DataPages.reserve(static_cast<size_t>(std::min(dataPages, pagesOnDisk)));
  TFFPage page = FPFM.AllocPageBuffer();
  std::unordered_set<int32_t> visited;
  int32_t pageNo = element.FirstMapPageNo;
  for (int64_t m = 0; m < mapPages; ++m) {
    // The visited set stops a chain that loops back on itself, and the range test also catches one
    // that ends early, since its next page number is then -1.
    if (pageNo < 1 || pageNo >= total || !visited.insert(pageNo).second)
      throw Exception("TUserFilePageMapManager.GetMaps - Invalid page No in map chain.", ekDamagedFile);
    if (!FPFM.ReadPage(page, pageNo))
      throw Exception("TUserFilePageMapManager.GetMaps - Error on reading map page.", ekDamagedFile);
    map.MapPages.push_back(pageNo);
    // Only the last map page may be partly filled: with 1000 entries per map page, 2500 data pages
    // are read as 1000, 1000 and 500.
    const int64_t entries = std::min(perMap, dataPages - m * perMap);
    for (int64_t i = 0; i < entries; ++i) {
      int32_t dataPage;
      std::memcpy(&dataPage, page.Data.data() + 4 * i, 4);
      if (dataPage < 1 || dataPage >= total)
        throw Exception("TUserFilePageMapManager.GetMaps - Invalid page No in map chain.", ekDamagedFile);
      map.DataPages.push_back(dataPage);
    }
    pageNo = page.Header.NextPageNo;
  }
  // Clearing drops all maps at once and invalidates references from earlier GetMaps calls, so it
  // must come before the new entry is stored and returned.
  if (FCache.size() > kCachedMaps) FCache.clear();
  return FCache[elementNo] = std::move(map);
}

bool TUserFilePageMapManager::GetPages(int32_t elementNo, TDirectoryElement& element, bool allowAllocation,
                                       std::vector<int32_t>& pages, int64_t count, int64_t offset) {
  pages.clear();
  if (count <= 0 || offset < 0) return true;
  const int64_t pdsize = FPFM.GetPageDataSize();
  const int64_t first = offset / pdsize;
  // The last page is that of the last byte, not of the end offset. With 4000 bytes per page,
  // offset 3999 and count 2 touch pages 0 and 1, while offset 0 and count 4000 touch page 0 alone.
  const int64_t last = (offset + count - 1) / pdsize;
  TFileMap* map = &GetMaps(elementNo, element);
  if (last >= static_cast<int64_t>(map->DataPages.size())) {
    if (!allowAllocation) return false;
    if (map == &FNoMap) map = &FCache[elementNo];
    if (!AppendPages(*map, element, last + 1, false, {}, 0)) {
      // A file that had no map must not leave an empty entry behind, because GetMaps reports such
      // an entry as damage.
      if (map->MapPages.empty()) FCache.erase(elementNo);
      return false;
    }
  }
  pages.assign(map->DataPages.begin() + first, map->DataPages.begin() + last + 1);
  return true;
}

bool TUserFilePageMapManager::SetSize(int32_t elementNo, TDirectoryElement& element, bool writeAppendedPages,
                                      int64_t newSize, std::string_view key, uint8_t encType) {
  if (newSize < 0) return false;
  const int64_t pdsize = FPFM.GetPageDataSize();
  const int64_t needed = (newSize + pdsize - 1) / pdsize;
  TFileMap* map = &GetMaps(elementNo, element);
  const int64_t current = static_cast<int64_t>(map->DataPages.size());
  if (needed > current) {
    if (map == &FNoMap) map = &FCache[elementNo];
    if (!AppendPages(*map, element, needed, writeAppendedPages, key, encType)) {
      if (map->MapPages.empty()) FCache.erase(elementNo);
      return false;
    }
  } else if (needed < current || (needed == 0 && !map->MapPages.empty())) {
    // Also reached with no data pages but a map page left, so that size 0 releases the whole
    // chain. The call then erases the cache entry, and map must not be used after it.
    DeletePagesFromEOF(elementNo, *map, element, needed);
  }
  return true;
}

// dataPages is the new total, not the number to add. Map and data pages are both obtained before
// map or element is touched, so a failed allocation leaves them as they were.
bool TUserFilePageMapManager::AppendPages(TFileMap& map, TDirectoryElement& element, int64_t dataPages,
                                          bool writeAppendedPages, std::string_view key, uint8_t encType) {
  const int64_t current = static_cast<int64_t>(map.DataPages.size());
  const int64_t added = dataPages - current;
  if (added <= 0) throw Exception("TUserFilePageMapManager.AppendPages - PageCount <= 0.");
  if (dataPages >= INT32_MAX) return false;
  const int64_t perMap = PagesPerMapPage();
  const int64_t mapPages = (dataPages + perMap - 1) / perMap;
  const size_t oldMapCount = map.MapPages.size();

  std::vector<int32_t> newMaps;
  if (mapPages > static_cast<int64_t>(oldMapCount)) {
    const int32_t start = oldMapCount == 0 ? 1 : map.MapPages.back() + 1;
    if (!FFSM.GetPages(static_cast<int32_t>(mapPages - oldMapCount), start, newMaps, false)) return false;
  }
  std::vector<int32_t> newData;
  const int32_t start = current == 0 ? 1 : map.DataPages.back() + 1;
  // Judged by the total after growth: with extents of 8 pages, a file reaching 8 pages passes
  // false and one reaching 9 passes true.
  const bool uniform = FPFM.Header().ExtentPageCount < dataPages;
  if (!FFSM.GetPages(static_cast<int32_t>(added), start, newData, uniform)) {
    FFSM.FreePages(newMaps);
    return false;
  }
  map.MapPages.insert(map.MapPages.end(), newMaps.begin(), newMaps.end());
  map.DataPages.insert(map.DataPages.end(), newData.begin(), newData.end());
  element.FirstMapPageNo = map.MapPages[0];
  const size_t firstChanged = static_cast<size_t>(current / perMap);
  // Starts at the map page that takes the first new entry, or at the last old one if that comes
  // earlier, because its link must now lead to the new pages. With 1000 entries per page, growing
  // from exactly 1000 gives min(1, 0) = 0.
  WriteMapPages(map, oldMapCount > 0 ? std::min(firstChanged, oldMapCount - 1) : 0);
  if (writeAppendedPages) {
    TFFPage page = FPFM.AllocPageBuffer();
    page.Header.PageType = ptData;
    page.Header.EncType = encType;
    for (int32_t pageNo : newData)
      if (!FPFM.WritePage(page, pageNo, -1, key)) return false;
  }
  return true;
}

void TUserFilePageMapManager::DeletePagesFromEOF(int32_t elementNo, TFileMap& map, TDirectoryElement& element,
                                                 int64_t dataPages) {
  if (map.MapPages.empty()) throw Exception("TUserFilePageMapManager.DeletePagesFromEOF - File map not exists.");
  const int64_t perMap = PagesPerMapPage();
  const size_t mapPages = static_cast<size_t>((dataPages + perMap - 1) / perMap);
  // The page numbers are collected before the lists shrink, as they are lost afterwards. Cutting
  // 2500 pages to 1000, with 1000 entries per map page, releases 1500 data pages and 2 map pages.
  std::vector<int32_t> released(map.DataPages.begin() + dataPages, map.DataPages.end());
  released.insert(released.end(), map.MapPages.begin() + static_cast<int64_t>(mapPages), map.MapPages.end());
  map.DataPages.resize(static_cast<size_t>(dataPages));
  map.MapPages.resize(mapPages);
  FFSM.FreePages(std::move(released));
  if (mapPages == 0) {
    element.FirstMapPageNo = -1;
    FCache.erase(elementNo);
    return;
  }
  // The last page kept is rewritten to end the chain with -1 and to zero the entries that were cut
  // off.
  WriteMapPages(map, mapPages - 1);
}

void TUserFilePageMapManager::WriteMapPages(const TFileMap& map, size_t from) {
  const size_t perMap = static_cast<size_t>(PagesPerMapPage());
  TFFPage page = FPFM.AllocPageBuffer();
  page.Header.PageType = ptPageMap;
  for (size_t m = from; m < map.MapPages.size(); ++m) {
    page.Header.NextPageNo = m + 1 < map.MapPages.size() ? map.MapPages[m + 1] : -1;
    // The buffer is reused for each map page, so entries of the previous one would otherwise
    // remain behind a shorter list.
    std::fill(page.Data.begin(), page.Data.end(), 0);
    const size_t begin = m * perMap;
    const size_t end = std::min(map.DataPages.size(), begin + perMap);
    // The test also keeps the unsigned subtraction from wrapping when no entries are left for this
    // page.
    if (end > begin) std::memcpy(page.Data.data(), map.DataPages.data() + begin, 4 * (end - begin));
    if (!FPFM.WritePage(page, map.MapPages[m]))
      throw Exception("TUserFilePageMapManager.WriteMapPages - can not save page, pageNo = " +
                          std::to_string(map.MapPages[m]),
                      FPFM.LastErrorKind());
  }
}
