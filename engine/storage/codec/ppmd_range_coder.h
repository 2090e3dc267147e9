// The range coder under the PPMd model: Subbotin's carry-less coder with
// 32-bit low and range, renormalising a byte at a time whenever the top byte
// of the interval is settled or the range falls below 2^15. The encoder ends
// with the four bytes of low; the decoder reads the same bytes in step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TPpmdRangeEncoder {
public:
  // Appends the coded bytes to out.
  explicit TPpmdRangeEncoder(std::string& out) : FOut(out) {}

  // Codes the interval [start, start + size) out of total.
  void Encode(uint32_t start, uint32_t size, uint32_t total);
  // The same with total = 2^shift.
  void EncodeShift(uint32_t start, uint32_t size, unsigned shift);
  // Writes the final bytes; the encoder is done afterwards.
  void Flush();

private:
  void Normalize();

  std::string& FOut;
  uint32_t FLow = 0;
  uint32_t FRange = 0xFFFFFFFF;
};

class TPpmdRangeDecoder {
public:
  explicit TPpmdRangeDecoder(std::string_view in);

  // The count that selects the next interval out of total. A count of total
  // or more can only come from damaged input.
  uint32_t GetThreshold(uint32_t total);
  uint32_t GetShiftThreshold(unsigned shift);
  // Removes the interval chosen after GetThreshold or GetShiftThreshold.
  void Decode(uint32_t start, uint32_t size);

  // True when the decoder needed bytes beyond the end of its input (they
  // read as zero): the input was truncated or damaged.
  bool Overrun() const { return FPos > FIn.size(); }

private:
  uint8_t NextByte();
  void Normalize();

  std::string_view FIn;
  size_t FPos = 0;
  uint32_t FLow = 0;
  uint32_t FRange = 0xFFFFFFFF;
  uint32_t FCode = 0;
};
