// The page cipher: key derivation, the feedback chaining with its final
// partial block, and round trips.
#include "engine/storage/codec/page_cipher.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

std::string Hex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0xF];
  }
  return text;
}

// 0, 1, 2, ... as many bytes as asked for.
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

}  // namespace

TEST(PageCipher, KeyDigest) {
  std::array<uint8_t, 32> digest = Ripemd256Digest("abc");
  EXPECT_EQ(Hex(digest.data(), digest.size()), "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65");
}

TEST(PageCipher, KnownCipherText) {
  // Two full blocks and a final partial block of 8 bytes.
  TRijndaelCipher cipher("secret");
  std::vector<uint8_t> data = Counting(40);
  cipher.Encrypt(data.data(), data.size());
  EXPECT_EQ(Hex(data.data(), data.size()),
            "cff57f8cfae63035dc6d13f34162e0ee6c413764baa84aef4100862c2783f0c96154538135c17cb3");
  cipher.Decrypt(data.data(), data.size());
  EXPECT_EQ(data, Counting(40));
}

TEST(PageCipher, RoundTrips) {
  TRijndaelCipher cipher("secret");
  for (size_t size : {0, 1, 15, 16, 17, 4064}) {
    std::vector<uint8_t> data = Counting(size);
    cipher.Encrypt(data.data(), data.size());
    if (size > 0) {
      EXPECT_NE(data, Counting(size)) << size;
    }
    cipher.Decrypt(data.data(), data.size());
    EXPECT_EQ(data, Counting(size)) << size;
  }
}

TEST(PageCipher, EveryCallStartsFromTheInitialVector) {
  // A buffer enciphers the same however often the object was used before,
  // and a prefix enciphers as the start of a longer buffer.
  TRijndaelCipher cipher("secret");
  std::vector<uint8_t> first = Counting(40), second = Counting(40), prefix = Counting(32);
  cipher.Encrypt(first.data(), first.size());
  cipher.Encrypt(second.data(), second.size());
  cipher.Encrypt(prefix.data(), prefix.size());
  EXPECT_EQ(first, second);
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), first.begin()));
}

TEST(PageCipher, KeyStringBytesAllCount) {
  // The page key is 32 bytes and a trailing zero: a zero byte in the key
  // string must not end it, and a wrong key must not decipher.
  const std::string withZero("secret\0", 7);
  TRijndaelCipher plain("secret"), zeroTerminated(withZero), other("Secret");
  std::vector<uint8_t> a = Counting(17), b = Counting(17), c = Counting(17);
  plain.Encrypt(a.data(), a.size());
  zeroTerminated.Encrypt(b.data(), b.size());
  EXPECT_NE(a, b);
  other.Decrypt(a.data(), a.size());
  EXPECT_NE(a, c);
}

// Enciphering buffers side by side gives each the cipher text it gets alone,
// for batches shorter and longer than the lanes and with a partial block.
TEST(PageCipher, EncryptEachMatchesEncrypt) {
  TRijndaelCipher cipher("secret");
  for (size_t size : {0, 5, 16, 40, 4064}) {
    for (size_t count : {1, 3, 8, 9, 17}) {
      std::vector<std::vector<uint8_t>> buffers, expected;
      std::vector<uint8_t*> pointers;
      for (size_t i = 0; i < count; ++i) {
        buffers.push_back(Counting(size));
        for (uint8_t& byte : buffers.back()) byte = static_cast<uint8_t>(byte + i * 7);
        expected.push_back(buffers.back());
        cipher.Encrypt(expected.back().data(), size);
      }
      for (auto& buffer : buffers) pointers.push_back(buffer.data());
      cipher.EncryptEach(pointers.data(), count, size);
      EXPECT_EQ(buffers, expected) << size << " bytes, " << count << " buffers";
    }
  }
}
