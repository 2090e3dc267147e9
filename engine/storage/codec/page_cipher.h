// The cipher of pages, records and BLOB values: Rijndael with a 16-byte block
// and a 256-bit key, the key being the RIPEMD-256 digest of a key string. The
// chaining is the engine's own feedback variant: with F starting at the
// encryption of an all-zero block, a full block P becomes C = E(P xor F) and
// F = C xor F; a final partial block of r bytes is C = first r bytes of
// (P xor E(F)), F = F xor E(F). Every call starts afresh from the initial
// vector, so every buffer is enciphered independently.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// RIPEMD-256 digest of data: the cipher key made from a key string.
std::array<uint8_t, 32> Ripemd256Digest(std::string_view data);

class TRijndaelCipher {
public:
  explicit TRijndaelCipher(std::string_view keyString);
  ~TRijndaelCipher();
  TRijndaelCipher(const TRijndaelCipher&) = delete;
  TRijndaelCipher& operator=(const TRijndaelCipher&) = delete;

  // Enciphers or deciphers size bytes in place.
  void Encrypt(void* data, size_t size) const;
  void Decrypt(void* data, size_t size) const;
  // Enciphers count buffers of size bytes in place, each as Encrypt would.
  // Each buffer's chaining is serial, so the buffers are taken side by side
  // for the processor to overlap their blocks.
  void EncryptEach(uint8_t* const* buffers, size_t count, size_t size) const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
