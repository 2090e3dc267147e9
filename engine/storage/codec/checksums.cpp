// Checksums of stored bytes: XOR of words and CRC-16 for pages, CRC-32 and its
// Base64 text for records and BLOB values.
#include "engine/storage/codec/checksums.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <zlib.h>

#include <array>
#include <bit>
#include <cstring>

namespace {

// Lookup table of the reflected CRC-16 polynomial 0xA001, one entry per byte.
constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    uint16_t crc = static_cast<uint16_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    table[byte] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

// The unsigned little-endian number stored at bytes, at any alignment.
template <typename T>
T LittleEndianAt(const unsigned char* bytes) {
  T value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, sizeof value);
  } else {
    for (size_t k = 0; k < sizeof value; ++k) value |= static_cast<T>(T{bytes[k]} << 8 * k);
  }
  return value;
}

// Eight bytes at a time: the XOR of little-endian 64-bit words holds the XOR
// of the even words in its low half and of the odd words in its high half.
// Independent lanes let the compiler use vector registers: four lanes fill
// two 16-byte registers, eight lanes two 32-byte ones.
template <size_t Lanes>
[[gnu::always_inline]] inline uint32_t XorOfWords(const unsigned char* bytes, size_t size) {
  uint64_t lanes[Lanes] = {};
  size_t i = 0;
  for (; i + sizeof lanes <= size; i += sizeof lanes)
    for (size_t k = 0; k < Lanes; ++k) lanes[k] ^= LittleEndianAt<uint64_t>(bytes + i + 8 * k);
  uint64_t wide = 0;
  for (uint64_t lane : lanes) wide ^= lane;
  for (; i + 8 <= size; i += 8) wide ^= LittleEndianAt<uint64_t>(bytes + i);
  if (i + 4 <= size) wide ^= LittleEndianAt<uint32_t>(bytes + i);
  return static_cast<uint32_t>(wide ^ wide >> 32);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Page checksums are taken on every page read and written: on processors
// with AVX2 the wider registers nearly halve their cost.
[[gnu::target("avx2")]] uint32_t XorOfWordsAvx2(const unsigned char* bytes, size_t size) {
  return XorOfWords<8>(bytes, size);
}
#endif

}  // namespace

uint32_t XorChecksum(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return XorOfWordsAvx2(bytes, size);
#endif
  return XorOfWords<4>(bytes, size);
}

uint16_t Crc16(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint16_t crc = 0;
  for (size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ kCrc16Table[(crc ^ bytes[i]) & 0xFF];
  return crc;
}

uint32_t Crc32(const void* data, size_t size) {
  return static_cast<uint32_t>(crc32_z(0, static_cast<const Bytef*>(data), size));
}

std::string ChecksumText(const void* data, size_t size) {
  uint32_t crc = Crc32(data, size);
  const CryptoPP::byte bytes[4] = {static_cast<CryptoPP::byte>(crc), static_cast<CryptoPP::byte>(crc >> 8),
                                   static_cast<CryptoPP::byte>(crc >> 16), static_cast<CryptoPP::byte>(crc >> 24)};
  // One encoder per thread, used again for each text: setting one up costs
  // more than the CRC of a whole memo, and every BLOB read checks one.
  thread_local CryptoPP::Base64Encoder encoder(nullptr, /*insertLineBreaks=*/false);
  encoder.Put(bytes, sizeof bytes);
  encoder.MessageEnd();
  std::string text(static_cast<size_t>(encoder.MaxRetrievable()), '\0');
  encoder.Get(reinterpret_cast<CryptoPP::byte*>(text.data()), text.size());
  encoder.GetNextMessage();
  return text;
}
