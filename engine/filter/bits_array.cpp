// TBitsArray: record sets of a filter.
#include "engine/filter/bits_array.h"

#include <algorithm>

// Keeps one byte of 0 or 1 per record, combines whole sets byte by byte and walks the indices that
// hold a wanted value. FindFirst stores that value and resets the position, and FindNext goes on
// from there, so a search begins with FindFirst.
TBitsArray::TBitsArray(int32_t length) : bits(static_cast<size_t>(length), 0) {}

void TBitsArray::SetSize(int32_t length) { bits.resize(static_cast<size_t>(length), 0); }

int32_t TBitsArray::FindFirst(uint8_t value) {
  FBitValue = value;
  FBitNo = -1;
  return FindNext();
}

int32_t TBitsArray::FindNext() {
  const auto from = bits.begin() + (FBitNo + 1);
  const auto found = std::find(from, bits.end(), FBitValue);
  FBitNo = found == bits.end() ? bitCount() : static_cast<int32_t>(found - bits.begin());
  return found == bits.end() ? -1 : FBitNo;
}

void TBitsArray::SetBits(uint8_t value) { std::fill(bits.begin(), bits.end(), value); }

void TBitsArray::NotBits() {
  // Relies on the bytes being 0 or 1.
  for (uint8_t& bit : bits) bit = static_cast<uint8_t>(1 - bit);
}

void TBitsArray::AndBits(const TBitsArray& other) {
  for (size_t i = 0; i < bits.size() && i < other.bits.size(); ++i) bits[i] &= other.bits[i];
}

void TBitsArray::OrBits(const TBitsArray& other) {
  for (size_t i = 0; i < bits.size() && i < other.bits.size(); ++i) bits[i] |= other.bits[i];
}
