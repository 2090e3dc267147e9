// The page cipher: Rijndael-256 keyed by the RIPEMD-256 digest of a key
// string, in the engine's own feedback chaining.
#include "engine/storage/page_cipher.h"

#include <cryptopp/rijndael.h>
#include <cryptopp/ripemd.h>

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
    XorInto(bytes, feedback, kBlockSize);
    FImpl->FEncryption.ProcessBlock(bytes);
    XorInto(feedback, bytes, kBlockSize);
  }
  if (size > 0) FImpl->XorFinalBlock(bytes, size, feedback);
}

void TRijndaelCipher::Decrypt(void* data, size_t size) const {
  auto* bytes = static_cast<CryptoPP::byte*>(data);
  TBlock feedback;
  std::memcpy(feedback, FImpl->FInitialVector, kBlockSize);
  for (; size >= kBlockSize; bytes += kBlockSize, size -= kBlockSize) {
    // P = D(C) xor F; F = C xor F
    TBlock cipherText;
    std::memcpy(cipherText, bytes, kBlockSize);
    FImpl->FDecryption.ProcessAndXorBlock(cipherText, feedback, bytes);
    XorInto(feedback, cipherText, kBlockSize);
  }
  if (size > 0) FImpl->XorFinalBlock(bytes, size, feedback);
}
