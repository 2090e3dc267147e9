// The sizes of the free-space bitmaps for a page size and an extent size: how
// many bytes of a PFS, GAM or SGAM page are used and how many extents one
// such page covers.
#pragma once

#include <cstdint>

struct TMapGeometry {
  int32_t ExtentPageCount;
  int32_t PFSBytes;  // bytes used in a PFS page, one bit per page
  int32_t PFSExtentsPerPage;
  int32_t GAMBytes;  // bytes used in a GAM or SGAM page, one bit per extent
  int32_t GAMExtentsPerPage;

  TMapGeometry(int32_t pageDataSize, int32_t extentPageCount) : ExtentPageCount(extentPageCount) {
    const int32_t bits = 8 * pageDataSize;
    PFSBytes = (bits - bits % extentPageCount) / 8;
    PFSExtentsPerPage = PFSBytes * 8 / extentPageCount;
    GAMBytes = PFSExtentsPerPage > 0 ? (bits - bits % PFSExtentsPerPage) / 8 : 0;
    GAMExtentsPerPage = GAMBytes * 8;
  }

  // False when a map page would cover no extent at all.
  bool IsUsable() const { return PFSExtentsPerPage > 0 && GAMExtentsPerPage > 0; }
};
