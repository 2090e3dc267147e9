// TFreeSpaceManager: hands out and takes back the container's pages. Pages
// after page 0 are grouped into extents; three bitmaps, held wholly in memory
// and written through, say which pages are free (PFS), which extents are
// wholly free (GAM) and which are mixed extents with free pages left (SGAM).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/container/map_geometry.h"
#include "engine/storage/container/page_file_manager.h"

class TFreeSpaceManager {
 public:
  // Loads every map page; raises when they are missing or unreadable.
  explicit TFreeSpaceManager(TPageFileManager& pageManager);

  // Obtains count pages, first from the extent that holds startPage, then
  // from free (or, unless uniform, mixed) extents, then from new extents at
  // the end. False when the container cannot grow.
  bool GetPages(int32_t count, int32_t startPage, std::vector<int32_t>& result, bool uniform);
  // Frees the pages; truncates the physical file when the last pages in use
  // were freed. Page numbers that are not pages in use are ignored.
  void FreePages(std::vector<int32_t> pages);
  // Bytes in wholly free extents.
  int64_t GetFreePageCount() const;

  int32_t ExtentCount() const { return FExtentCount; }
  int32_t FreeExtentCount() const { return FFreeExtentCount; }
  int32_t MixedExtentCount() const { return FMixedExtentCount; }
  bool IsPageFree(int32_t pageNo) const;
  // True for the PFS, GAM and SGAM pages themselves.
  bool IsMapPage(int32_t pageNo) const;
  // For the integrity check: an extent's GAM bit (wholly free) and SGAM bit
  // (mixed, free pages left), and the PFS and GAM page numbers (each GAM
  // page's SGAM page follows it).
  bool IsExtentFree(int32_t extent) const { return GAMBit(extent); }
  bool IsExtentMixed(int32_t extent) const { return SGAMBit(extent); }
  const std::vector<int32_t>& PFSPageMap() const { return FPFSPageMap; }
  const std::vector<int32_t>& GAMPageMap() const { return FGAMPageMap; }

 private:
  struct TState {
    int32_t ExtentCount, FreeExtentCount, MixedExtentCount, PFSPageCount, GAMPageCount;
    std::vector<uint8_t> PFS, GAM, SGAM;
    std::vector<int32_t> PFSPageMap, GAMPageMap;
  };

  void LoadMaps();
  void TakeFromExtent(int32_t extent, int32_t count, std::vector<int32_t>& result, bool uniform);
  int32_t AddExtents(int32_t pages, bool uniform);
  void SaveDirtyPages();
  TState Snapshot() const;
  void Restore(const TState& state);

  bool PFSBit(int64_t index) const;
  void SetPFSBit(int64_t index, bool free);
  size_t PFSByte(int64_t index) const;
  size_t GAMByte(int32_t extent) const;
  uint8_t GAMMask(int32_t extent) const;
  bool GAMBit(int32_t extent) const;
  bool SGAMBit(int32_t extent) const;
  void SetGAMBits(int32_t extent, bool gam, bool sgam);
  bool ExtentWhollyFree(int32_t extent) const;

  TPageFileManager& FPFM;
  TSingleFileHeader& FHeader;
  TMapGeometry FGeometry;
  int32_t FExtentCount = 0;
  int32_t FFreeExtentCount = 0;
  int32_t FMixedExtentCount = 0;
  std::vector<uint8_t> FPFS, FGAM, FSGAM;  // the used bytes of each map page, one page after the other
  std::vector<int32_t> FPFSPageMap, FGAMPageMap;
  // Map pages whose bytes changed since they were last written.
  std::vector<bool> FPFSDirty, FGAMDirty, FSGAMDirty;
  std::vector<uint8_t> FImages;  // page data of the map pages being written
};
