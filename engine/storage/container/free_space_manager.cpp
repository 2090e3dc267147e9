// TFreeSpaceManager: allocation and release of container pages through the
// PFS, GAM and SGAM bitmaps.
#include "engine/storage/container/free_space_manager.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/sys/exception.h"

namespace {

// Page number of the first page of an extent.
int64_t FirstPageOf(int64_t extent, int32_t extentPageCount) { return 1 + extent * extentPageCount; }

}  // namespace

// The geometry is worked out from the page data size and the header's extent size before the maps
// are loaded, because LoadMaps finds every map page through it. When LoadMaps raises, construction
// fails and no manager exists.
TFreeSpaceManager::TFreeSpaceManager(TPageFileManager& pageManager)
    : FPFM(pageManager),
      FHeader(pageManager.Header()),
      FGeometry(pageManager.GetPageDataSize(), pageManager.Header().ExtentPageCount) {
  LoadMaps();
}

// Takes a zero-based index, which is the page number minus one. FPFS holds the bitmaps of all PFS
// pages back to back, PFSBytes apiece. With 4000 pages to a PFS page, index 4010 is bit 10 of the
// second bitmap, so the result is PFSBytes + 1 and the bit within that byte is 2.
size_t TFreeSpaceManager::PFSByte(int64_t index) const {
  const int64_t perPage = static_cast<int64_t>(FGeometry.PFSExtentsPerPage) * FGeometry.ExtentPageCount;
  return static_cast<size_t>(index / perPage * FGeometry.PFSBytes + index % perPage / 8);
}

// A set bit means the page is free. The index is not checked, so callers must keep it inside the
// loaded bitmaps.
bool TFreeSpaceManager::PFSBit(int64_t index) const {
  const int64_t perPage = static_cast<int64_t>(FGeometry.PFSExtentsPerPage) * FGeometry.ExtentPageCount;
  return (FPFS[PFSByte(index)] >> (index % perPage % 8)) & 1;
}

void TFreeSpaceManager::SetPFSBit(int64_t index, bool free) {
  const int64_t perPage = static_cast<int64_t>(FGeometry.PFSExtentsPerPage) * FGeometry.ExtentPageCount;
  const uint8_t mask = static_cast<uint8_t>(1u << (index % perPage % 8));
  uint8_t& byte = FPFS[PFSByte(index)];
  const uint8_t old = byte;
  byte = free ? (byte | mask) : (byte & ~mask);
  // Only a real change marks the PFS page dirty, so setting a bit to the value it already has
  // costs no write.
  if (byte != old) FPFSDirty[static_cast<size_t>(index / perPage)] = true;
}

// GAM and SGAM share one layout, so this offset and GAMMask serve both bitmaps.
size_t TFreeSpaceManager::GAMByte(int32_t extent) const {
  return static_cast<size_t>(extent / FGeometry.GAMExtentsPerPage) * FGeometry.GAMBytes +
         extent % FGeometry.GAMExtentsPerPage / 8;
}

uint8_t TFreeSpaceManager::GAMMask(int32_t extent) const {
  return static_cast<uint8_t>(1u << (extent % FGeometry.GAMExtentsPerPage % 8));
}

bool TFreeSpaceManager::GAMBit(int32_t extent) const { return FGAM[GAMByte(extent)] & GAMMask(extent); }
bool TFreeSpaceManager::SGAMBit(int32_t extent) const { return FSGAM[GAMByte(extent)] & GAMMask(extent); }

// The two bits are set together because they describe one state: GAM alone is a wholly free
// extent, SGAM alone is a mixed extent that still has pages to give, and neither means the scan in
// GetPages passes the extent by. The free and mixed extent counters are not touched here; each
// caller must adjust them from the old bits before calling.
void TFreeSpaceManager::SetGAMBits(int32_t extent, bool gam, bool sgam) {
  const size_t at = GAMByte(extent);
  const uint8_t mask = GAMMask(extent);
  const size_t page = static_cast<size_t>(extent / FGeometry.GAMExtentsPerPage);
  auto set = [&](std::vector<uint8_t>& map, std::vector<bool>& dirty, bool bit) {
    const uint8_t old = map[at];
    map[at] = bit ? (old | mask) : (old & ~mask);
    if (map[at] != old) dirty[page] = true;
  };
  set(FGAM, FGAMDirty, gam);
  set(FSGAM, FSGAMDirty, sgam);
}

