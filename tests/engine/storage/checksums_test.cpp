// Checksums of stored bytes against their published check values.
#include "engine/storage/checksums.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kCheckInput = "123456789";

}  // namespace

TEST(Checksums, CheckValues) {
  EXPECT_EQ(Crc16(kCheckInput.data(), kCheckInput.size()), 0xBB3D);
  EXPECT_EQ(Crc32(kCheckInput.data(), kCheckInput.size()), 0xCBF43926u);
  EXPECT_EQ(ChecksumText(kCheckInput.data(), kCheckInput.size()), "Jjn0yw==");
}

TEST(Checksums, EmptyInput) {
  EXPECT_EQ(XorChecksum(nullptr, 0), 0u);
  EXPECT_EQ(Crc16(nullptr, 0), 0);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
  EXPECT_EQ(ChecksumText(nullptr, 0), "AAAAAA==");
}

TEST(Checksums, XorOfLittleEndianWords) {
  struct Case {
    std::string bytes;
    uint32_t expected;
  };
  const Case cases[] = {
      {std::string("\x01\x02\x03\x04", 4), 0x04030201},
      {std::string("\x01\x02\x03\x04\x10\x20\x30\x40", 8), 0x44332211},
      {std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8), 0},
      // bytes beyond the last whole word are not covered
      {std::string("\x01\x02\x03\x04\x99\x98\x97", 7), 0x04030201},
      {std::string("\x99\x98\x97", 3), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(XorChecksum(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes.size();
}

TEST(Checksums, TextIsBase64OfLittleEndianCrc) {
  // CRC-32 of "a" is 0xE8B7BE43: bytes 43 BE B7 E8.
  EXPECT_EQ(Crc32("a", 1), 0xE8B7BE43u);
  EXPECT_EQ(ChecksumText("a", 1), "Q7636A==");
}
