// The page cipher: Rijndael-256 keyed by the RIPEMD-256 digest of a key
// string, in the engine's own feedback chaining.
#include "engine/storage/codec/page_cipher.h"

#include <cryptopp/rijndael.h>
#include <cryptopp/ripemd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBlockSize = 16;
using TBlock = CryptoPP::byte[kBlockSize];

void XorInto(CryptoPP::byte* target, const CryptoPP::byte* source, size_t size) {
  for (size_t i = 0; i < size; ++i) target[i] ^= source[i];
}

}  // namespace

std::array<uint8_t, 32> Ripemd256Digest(std::string_view data) {
  std::array<uint8_t, 32> digest{};
  static_assert(CryptoPP::RIPEMD256::DIGESTSIZE == digest.size());
  CryptoPP::RIPEMD256().CalculateDigest(digest.data(), reinterpret_cast<const CryptoPP::byte*>(data.data()),
                                        data.size());
  return digest;
}

// The key schedules and the initial vector, derived once per cipher object:
// pages are enciphered by the thousand with one key.
struct TRijndaelCipher::TImpl {
  CryptoPP::Rijndael::Encryption FEncryption;
  CryptoPP::Rijndael::Decryption FDecryption;
  TBlock FInitialVector{};

  // The final partial block of r bytes is P xor E(F), in both directions.
  void XorFinalBlock(CryptoPP::byte* data, size_t size, const TBlock feedback) const {
    TBlock pad;
    FEncryption.ProcessBlock(feedback, pad);
    XorInto(data, pad, size);
  }
};

TRijndaelCipher::TRijndaelCipher(std::string_view keyString) : FImpl(std::make_unique<TImpl>()) {
  std::array<uint8_t, 32> key = Ripemd256Digest(keyString);
  FImpl->FEncryption.SetKey(key.data(), key.size());
  FImpl->FDecryption.SetKey(key.data(), key.size());
  const TBlock zero{};
  FImpl->FEncryption.ProcessBlock(zero, FImpl->FInitialVector);
}

TRijndaelCipher::~TRijndaelCipher() = default;

void TRijndaelCipher::Encrypt(void* data, size_t size) const {
  auto* bytes = static_cast<CryptoPP::byte*>(data);
  TBlock feedback;
  std::memcpy(feedback, FImpl->FInitialVector, kBlockSize);
  for (; size >= kBlockSize; bytes += kBlockSize, size -= kBlockSize) {
    // C = E(P xor F); F = C xor F
    FImpl->FEncryption.AdvancedProcessBlocks(bytes, feedback, bytes, kBlockSize,
                                             CryptoPP::BlockTransformation::BT_XorInput);
    XorInto(feedback, bytes, kBlockSize);
  }
  if (size > 0) FImpl->XorFinalBlock(bytes, size, feedback);
}

void TRijndaelCipher::EncryptEach(uint8_t* const* buffers, size_t count, size_t size) const {
  constexpr size_t kLanes = 8;
  const size_t full = size - size % kBlockSize;
  for (size_t first = 0; first < count; first += kLanes) {
    const size_t lanes = std::min(kLanes, count - first);
    uint8_t* const* lane = buffers + first;
    CryptoPP::byte feedback[kLanes * kBlockSize], blocks[kLanes * kBlockSize];
    for (size_t k = 0; k < lanes; ++k) std::memcpy(feedback + k * kBlockSize, FImpl->FInitialVector, kBlockSize);
    for (size_t at = 0; at < full; at += kBlockSize) {
      // C = E(P xor F); F = C xor F, for one block of every lane at once.
      for (size_t k = 0; k < lanes; ++k) std::memcpy(blocks + k * kBlockSize, lane[k] + at, kBlockSize);
      FImpl->FEncryption.AdvancedProcessBlocks(
          blocks, feedback, blocks, lanes * kBlockSize,
          CryptoPP::BlockTransformation::BT_XorInput | CryptoPP::BlockTransformation::BT_AllowParallel);
      for (size_t k = 0; k < lanes; ++k) {
        std::memcpy(lane[k] + at, blocks + k * kBlockSize, kBlockSize);
        XorInto(feedback + k * kBlockSize, blocks + k * kBlockSize, kBlockSize);
      }
    }
    if (full < size)
      for (size_t k = 0; k < lanes; ++k) FImpl->XorFinalBlock(lane[k] + full, size - full, feedback + k * kBlockSize);
  }
}

// A plain block needs only the cipher blocks before it: P = D(C) xor F with
// F the initial vector xor every earlier C. So the full blocks are
// deciphered in batches, which the processor runs side by side, and the
// feedback is applied afterwards from a copy of the batch's cipher text.
void TRijndaelCipher::Decrypt(void* data, size_t size) const {
  constexpr size_t kBatch = 64 * kBlockSize;
  auto* bytes = static_cast<CryptoPP::byte*>(data);
  TBlock feedback;
  std::memcpy(feedback, FImpl->FInitialVector, kBlockSize);
  CryptoPP::byte cipherText[kBatch];
  while (size >= kBlockSize) {
    const size_t length = std::min(kBatch, size - size % kBlockSize);
    std::memcpy(cipherText, bytes, length);
    FImpl->FDecryption.AdvancedProcessBlocks(cipherText, nullptr, bytes, length,
                                             CryptoPP::BlockTransformation::BT_AllowParallel);
    for (size_t at = 0; at < length; at += kBlockSize) {
      XorInto(bytes + at, feedback, kBlockSize);
      XorInto(feedback, cipherText + at, kBlockSize);
    }
    bytes += length;
    size -= length;
  }
  if (size > 0) FImpl->XorFinalBlock(bytes, size, feedback);
}