bool TFreeSpaceManager::ExtentWhollyFree(int32_t extent) const {
  const int64_t first = static_cast<int64_t>(extent) * FGeometry.ExtentPageCount;
  for (int64_t i = first; i < first + FGeometry.ExtentPageCount; ++i)
    if (!PFSBit(i)) return false;
  return true;
}

// Appends to the maps and counts the extents up from the current counters, so it expects both to
// be empty.
void TFreeSpaceManager::LoadMaps() {
  const int32_t epc = FGeometry.ExtentPageCount;
  // Integer division drops a last, incomplete extent; its pages are not covered by the maps.
  FExtentCount = (FHeader.TOTALPageCount - FHeader.HDRPageCount) / epc;
  if (static_cast<int64_t>(FHeader.PFSPageCount) * FGeometry.PFSExtentsPerPage < FExtentCount)
    throw Exception("TFreeSpaceManager.Create - PFSPageCount * FPageSize < FExtentCount!", ekDamagedFile);
  if (static_cast<int64_t>(FHeader.GAMPageCount) * FGeometry.GAMExtentsPerPage < FExtentCount)
    throw Exception("TFreeSpaceManager.Create - GAMPageCount * FPageSize < FExtentCount!", ekDamagedFile);
  // Map pages are made only when an extent needs them; more of them than the
  // extents need means a damaged header.
  if ((FHeader.PFSPageCount > 0 &&
       static_cast<int64_t>(FHeader.PFSPageCount - 1) * FGeometry.PFSExtentsPerPage >= FExtentCount) ||
      (FHeader.GAMPageCount > 0 &&
       static_cast<int64_t>(FHeader.GAMPageCount - 1) * FGeometry.GAMExtentsPerPage >= FExtentCount))
    throw Exception("TFreeSpaceManager.Create - map page counts do not match the extent count.", ekDamagedFile);
  TFFPage page = FPFM.AllocPageBuffer();
  for (int32_t i = 0; i < FHeader.PFSPageCount; ++i) {
    const int32_t pageNo =
        static_cast<int32_t>(FirstPageOf(static_cast<int64_t>(i) * FGeometry.PFSExtentsPerPage, epc));
    if (!FPFM.ReadPage(page, pageNo))
      throw Exception("TFreeSpaceManager.LoadPFS - can not load page, pageNo = " + std::to_string(pageNo),
                      ekDamagedFile);
    FPFS.insert(FPFS.end(), page.Data.begin(), page.Data.begin() + FGeometry.PFSBytes);
    FPFSPageMap.push_back(pageNo);
  }
  for (int32_t g = 0; g < FHeader.GAMPageCount; ++g) {
    // The GAM page is the second page of the first extent it covers, behind the PFS position, and
    // its SGAM page comes next. With 8 pages to an extent and 1000 extents to a GAM page, the
    // second GAM page is 8002 and its SGAM page 8003.
    const int32_t pageNo =
        static_cast<int32_t>(FirstPageOf(static_cast<int64_t>(g) * FGeometry.GAMExtentsPerPage, epc) + 1);
    if (!FPFM.ReadPage(page, pageNo))
      throw Exception("TFreeSpaceManager.LoadGAM - can not load page, pageNo = " + std::to_string(pageNo),
                      ekDamagedFile);
    FGAM.insert(FGAM.end(), page.Data.begin(), page.Data.begin() + FGeometry.GAMBytes);
    if (!FPFM.ReadPage(page, pageNo + 1))
      throw Exception("TFreeSpaceManager.LoadGAM - can not load SGAM page, pageNo = " + std::to_string(pageNo),
                      ekDamagedFile);
    FSGAM.insert(FSGAM.end(), page.Data.begin(), page.Data.begin() + FGeometry.GAMBytes);
    FGAMPageMap.push_back(pageNo);
  }
  FPFSDirty.assign(FPFSPageMap.size(), false);
  FGAMDirty.assign(FGAMPageMap.size(), false);
  FSGAMDirty.assign(FGAMPageMap.size(), false);
  // The map pages are never free, whatever a damaged bitmap says: handing
  // them out would let file data overwrite the maps.
  for (int32_t pageNo : FPFSPageMap) SetPFSBit(pageNo - 1, false);
  for (int32_t pageNo : FGAMPageMap) {
    // Bit indexes are one below page numbers, so pageNo - 1 is the GAM page and pageNo the SGAM
    // page behind it.
    SetPFSBit(pageNo - 1, false);
    SetPFSBit(pageNo, false);
  }
  // The corrections above stay in memory: with the flags cleared, loading alone causes no map page
  // to be written.
  std::fill(FPFSDirty.begin(), FPFSDirty.end(), false);
  for (int32_t e = 0; e < FExtentCount; ++e) {
    if (GAMBit(e)) ++FFreeExtentCount;
    if (SGAMBit(e)) ++FMixedExtentCount;
  }
}

