// Allocation and release of container pages: where map pages go, which
// extents a request may use, and truncation after freeing.
#include "engine/storage/container/free_space_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "engine/storage/container/single_file_system.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<int32_t> Range(int32_t first, int32_t last) {
  std::vector<int32_t> pages(static_cast<size_t>(last - first + 1));
  std::iota(pages.begin(), pages.end(), first);
  return pages;
}

class FreeSpaceTest : public ::testing::Test {
 protected:
  void Create(int32_t pageSize = 4096, int32_t extentPageCount = 8) {
    FFS = std::make_unique<TESingleFileSystem>(FDir.File("db.edb"), kOpenCreate, std::string_view{}, std::string_view{},
                                               std::string_view{}, false, pageSize, extentPageCount);
  }
  void Reopen() {
    FFS.reset();
    FFS = std::make_unique<TESingleFileSystem>(FDir.File("db.edb"), kOpenReadWrite);
  }
  TFreeSpaceManager& FSM() { return FFS->FreeSpaceManager(); }
  std::vector<int32_t> Get(int32_t count, int32_t start, bool uniform) {
    std::vector<int32_t> pages;
    EXPECT_TRUE(FSM().GetPages(count, start, pages, uniform));
    return pages;
  }
  // The data pages listed in a file's first map page.
  std::vector<int32_t> DataPagesOf(const char* name, size_t count) {
    const TDirectoryElement& element = FFS->Directory().ReadItem(FFS->Directory().FindByName(name));
    TFFPage page = FFS->PageManager().AllocPageBuffer();
    EXPECT_TRUE(FFS->PageManager().ReadPage(page, element.FirstMapPageNo));
    std::vector<int32_t> pages(count);
    std::memcpy(pages.data(), page.Data.data(), 4 * count);
    return pages;
  }

  TTempDir FDir;
  std::unique_ptr<TESingleFileSystem> FFS;
};

// The first file of a new container: PFS, GAM and SGAM pages, then its
// directory page, its map page and its data pages, all in extent 0.
TEST_F(FreeSpaceTest, FirstFileFillsTheFirstExtent) {
  Create();
  int32_t h = FFS->FileCreate("first");
  EXPECT_EQ(FFS->Header().TOTALPageCount, 9);
  EXPECT_EQ(FFS->Header().PFSPageCount, 1);
  EXPECT_EQ(FFS->Header().GAMPageCount, 1);
  EXPECT_EQ(FFS->Header().DIRFirstPageNo, 4);
  std::string data(3 * 4064, 'x');
  EXPECT_EQ(FFS->FileWrite(h, data.data(), static_cast<int64_t>(data.size())), static_cast<int64_t>(data.size()));
  EXPECT_EQ(FFS->Directory().ReadItem(0).FirstMapPageNo, 5);
  EXPECT_EQ(DataPagesOf("first", 3), (std::vector<int32_t>{6, 7, 8}));
  EXPECT_EQ(FFS->Header().TOTALPageCount, 9);
  for (int32_t page = 1; page <= 8; ++page) EXPECT_FALSE(FSM().IsPageFree(page)) << page;
  EXPECT_TRUE(FSM().IsMapPage(1) && FSM().IsMapPage(2) && FSM().IsMapPage(3) && !FSM().IsMapPage(4));
}

// With two-page extents the three map pages spill into the second extent.
TEST_F(FreeSpaceTest, MapPagesSpanExtentsWhenExtentsAreSmall) {
  Create(544, 2);
  EXPECT_EQ(Get(1, 1, false), (std::vector<int32_t>{4}));
  EXPECT_EQ(FFS->Header().TOTALPageCount, 5);
  EXPECT_EQ(FSM().ExtentCount(), 2);
  EXPECT_EQ(FSM().MixedExtentCount(), 0);
  EXPECT_EQ(FSM().FreeExtentCount(), 0);
  EXPECT_EQ(Get(3, 1, false), (std::vector<int32_t>{5, 6, 7}));
}

