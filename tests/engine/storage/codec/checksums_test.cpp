// Checksums of stored bytes against their published check values.
#include "engine/storage/codec/checksums.h"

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

// The word-at-a-time XOR against the definition, one word at a time, at
// every start alignment and over lengths that end inside a word, long
// enough for several rounds of the widest (64-byte) vector loop.
TEST(Checksums, XorMatchesWordByWordDefinition) {
  std::string bytes(200, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);
  auto definition = [](const unsigned char* p, size_t size) {
    uint32_t x = 0;
    for (size_t i = 0; i + 4 <= size; i += 4)
      x ^= uint32_t{p[i]} | uint32_t{p[i + 1]} << 8 | uint32_t{p[i + 2]} << 16 | uint32_t{p[i + 3]} << 24;
    return x;
  };
  const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t offset = 0; offset < 8; ++offset)
    for (size_t size = 0; offset + size <= bytes.size(); ++size)
      ASSERT_EQ(XorChecksum(base + offset, size), definition(base + offset, size)) << offset << " " << size;
}

TEST(Checksums, TextIsBase64OfLittleEndianCrc) {
  // CRC-32 of "a" is 0xE8B7BE43: bytes 43 BE B7 E8.
  EXPECT_EQ(Crc32("a", 1), 0xE8B7BE43u);
  EXPECT_EQ(ChecksumText("a", 1), "Q7636A==");
}