// Appends free pages of one extent to result in ascending order until result holds count pages in
// total, counting those already there. A full or used-up extent simply adds nothing.
void TFreeSpaceManager::TakeFromExtent(int32_t extent, int32_t count, std::vector<int32_t>& result, bool uniform) {
  const int64_t first = static_cast<int64_t>(extent) * FGeometry.ExtentPageCount;
  const int64_t last = first + FGeometry.ExtentPageCount - 1;
  for (int64_t i = first; i <= last && static_cast<int32_t>(result.size()) < count; ++i) {
    if (!PFSBit(i)) continue;
    SetPFSBit(i, false);
    result.push_back(static_cast<int32_t>(i + 1));
    // The extent's state changes with its first page or while it still counts as wholly free.
    // Taking 3 pages of a free extent as mixed lowers the free count, raises the mixed count and
    // sets SGAM on the first page; the next two change only PFS bits. The counters are adjusted
    // before SetGAMBits because they are judged by the old bits.
    if (i == first || GAMBit(extent)) {
      if (GAMBit(extent) && !SGAMBit(extent)) --FFreeExtentCount;
      if (uniform) {
        if (SGAMBit(extent)) --FMixedExtentCount;
        // With both bits clear, the scan in GetPages no longer finds the pages left in a uniform
        // extent; a later call reaches them by passing a startPage inside it.
        SetGAMBits(extent, false, false);
      } else {
        if (!SGAMBit(extent)) ++FMixedExtentCount;
        SetGAMBits(extent, false, true);
      }
    }
    // The walk runs upwards, so once the last page is taken no earlier page is free either and the
    // extent stops counting as mixed.
    if (i == last) {
      if (SGAMBit(extent)) --FMixedExtentCount;
      SetGAMBits(extent, false, false);
    }
  }
}

// Tries the extent of startPage, then the existing extents, then new ones. It returns false, with
// the maps put back, when the file cannot grow, and raises when no suitable extents can be added.
// A count of zero or less succeeds with an empty result.
bool TFreeSpaceManager::GetPages(int32_t count, int32_t startPage, std::vector<int32_t>& result, bool uniform) {
  result.clear();
  if (count <= 0) return true;
  const TState saved = Snapshot();
  std::fill(FPFSDirty.begin(), FPFSDirty.end(), false);
  std::fill(FGAMDirty.begin(), FGAMDirty.end(), false);
  std::fill(FSGAMDirty.begin(), FSGAMDirty.end(), false);
  const int32_t epc = FGeometry.ExtentPageCount;
  auto wanted = [&] { return static_cast<int32_t>(result.size()) < count; };
  auto takesFrom = [&](int32_t e) { return GAMBit(e) || (!uniform && SGAMBit(e)); };

  // The extent of startPage is tried whatever its GAM and SGAM bits say, which keeps a file's
  // pages together. With 8 pages to an extent, page 18 lies in extent (18 - 1) / 8 = 2. A
  // startPage below 1 means no preference.
  if (startPage >= 1 && (startPage - 1) / epc < FExtentCount)
    TakeFromExtent((startPage - 1) / epc, count, result, uniform);
  // The counters spare a walk over all extents when none of them could supply a page.
  if (wanted() && (FFreeExtentCount > 0 || (!uniform && FMixedExtentCount > 0))) {
    for (int32_t e = 0; e < FExtentCount && wanted(); ++e)
      if (takesFrom(e)) TakeFromExtent(e, count, result, uniform);
  }
  if (wanted()) {
    const int32_t oldCount = FExtentCount;
    const int32_t added = AddExtents(count - static_cast<int32_t>(result.size()), uniform);
    if (added == 0) {
      Restore(saved);
      throw Exception("TFreeSpaceManager.GetPages - AddExtents does not append any extents.");
    }
    // The header carries the new map page counts too. It is saved with the
    // map pages below: in the same transfer when they follow it, otherwise
    // just before them.
    if (!FPFM.AppendPages(epc * added, false)) {
      Restore(saved);
      return false;
    }
    for (int32_t e = oldCount; e < FExtentCount && wanted(); ++e)
      if (takesFrom(e)) TakeFromExtent(e, count, result, uniform);
    if (wanted()) {
      Restore(saved);
      throw Exception("TFreeSpaceManager.GetPages - AddExtents appends too small pages.");
    }
  }
  const int32_t highest = *std::max_element(result.begin(), result.end());
  // A free page of a mapped extent can lie past the end of the file, which must then grow to hold
  // it. Pages count from 0, so with a total of 20 and a highest page of 22, three pages are added.
  if (highest >= FHeader.TOTALPageCount && !FPFM.AppendPages(highest - FHeader.TOTALPageCount + 1, false)) {
    Restore(saved);
    // Flushed after the restore, so that the header carries the earlier map page counts.
    FPFM.FlushSFHeader();
    return false;
  }
  SaveDirtyPages();
  FPFM.FlushSFHeader();
  return true;
}

