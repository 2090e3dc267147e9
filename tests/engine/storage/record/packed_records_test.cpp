// The packed record copies: every image comes back byte for byte, whatever
// its zero runs, and the budget and the bookkeeping of taken copies hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/storage/record/packed_records.h"

namespace {

constexpr int32_t kLength = 300;

std::vector<uint8_t> Image(uint8_t fill) { return std::vector<uint8_t>(kLength, fill); }

// Images of kLength bytes made by a rule per position.
struct TImageCase {
  const char* Name;
  std::vector<uint8_t> Image;
};

std::vector<TImageCase> ImageCases() {
  std::vector<TImageCase> cases = {{"all zeros", Image(0)}, {"no zeros", Image(7)}};
  std::vector<uint8_t> text = Image(0);  // text slots ending in zeros, as records have them
  for (int32_t i = 0; i < kLength; ++i) text[static_cast<size_t>(i)] = i % 40 < 9 ? static_cast<uint8_t>('A' + i % 26) : 0;
  cases.push_back({"text slots", text});
  std::vector<uint8_t> shortRuns = Image(1);  // zero runs too short to leave out, one at the very end
  for (int32_t i = 0; i < kLength; i += 5) shortRuns[static_cast<size_t>(i)] = 0;
  shortRuns[kLength - 1] = 0;
  cases.push_back({"short zero runs", shortRuns});
  std::vector<uint8_t> edges = Image(0);  // bytes only at the ends
  edges.front() = 0x80;
  edges.back() = 0xFF;
  cases.push_back({"bytes at the ends", edges});
  std::vector<uint8_t> tail = Image(9);  // a zero run shorter than a word ending the image
  for (int32_t i = kLength - 5; i < kLength; ++i) tail[static_cast<size_t>(i)] = 0;
  cases.push_back({"short zero tail", tail});
  return cases;
}

TEST(PackedRecordsTest, ImagesComeBackExactly) {
  const std::vector<TImageCase> cases = ImageCases();
  TPackedRecords packed(kLength, 1 << 20);
  for (size_t k = 0; k < cases.size(); ++k) ASSERT_TRUE(packed.Add(static_cast<int64_t>(10 * k), cases[k].Image.data()));
  for (size_t k = 0; k < cases.size(); ++k) {
    std::vector<uint8_t> out = Image(0xAA);
    ASSERT_TRUE(packed.Take(static_cast<int64_t>(10 * k), out.data())) << cases[k].Name;
    EXPECT_EQ(out, cases[k].Image) << cases[k].Name;
  }
}

TEST(PackedRecordsTest, OnlyKeptRecordsAreFound) {
  TPackedRecords packed(kLength, 1 << 20);
  const std::vector<uint8_t> image = Image(3);
  ASSERT_TRUE(packed.Add(4, image.data()));
  ASSERT_TRUE(packed.Add(9, image.data()));
  std::vector<uint8_t> out = Image(0);
  for (int64_t recNo : {0, 5, 8, 10}) EXPECT_FALSE(packed.Take(recNo, out.data())) << recNo;
  EXPECT_EQ(out, Image(0));
}

// A copy can be taken again until every copy has been taken once; then the
// memory goes.
TEST(PackedRecordsTest, MemoryGoesOnceEveryCopyWasTaken) {
  TPackedRecords packed(kLength, 1 << 20);
  const std::vector<uint8_t> image = Image(5);
  ASSERT_TRUE(packed.Add(1, image.data()));
  ASSERT_TRUE(packed.Add(2, image.data()));
  std::vector<uint8_t> out(kLength);
  EXPECT_TRUE(packed.Take(1, out.data()));
  EXPECT_TRUE(packed.Take(1, out.data()));
  EXPECT_FALSE(packed.Empty());
  EXPECT_TRUE(packed.Take(2, out.data()));
  EXPECT_TRUE(packed.Empty());
  EXPECT_FALSE(packed.Take(2, out.data()));
}

TEST(PackedRecordsTest, BudgetStopsKeeping) {
  // Room for a few images that do not pack at all.
  TPackedRecords packed(kLength, 5 * kLength);
  const std::vector<uint8_t> image = Image(6);
  int kept = 0;
  for (int64_t recNo = 0; recNo < 10 && packed.Add(recNo, image.data()); ++recNo) ++kept;
  EXPECT_GE(kept, 1);
  EXPECT_LT(kept, 5);
  std::vector<uint8_t> out(kLength);
  EXPECT_TRUE(packed.Take(0, out.data()));
  EXPECT_FALSE(packed.Take(kept, out.data()));
}

}  // namespace
