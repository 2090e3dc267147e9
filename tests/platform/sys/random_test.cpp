// Secure random bytes fill whole buffers, large ones included.
#include "platform/sys/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(SecureRandom, FillsWholeBuffers) {
  // Large requests come back from the kernel in pieces; the last bytes must
  // be filled too. 64 zero bytes in a row by chance are out of the question.
  for (size_t size : {size_t{64}, size_t{1} << 20}) {
    std::vector<uint8_t> buffer(size + 1, 0);
    SecureRandomBytes(buffer.data(), size);
    EXPECT_FALSE(std::all_of(buffer.end() - 65, buffer.end() - 1, [](uint8_t b) { return b == 0; })) << size;
    EXPECT_EQ(buffer.back(), 0) << size;  // nothing written beyond the count
  }
  SecureRandomBytes(nullptr, 0);
}

TEST(SecureRandom, DrawsDiffer) {
  std::vector<uint8_t> first(32), second(32);
  SecureRandomBytes(first.data(), first.size());
  SecureRandomBytes(second.data(), second.size());
  EXPECT_NE(first, second);
}