// Adds extents in memory only, until they offer the wanted number of pages, and returns how many
// were added, map extents included. The caller must grow the file and save the maps.
int32_t TFreeSpaceManager::AddExtents(int32_t pages, bool uniform) {
  const int32_t epc = FGeometry.ExtentPageCount;
  int64_t counted = 0;
  int32_t added = 0;
  while (counted < pages) {
    const int32_t e = FExtentCount;
    const bool startsPFS =
        static_cast<int64_t>(e) == static_cast<int64_t>(FHeader.PFSPageCount) * FGeometry.PFSExtentsPerPage;
    const bool startsGAM =
        static_cast<int64_t>(e) == static_cast<int64_t>(FHeader.GAMPageCount) * FGeometry.GAMExtentsPerPage;
    // A GAM start reserves three pages: the PFS position, GAM and SGAM. The first is kept in use
    // even when no PFS page begins there, so the GAM page has a fixed place.
    const int32_t mapPages = startsGAM ? 3 : startsPFS ? 1 : 0;
    // Small extents may need several to hold the map pages: with 2 pages to an extent, three map
    // pages take (3 + 1) / 2 = 2 extents.
    const int32_t spans = mapPages == 0 ? 1 : (mapPages + epc - 1) / epc;
    // Page numbers are 32-bit, so growth stops before they would overflow; the caller then sees
    // fewer extents than it needs.
    if (FirstPageOf(static_cast<int64_t>(e) + spans, epc) > INT32_MAX) break;
    const int64_t first = static_cast<int64_t>(e) * epc;
    if (startsPFS) {
      // The bitmap, page map and dirty entry must all exist before SetPFSBit below, which indexes
      // them for the new extent.
      FPFS.insert(FPFS.end(), static_cast<size_t>(FGeometry.PFSBytes), 0xFF);
      FPFSPageMap.push_back(static_cast<int32_t>(first + 1));
      FPFSDirty.push_back(true);
      ++FHeader.PFSPageCount;
    }
    if (startsGAM) {
      FGAM.insert(FGAM.end(), static_cast<size_t>(FGeometry.GAMBytes), 0xFF);
      FSGAM.insert(FSGAM.end(), static_cast<size_t>(FGeometry.GAMBytes), 0x00);
      FGAMPageMap.push_back(static_cast<int32_t>(first + 2));
      FGAMDirty.push_back(true);
      FSGAMDirty.push_back(true);
      ++FHeader.GAMPageCount;
    }
    for (int64_t i = first; i < first + static_cast<int64_t>(spans) * epc; ++i) SetPFSBit(i, i >= first + mapPages);
    FExtentCount += spans;
    added += spans;
    if (mapPages == 0) {
      SetGAMBits(e, true, false);
      ++FFreeExtentCount;
      counted += epc;
      continue;
    }
    // Extents before the last of the run are filled by map pages. The last one becomes mixed if
    // pages remain: 8 - 3 = 5 with 8 pages to an extent.
    for (int32_t j = 0; j < spans - 1; ++j) SetGAMBits(e + j, false, false);
    const int32_t remaining = spans * epc - mapPages;
    SetGAMBits(e + spans - 1, false, remaining > 0);
    if (remaining > 0) {
      ++FMixedExtentCount;
      // A uniform request cannot use the rest of a map extent, so it is not counted and the loop
      // goes on to a plain extent. For 4 uniform pages at a new GAM start, two extents of 8 are
      // added.
      if (!uniform) counted += remaining;
    }
  }
  return added;
}