TEST_F(FreeSpaceTest, UniformRequestsTakeOnlyWhollyFreeExtents) {
  Create();
  EXPECT_EQ(Get(1, 1, false), (std::vector<int32_t>{4}));
  // Extent 0 is mixed now; a uniform request leaves it alone.
  EXPECT_EQ(Get(8, 0, true), Range(9, 16));
  EXPECT_EQ(FSM().MixedExtentCount(), 1);
  // A mixed request takes from it first.
  EXPECT_EQ(Get(2, 0, false), (std::vector<int32_t>{5, 6}));
  // The start page's extent is used first, whatever it holds.
  std::vector<int32_t> more = Get(9, 8, true);
  EXPECT_EQ(more, (std::vector<int32_t>{7, 8, 17, 18, 19, 20, 21, 22, 23}));
  // Extent 2 (17..24) was taken by a uniform request: it is not mixed, so a
  // later uniform request from elsewhere does not touch page 24.
  EXPECT_EQ(Get(8, 0, true), Range(25, 32));
  EXPECT_EQ(Get(1, 0, false), (std::vector<int32_t>{33}));
}

// Once a file outgrows one extent, it grows from its own last extent and
// from free extents, never from other files' mixed extents.
TEST_F(FreeSpaceTest, LargeFilesGrowFromTheirOwnExtentAndFreeExtents) {
  Create();
  int32_t a = FFS->FileCreate("a");
  int32_t c = FFS->FileCreate("c");
  int32_t d = FFS->FileCreate("d");
  int32_t big = FFS->FileCreate("big");
  const std::string page(4064, 'p');
  for (int32_t h : {a, c, d}) FFS->FileWrite(h, page.data(), 4064);
  // Extent 0 is full; d left extent 1 mixed with pages 12..16 free.
  EXPECT_EQ(DataPagesOf("d", 1), (std::vector<int32_t>{10}));
  const std::string nine(9 * 4064, 'b');
  FFS->FileWrite(big, nine.data(), static_cast<int64_t>(nine.size()));
  EXPECT_EQ(DataPagesOf("big", 9), Range(17, 25));
  FFS->FileWrite(big, nine.data(), 8 * 4064);
  EXPECT_EQ(DataPagesOf("big", 17), Range(17, 33));
  for (int32_t p = 12; p <= 16; ++p) EXPECT_TRUE(FSM().IsPageFree(p)) << p;
}

TEST_F(FreeSpaceTest, FreeingTheLastPagesTruncatesTheFile) {
  Create();
  Get(1, 1, false);
  EXPECT_EQ(Get(16, 0, true), Range(9, 24));
  EXPECT_EQ(FFS->Header().TOTALPageCount, 25);
  EXPECT_EQ(FSM().FreeExtentCount(), 0);
  FSM().FreePages(Range(9, 24));
  EXPECT_EQ(FSM().FreeExtentCount(), 2);
  EXPECT_EQ(FSM().GetFreePageCount(), 2 * 8 * 4064);
  EXPECT_EQ(FFS->Header().TOTALPageCount, 25);
  EXPECT_LT(FFS->DiskSize(), 25 * 4096);
  // The truncated pages are still the container's and come back in use.
  Reopen();
  EXPECT_EQ(FSM().FreeExtentCount(), 2);
  EXPECT_EQ(Get(16, 0, true), Range(9, 24));
  TFFPage page = FFS->PageManager().AllocPageBuffer();
  EXPECT_TRUE(FFS->PageManager().WritePage(page, 24));
  EXPECT_TRUE(FFS->PageManager().ReadPage(page, 24));
}

TEST_F(FreeSpaceTest, FreeingIgnoresPagesThatAreNotInUse) {
  Create();
  Get(1, 1, false);
  FSM().FreePages({0, 1, 2, 3, -5, 99999});
  EXPECT_FALSE(FSM().IsPageFree(1));
  EXPECT_FALSE(FSM().IsPageFree(4));
  FSM().FreePages({4, 4});
  EXPECT_TRUE(FSM().IsPageFree(4));
  EXPECT_EQ(Get(1, 0, false), (std::vector<int32_t>{4}));
}

TEST_F(FreeSpaceTest, MapsSurviveReopening) {
  Create();
  Get(1, 1, false);
  Get(20, 0, true);
  Reopen();
  EXPECT_EQ(FSM().ExtentCount(), 4);
  EXPECT_EQ(FSM().MixedExtentCount(), 1);
  EXPECT_EQ(FSM().FreeExtentCount(), 0);
  EXPECT_EQ(Get(2, 0, false), (std::vector<int32_t>{5, 6}));
}

}  // namespace
