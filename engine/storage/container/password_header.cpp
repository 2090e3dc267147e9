// Building and unlocking password headers.
#include "engine/storage/container/password_header.h"

#include <array>
#include <cstring>

#include "engine/storage/codec/checksums.h"
#include "engine/storage/codec/page_cipher.h"
#include "platform/sys/exception.h"
#include "platform/sys/random.h"

namespace {

// The fixed key of control questions comes from the build settings, as hex
// digits.
constexpr std::string_view kQuestionKeyHex = SOLVARIS_QUESTION_KEY_HEX;
constexpr size_t kQuestionKeySize = 17;
// Two hex digits make one key byte, so a build setting of any length but 34 digits stops
// compilation.
static_assert(kQuestionKeyHex.size() == 2 * kQuestionKeySize, "the question key has 17 characters");

// Setting bit 0x20 folds upper case to lower: 'B' becomes 'b', giving 11. Other characters are not
// rejected.
constexpr int HexDigit(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Joins digit pairs, high digit first: "4B" gives 4 * 16 + 11 = 75.
constexpr std::array<char, kQuestionKeySize> DecodeQuestionKey() {
  std::array<char, kQuestionKeySize> key{};
  for (size_t i = 0; i < kQuestionKeySize; ++i)
    key[i] = static_cast<char>(HexDigit(kQuestionKeyHex[2 * i]) * 16 + HexDigit(kQuestionKeyHex[2 * i + 1]));
  return key;
}

// A named constant because kQuestionKey below is only a view and needs these bytes to outlive it.
constexpr std::array<char, kQuestionKeySize> kQuestionKeyBytes = DecodeQuestionKey();
constexpr std::string_view kQuestionKey(kQuestionKeyBytes.data(), kQuestionKeySize);

constexpr size_t kKeySize = 32;

std::string_view AsView(const uint8_t* bytes, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(bytes), size);
}

// Tells an unused header field from a filled one: BuildPasswordHeader leaves Question and Pass
// zeroed when no question is set.
bool AllZero(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (bytes[i]) return false;
  return true;
}

}  // namespace

TPasswordHeader BuildPasswordHeader(std::string_view password, std::string_view question, std::string_view answer) {
  TDataKey dataKey(kKeySize, '\0');
  SecureRandomBytes(dataKey.data(), dataKey.size());
  return BuildPasswordHeader(dataKey, password, question, answer);
}

// Wraps an existing data key under a password, so the password can change while the data key stays
// the same. dataKey must hold at least 32 bytes, as that many are copied.
TPasswordHeader BuildPasswordHeader(const TDataKey& dataKey, std::string_view password, std::string_view question,
                                    std::string_view answer) {
  // A length equal to the maximum is still accepted. Both checks come before the copies into the
  // fixed-size fields.
  if (password.size() > static_cast<size_t>(kMaxPasswordLength))
    throw Exception("Password length should be shorter then " + std::to_string(kMaxPasswordLength));
  if (question.size() > static_cast<size_t>(kMaxQuestionLength))
    throw Exception("Question length should be shorter then " + std::to_string(kMaxQuestionLength));
  TPasswordHeader header{};
  std::memcpy(header.Key, dataKey.data(), kKeySize);
  // Taken over the plain key, before encryption, because UnlockDataKey compares it after
  // decrypting.
  header.KeyCRC = Crc16(header.Key, kKeySize);
  TRijndaelCipher(password).Encrypt(header.Key, kKeySize);
  // Recovery needs both texts; with either one empty, both fields stay zero.
  if (!question.empty() && !answer.empty()) {
    std::memcpy(header.Question, question.data(), question.size());
    TRijndaelCipher(kQuestionKey).Encrypt(header.Question, sizeof header.Question);
    std::memcpy(header.Pass, password.data(), password.size());
    // Covers the whole field with its zero padding, just as RecoverPassword checks it.
    header.PassCRC = Crc16(header.Pass, sizeof header.Pass);
    TRijndaelCipher(answer).Encrypt(header.Pass, sizeof header.Pass);
  }
  return header;
}

// Decrypts a copy, so the header stays usable for another attempt; dataKey is assigned only when
// the checksum matches.
bool UnlockDataKey(const TPasswordHeader& header, std::string_view password, TDataKey& dataKey) {
  uint8_t key[kKeySize];
  std::memcpy(key, header.Key, kKeySize);
  TRijndaelCipher(password).Decrypt(key, kKeySize);
  if (Crc16(key, kKeySize) != header.KeyCRC) return false;
  dataKey.assign(AsView(key, kKeySize));
  return true;
}

// Appends one zero character that counts in the length: a 32-byte data key gives a 33-character
// page key.
std::string PageKeyOf(const TDataKey& dataKey) { return dataKey + '\0'; }

// Returns false both when no recovery data is stored and when the answer does not fit; password is
// then left unchanged.
bool RecoverPassword(const TPasswordHeader& header, std::string_view answer, std::string& password) {
  if (AllZero(header.Pass, sizeof header.Pass)) return false;
  uint8_t pass[sizeof header.Pass];
  std::memcpy(pass, header.Pass, sizeof pass);
  TRijndaelCipher(answer).Decrypt(pass, sizeof pass);
  if (Crc16(pass, sizeof pass) != header.PassCRC) return false;
  // Drops the zero padding; the bound matters when the text fills the field and no zero ends it.
  password.assign(AsView(pass, strnlen(reinterpret_cast<const char*>(pass), sizeof pass)));
  return true;
}

// Needs no password, since the question is enciphered with the fixed key. Empty when none is
// stored.
std::string ControlQuestion(const TPasswordHeader& header) {
  if (AllZero(header.Question, sizeof header.Question)) return std::string();
  uint8_t question[sizeof header.Question];
  std::memcpy(question, header.Question, sizeof question);
  TRijndaelCipher(kQuestionKey).Decrypt(question, sizeof question);
  return std::string(AsView(question, strnlen(reinterpret_cast<const char*>(question), sizeof question)));
}