// Changed map pages whose numbers follow one another (a PFS page and the GAM
// and SGAM pages behind it) are written in one transfer.
void TFreeSpaceManager::SaveDirtyPages() {
  struct TDirtyPage {
    int32_t PageNo;
    uint8_t Type;
    const uint8_t* Bits;
    size_t Size;
    const char* Failure;  // followed by FailurePageNo
    int32_t FailurePageNo;
  };
  std::vector<TDirtyPage> dirty;
  const size_t gamBytes = static_cast<size_t>(FGeometry.GAMBytes);
  for (size_t g = 0; g < FGAMPageMap.size(); ++g) {
    const int32_t pageNo = FGAMPageMap[g];
    if (FGAMDirty[g])
      dirty.push_back({pageNo, ptGAM, FGAM.data() + g * gamBytes, gamBytes,
                       "TFreeSpaceManager.SaveGAM - can not save page, pageNo = ", pageNo});
    if (FSGAMDirty[g])
      dirty.push_back({pageNo + 1, ptSGAM, FSGAM.data() + g * gamBytes, gamBytes,
                       "TFreeSpaceManager.SaveGAM - can not save SGAM page, pageNo = ", pageNo});
  }
  const size_t pfsBytes = static_cast<size_t>(FGeometry.PFSBytes);
  for (size_t p = 0; p < FPFSPageMap.size(); ++p)
    if (FPFSDirty[p])
      dirty.push_back({FPFSPageMap[p], ptPFS, FPFS.data() + p * pfsBytes, pfsBytes,
                       "TFreeSpaceManager.SavePFS - can not save page, pageNo = ", FPFSPageMap[p]});
  std::sort(dirty.begin(), dirty.end(), [](const TDirtyPage& a, const TDirtyPage& b) { return a.PageNo < b.PageNo; });

  const size_t pdsize = static_cast<size_t>(FPFM.GetPageDataSize());
  // Sized once for all images, so the pointers collected in data stay valid. The zero fill covers
  // the part of each page behind its bitmap.
  FImages.assign(dirty.size() * pdsize, 0);
  TPageHeader header{};
  header.NextPageNo = -1;
  std::vector<TPageHeader> headers;
  std::vector<const uint8_t*> data;
  for (size_t i = 0; i < dirty.size(); ++i) {
    uint8_t* image = FImages.data() + i * pdsize;
    std::memcpy(image, dirty[i].Bits, dirty[i].Size);
    headers.push_back(header);
    headers.back().PageType = dirty[i].Type;
    data.push_back(image);
    const bool runEnds = i + 1 == dirty.size() || dirty[i + 1].PageNo != dirty[i].PageNo + 1;
    if (!runEnds) continue;
    // The run's start follows from its length. For dirty pages 1, 2, 3 and 8001, the first run
    // ends at i = 2 with three images, so first is 0; the second has one image and first is 3.
    const size_t first = i + 1 - data.size();
    if (!FPFM.WritePages(dirty[first].PageNo, headers, data))
      throw Exception(dirty[first].Failure + std::to_string(dirty[first].FailurePageNo), FPFM.LastErrorKind());
    headers.clear();
    data.clear();
  }
  // Reached only when every run was written; after a failed write the flags stay set.
  std::fill(FPFSDirty.begin(), FPFSDirty.end(), false);
  std::fill(FGAMDirty.begin(), FGAMDirty.end(), false);
  std::fill(FSGAMDirty.begin(), FSGAMDirty.end(), false);
}

