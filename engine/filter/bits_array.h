// TBitsArray: one byte (0 or 1) per physical record of a table, the record
// set a filter selects; combined byte by byte with AND, OR and NOT, and
// searched for the next record of a value.
#pragma once

#include <cstdint>
#include <vector>

class TBitsArray {
public:
  // length bytes, all 0.
  explicit TBitsArray(int32_t length = 0);

  int32_t bitCount() const { return static_cast<int32_t>(bits.size()); }
  // New bytes are 0.
  void SetSize(int32_t length);

  // The first, then the next index holding value; -1 when there is none.
  int32_t FindFirst(uint8_t value);
  int32_t FindNext();

  void SetBit(int32_t index, uint8_t value) { bits.at(index) = value; }
  uint8_t GetBit(int32_t index) const { return bits.at(index); }
  void SetBits(uint8_t value);
  void NotBits();
  void AndBits(const TBitsArray& other);
  void OrBits(const TBitsArray& other);
  void AndBit(int32_t index, uint8_t value) { bits.at(index) &= value; }
  void OrBit(int32_t index, uint8_t value) { bits.at(index) |= value; }

  std::vector<uint8_t> bits;

private:
  int32_t FBitNo = -1;
  uint8_t FBitValue = 0;
};
