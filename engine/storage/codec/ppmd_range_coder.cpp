// Subbotin's carry-less range coder as the PPMd model uses it.
#include "engine/storage/codec/ppmd_range_coder.h"

namespace {

constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 15;

// Renormalises while the top byte of low is settled or the range is too
// small; a small range is cut down to the next multiple of kBottom so that
// the top byte settles without a carry. Returns after each shifted byte so
// that encoder and decoder can move their own byte.
template <typename TShift>
void NormalizeInterval(uint32_t& low, uint32_t& range, TShift shiftByte) {
  for (;;) {
    if ((low ^ (low + range)) >= kTop) {
      if (range >= kBottom) return;
      range = (0u - low) & (kBottom - 1);
    }
    shiftByte(low >> 24);
    range <<= 8;
    low <<= 8;
  }
}

}  // namespace

void TPpmdRangeEncoder::Encode(uint32_t start, uint32_t size, uint32_t total) {
  FRange /= total;
  FLow += start * FRange;
  FRange *= size;
  Normalize();
}

void TPpmdRangeEncoder::EncodeShift(uint32_t start, uint32_t size, unsigned shift) {
  FRange >>= shift;
  FLow += start * FRange;
  FRange *= size;
  Normalize();
}

void TPpmdRangeEncoder::Flush() {
  for (int i = 0; i < 4; ++i) {
    FOut.push_back(static_cast<char>(FLow >> 24));
    FLow <<= 8;
  }
}

void TPpmdRangeEncoder::Normalize() {
  NormalizeInterval(FLow, FRange, [this](uint32_t byte) { FOut.push_back(static_cast<char>(byte)); });
}

TPpmdRangeDecoder::TPpmdRangeDecoder(std::string_view in) : FIn(in) {
  for (int i = 0; i < 4; ++i) FCode = FCode << 8 | NextByte();
}

uint32_t TPpmdRangeDecoder::GetThreshold(uint32_t total) {
  // A valid stream keeps the range above every total the model uses; a
  // damaged one must not bring a division by zero.
  if (FRange < total) return total;
  FRange /= total;
  return (FCode - FLow) / FRange;
}

uint32_t TPpmdRangeDecoder::GetShiftThreshold(unsigned shift) {
  FRange >>= shift;
  return (FCode - FLow) / FRange;
}

void TPpmdRangeDecoder::Decode(uint32_t start, uint32_t size) {
  FLow += start * FRange;
  FRange *= size;
  Normalize();
}

uint8_t TPpmdRangeDecoder::NextByte() {
  const size_t pos = FPos++;
  return pos < FIn.size() ? static_cast<uint8_t>(FIn[pos]) : 0;
}

void TPpmdRangeDecoder::Normalize() {
  NormalizeInterval(FLow, FRange, [this](uint32_t) { FCode = FCode << 8 | NextByte(); });
}
