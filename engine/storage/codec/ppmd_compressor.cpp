// The chunk format of PPMd-compressed BLOB values around the PPMd model.
#include "engine/storage/codec/ppmd_compressor.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "engine/storage/codec/ppmd_model.h"
#include "engine/storage/codec/ppmd_range_coder.h"
#include "platform/sys/exception.h"

namespace {

// Order and MemoryMB go into the chunk's header word, BlockSize counts uncompressed bytes per
// chunk. Changing any of them for a level makes values already stored at that level unreadable,
// BlockSize only those longer than one block.
struct TPpmdParameters {
  unsigned Order;
  unsigned MemoryMB;
  size_t BlockSize;
};

TPpmdParameters ParametersOf(TCompressionLevel level) {
  switch (level) {
    case clDefault:
      return {5, 20, 819200};
    case clMax:
      return {16, 50, 1638400};
    default:
      throw std::invalid_argument("not a PPMd compression level");
  }
}

constexpr uint32_t kVariantG = ('G' - 'A') << 12;

void AppendUint32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// The caller must have checked that four bytes follow pos.
uint32_t ReadUint32(std::string_view in, size_t pos) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(in[pos + i]);
  return value;
}

// The calling thread's model for a level, started afresh. The model is kept
// between calls: allocating its 20 or 50 MB for every small value would cost
// more than coding the value.
TPpmdModel& FreshModel(TCompressionLevel level) {
  // One model per thread serves both levels, so alternating between them allocates anew each time.
  // The reference returned holds until the thread asks for another level.
  thread_local std::unique_ptr<TPpmdModel> model;
  thread_local TCompressionLevel modelLevel = clNone;
  if (model && modelLevel == level) {
    model->Restart();
    return *model;
  }
  const TPpmdParameters parameters = ParametersOf(level);
  // Freeing the old model first avoids holding 20 and 50 MB together; should the allocation throw,
  // the null pointer makes the next call build again.
  model.reset();
  model = std::make_unique<TPpmdModel>(parameters.Order, parameters.MemoryMB);
  modelLevel = level;
  return *model;
}

// Decodes one chunk's PPMd stream of exactly size bytes onto out; false when
// the stream is damaged, ends early or runs on.
bool DecodeBlock(TPpmdModel& model, std::string_view stream, size_t size, std::string& out) {
  TPpmdRangeDecoder decoder(stream);
  for (size_t done = 0;; ++done) {
    const int symbol = model.DecodeSymbol(decoder);
    // The end marker must come right after size symbols; on failure out keeps the bytes decoded so
    // far.
    if (symbol == TPpmdModel::kEndMarker) return done == size && !decoder.Overrun();
    if (symbol == TPpmdModel::kDamaged || done == size || decoder.Overrun()) return false;
    out.push_back(static_cast<char>(symbol));
  }
}

}  // namespace

uint32_t PpmdHeaderWord(TCompressionLevel level) {
  const TPpmdParameters parameters = ParametersOf(level);
  // clDefault gives 19 << 4 | 4 | 0x6000 = 0x6134, clMax 0x631F. Order has four bits here, so 16
  // is its limit.
  return (parameters.MemoryMB - 1) << 4 | (parameters.Order - 1) | kVariantG;
}

size_t PpmdBlockSize(TCompressionLevel level) { return ParametersOf(level).BlockSize; }

std::string PpmdCompress(std::string_view input, TCompressionLevel level) {
  const TPpmdParameters parameters = ParametersOf(level);
  std::string out;
  // Enough for all but incompressible input, for which the string grows.
  out.reserve(input.size() + input.size() / 20 + 50);
  // Every chunk starts from a fresh model, as decoding does; empty input yields no chunk at all.
  for (size_t start = 0; start < input.size(); start += parameters.BlockSize) {
    TPpmdModel& model = FreshModel(level);
    const size_t lengthAt = out.size();
    // Holds the place of the length, known only after the flush. It is found again by index, since
    // out may reallocate as it grows.
    AppendUint32(out, 0);
    AppendUint32(out, PpmdHeaderWord(level));
    TPpmdRangeEncoder encoder(out);
    for (char c : input.substr(start, parameters.BlockSize)) model.EncodeSymbol(encoder, static_cast<uint8_t>(c));
    model.EncodeSymbol(encoder, TPpmdModel::kEndMarker);
    encoder.Flush();
    // The length covers the header word and stream but not itself: a 100-byte stream stores 104.
    const uint32_t length = static_cast<uint32_t>(out.size() - lengthAt - 4);
    for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<char>(length >> (8 * i));
  }
  return out;
}

std::string PpmdDecompress(std::string_view compressed, TCompressionLevel level, size_t trueSize) {
  const TPpmdParameters parameters = ParametersOf(level);
  std::string out;
  // Built when thrown, so k tells how many bytes were decoded by then.
  auto fail = [&]() {
    return Exception("Error in TEasyDataManager.aaReadBLOBValue - aaDecompress decompressing error! mode = " +
                     std::to_string(level) + ", k = " + std::to_string(out.size()) +
                     ", tSize = " + std::to_string(trueSize) + ", hSize = " + std::to_string(compressed.size()));
  };
  size_t pos = 0;
  while (out.size() < trueSize) {
    if (compressed.size() - pos < 8) throw fail();
    const uint32_t length = ReadUint32(compressed, pos);
    pos += 4;
    // A length below 4 would wrap length - 4 below, and one past the end would wrap the remaining
    // size on the next round.
    if (length < 4 || length > compressed.size() - pos) throw fail();
    if (ReadUint32(compressed, pos) != PpmdHeaderWord(level)) throw fail();
    const std::string_view stream = compressed.substr(pos + 4, length - 4);
    pos += length;

    // With trueSize 1000000 at clDefault, the chunks must hold 819200 and 180800 bytes.
    const size_t expected = std::min(parameters.BlockSize, trueSize - out.size());
    out.reserve(out.size() + expected);
    if (!DecodeBlock(FreshModel(level), stream, expected, out)) throw fail();
  }
  // Bytes left over after the last chunk also count as damage, so trueSize 0 accepts only empty
  // input.
  if (pos != compressed.size()) throw fail();
  return out;
}
