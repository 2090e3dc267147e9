// BLOB values compressed with PPMd variant G. The input is cut into blocks
// (819 200 bytes at clDefault, 1 638 400 at clMax), each compressed on its own
// with a fresh model; the result is one chunk per block: a 4-byte
// little-endian length, then that many bytes of PPMd output, which starts
// with the 4-byte PPMd header word ((memory in MB - 1) << 4 | (order - 1) |
// 0x6000). Empty input has no chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/storage/codec/compression_level.h"

// The header word that starts each chunk's PPMd output at a level.
uint32_t PpmdHeaderWord(TCompressionLevel level);

// The input size of one chunk at a level.
size_t PpmdBlockSize(TCompressionLevel level);

// level: clDefault or clMax (std::invalid_argument otherwise).
std::string PpmdCompress(std::string_view input, TCompressionLevel level);

// Restores the trueSize bytes of a value compressed at level. Damaged or
// truncated input raises Exception("Error in TEasyDataManager.aaReadBLOBValue
// - aaDecompress decompressing error! mode = <level>, k = <bytes restored
// before the damage>, tSize = <trueSize>, hSize = <compressed size>").
std::string PpmdDecompress(std::string_view compressed, TCompressionLevel level, size_t trueSize);