// Marks pages free, returns emptied extents to the free state, saves the maps and then tries to
// shorten the file. The list is taken by value because it is sorted here.
void TFreeSpaceManager::FreePages(std::vector<int32_t> pages) {
  const int64_t mapped = static_cast<int64_t>(FExtentCount) * FGeometry.ExtentPageCount;
  int64_t lastInUse = -1;
  // lastInUse is a zero-based bit index. Pages beyond the mapped extents have no bits and count as
  // in use, so the file is not cut while there are some.
  if (FHeader.TOTALPageCount - 1 > mapped) {
    lastInUse = FHeader.TOTALPageCount - 2;
  } else {
    for (int64_t i = mapped - 1; i >= 0; --i)
      if (!PFSBit(i)) {
        lastInUse = i;
        break;
      }
  }
  const int64_t oldLastInUse = lastInUse;
  std::sort(pages.begin(), pages.end());
  std::set<int32_t> touched;
  for (int32_t pageNo : pages) {
    const int64_t index = static_cast<int64_t>(pageNo) - 1;
    // Numbers outside the maps, map pages and pages already free are passed over without an error.
    // A duplicate is harmless too, as its bit is set by the first occurrence.
    if (index < 0 || index >= mapped || IsMapPage(pageNo) || PFSBit(index)) continue;
    SetPFSBit(index, true);
    touched.insert(static_cast<int32_t>(index / FGeometry.ExtentPageCount));
    if (index >= lastInUse) lastInUse = index - 1;
  }
  for (int32_t e : touched) {
    // Only a wholly free extent changes state; a partly freed one keeps its GAM and SGAM bits.
    if (GAMBit(e) || !ExtentWhollyFree(e)) continue;
    if (SGAMBit(e)) --FMixedExtentCount;
    SetGAMBits(e, true, false);
    ++FFreeExtentCount;
  }
  // The maps are saved before the file is cut, so that the stored bitmaps already show the dropped
  // pages as free.
  SaveDirtyPages();
  if (lastInUse < oldLastInUse) {
    try {
      // The size covers page 0 and the pages up to index lastInUse: for index 19 that is pages 0
      // to 20, or 21 pages.
      FPFM.ESFSFile().SetSize((lastInUse + 2) * FHeader.PageSize);
    } catch (const std::exception&) {
      // The pages stay free inside the file; nothing is lost.
    }
  }
}

// The result is in bytes of page data, not pages: 2 free extents of 8 pages with 4000 data bytes
// each give 64000. Free pages in mixed extents are not included.
int64_t TFreeSpaceManager::GetFreePageCount() const {
  return static_cast<int64_t>(FFreeExtentCount) * FGeometry.ExtentPageCount * FPFM.GetPageDataSize();
}

// Page 0, negative numbers and pages beyond the mapped extents count as not free.
bool TFreeSpaceManager::IsPageFree(int32_t pageNo) const {
  const int64_t index = static_cast<int64_t>(pageNo) - 1;
  return index >= 0 && index < static_cast<int64_t>(FExtentCount) * FGeometry.ExtentPageCount && PFSBit(index);
}

// Works from positions alone: the first page of each PFS span and the second and third of each GAM
// span. The comparison with the page map sizes excludes positions where no map page has been made
// yet.
bool TFreeSpaceManager::IsMapPage(int32_t pageNo) const {
  const int64_t index = static_cast<int64_t>(pageNo) - 1;
  if (index < 0) return false;
  const int64_t pfsSpan = static_cast<int64_t>(FGeometry.PFSExtentsPerPage) * FGeometry.ExtentPageCount;
  const int64_t gamSpan = static_cast<int64_t>(FGeometry.GAMExtentsPerPage) * FGeometry.ExtentPageCount;
  if (index % pfsSpan == 0 && index / pfsSpan < static_cast<int64_t>(FPFSPageMap.size())) return true;
  const int64_t inGam = index % gamSpan;
  return (inGam == 1 || inGam == 2) && index / gamSpan < static_cast<int64_t>(FGAMPageMap.size());
}

// Copies the whole bitmaps, so its cost grows with the container. TOTALPageCount is not included;
// Restore therefore does not undo a growth of the file.
TFreeSpaceManager::TState TFreeSpaceManager::Snapshot() const {
  return {FExtentCount, FFreeExtentCount, FMixedExtentCount, FHeader.PFSPageCount, FHeader.GAMPageCount, FPFS, FGAM,
          FSGAM,        FPFSPageMap,      FGAMPageMap};
}

void TFreeSpaceManager::Restore(const TState& state) {
  FExtentCount = state.ExtentCount;
  FFreeExtentCount = state.FreeExtentCount;
  FMixedExtentCount = state.MixedExtentCount;
  FHeader.PFSPageCount = state.PFSPageCount;
  FHeader.GAMPageCount = state.GAMPageCount;
  FPFS = state.PFS;
  FGAM = state.GAM;
  FSGAM = state.SGAM;
  FPFSPageMap = state.PFSPageMap;
  FGAMPageMap = state.GAMPageMap;
  // The dirty flags are sized anew because AddExtents may have lengthened them, and cleared
  // because the maps are back to their state at the snapshot.
  FPFSDirty.assign(FPFSPageMap.size(), false);
  FGAMDirty.assign(FGAMPageMap.size(), false);
  FSGAMDirty.assign(FGAMPageMap.size(), false);
}
