// Checksums of stored bytes: the XOR of 32-bit words and CRC-16/ARC of page
// data, CRC-32 of records and BLOB values, and the checksum text (Base64 of
// the four little-endian CRC-32 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// XOR of the (size div 4) little-endian 32-bit words; trailing bytes ignored.
uint32_t XorChecksum(const void* data, size_t size);

// CRC-16/ARC: reflected polynomial 0xA001, initial value 0, no final XOR.
uint16_t Crc16(const void* data, size_t size);

// The standard CRC-32 (as zlib computes it).
uint32_t Crc32(const void* data, size_t size);

// Base64 of the four little-endian bytes of Crc32(data): 8 characters.
std::string ChecksumText(const void* data, size_t size);
