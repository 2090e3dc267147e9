// Checksums of stored bytes: XOR of words and CRC-16 for pages, CRC-32 and its
// Base64 text for records and BLOB values.
#include "engine/storage/checksums.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <zlib.h>

#include <array>

namespace {

// Lookup table of the reflected CRC-16 polynomial 0xA001, one entry per byte.
constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    uint16_t crc = static_cast<uint16_t>(byte);
    // Each step tests the lowest bit before shifting it out: byte 1 becomes 0 xor 0xA001 at the
    // first step, and seven more steps make table[1] 0xC0C1.
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    table[byte] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

}  // namespace

uint32_t XorChecksum(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint32_t checksum = 0;
  // Only whole words count: with size 10 the words at 0 and 4 are taken and bytes 8 and 9 are not;
  // a size below 4 gives 0. Building each word from bytes keeps the result the same on any byte
  // order and alignment.
  for (size_t i = 0; i + 4 <= size; i += 4)
    checksum ^= uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 | uint32_t{bytes[i + 2]} << 16 |
                uint32_t{bytes[i + 3]} << 24;
  return checksum;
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
  // Low byte first whatever the processor's byte order, so the stored text is portable.
  const CryptoPP::byte bytes[4] = {static_cast<CryptoPP::byte>(crc), static_cast<CryptoPP::byte>(crc >> 8),
                                   static_cast<CryptoPP::byte>(crc >> 16), static_cast<CryptoPP::byte>(crc >> 24)};
  std::string text;
  // The argument true pumps all input and the message end through within the constructor, so text
  // is complete before the return. The source owns the encoder and the encoder its sink, which
  // frees both.
  CryptoPP::StringSource(bytes, sizeof bytes, true,
                         new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), /*insertLineBreaks=*/false));
  return text;
}
