// The PPMd coder of BLOB values: the streams of the original variant G coder
// byte for byte, round trips at both levels, the chunk layout, damaged and
// truncated input, the output size on incompressible input, and the model
// on a memory small enough to be exhausted.
#include "engine/storage/codec/ppmd_compressor.h"

#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "engine/storage/codec/ppmd_model.h"
#include "platform/sys/exception.h"

namespace {

const TCompressionLevel kLevels[] = {clDefault, clMax};

// The inputs of the reference outputs below, made as their generator makes
// them: Marsaglia's xorshift32.
class TXorShift32 {
public:
  explicit TXorShift32(uint32_t seed) : FX(seed) {}

  uint32_t Next() {
    FX ^= FX << 13;
    FX ^= FX >> 17;
    FX ^= FX << 5;
    return FX;
  }

private:
  uint32_t FX;
};

std::string RandomBytes(size_t size, uint32_t seed) {
  TXorShift32 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random.Next());
  return bytes;
}

// Fills the fields of a sentence part from the sentence's random values r:
// {n}, {c}, {d}, {m} and {y}, two digits at least when written {x:02d}.
std::string FillFields(std::string_view part, const uint32_t (&r)[8]) {
  std::string out;
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '{') {
      out += part[i];
      continue;
    }
    const size_t end = part.find('}', i);
    const std::string_view field = part.substr(i + 1, end - i - 1);
    const uint32_t value = field[0] == 'n'   ? r[4] % 100000
                           : field[0] == 'c' ? r[5] % 100
                           : field[0] == 'd' ? 1 + r[6] % 28
                           : field[0] == 'm' ? 1 + r[7] % 12
                                             : r[4] % 30;
    const std::string digits = std::to_string(value);
    if (field.size() > 1 && digits.size() < 2) out += '0';
    out += digits;
    i = end;
  }
  return out;
}

// Customer notes in Portuguese (Windows-1252): size bytes.
std::string PortugueseText(size_t size, uint32_t seed) {
  static const char* const kSubjects[] = {
      "O cliente",    "A cliente",   "O senhor Jo\xE3o", "A senhora Concei\xE7\xE3o", "O s\xF3" "cio-gerente",
      "A atendente", "O fiador",    "A herdeira"};
  static const char* const kVerbs[] = {"compareceu ao escrit\xF3rio",
                                       "telefonou pela manh\xE3",
                                       "enviou a documenta\xE7\xE3o",
                                       "pediu a renegocia\xE7\xE3o do empr\xE9stimo",
                                       "solicitou a segunda via do boleto",
                                       "reclamou da cobran\xE7" "a em duplicidade",
                                       "informou a mudan\xE7" "a de endere\xE7o",
                                       "n\xE3o atendeu \xE0s liga\xE7\xF5" "es"};
  static const char* const kObjects[] = {"referente ao contrato n\xBA {n}",
                                         "com vencimento em {d:02d}/{m:02d}/20{y:02d}",
                                         "no valor de R$ {n},{c:02d}",
                                         "na ag\xEAncia de S\xE3o Paulo",
                                         "junto ao \xF3rg\xE3o pagador",
                                         "conforme o combinado na \xFAltima visita",
                                         "ap\xF3s an\xE1lise do cr\xE9" "dito",
                                         "e aguarda a libera\xE7\xE3o da margem consign\xE1vel"};
  static const char* const kTails[] = {".",
                                       "; retornar na ter\xE7" "a-feira.",
                                       " \x97 prioridade m\xE9" "dia.",
                                       ". Observa\xE7\xE3o: c\xF4njuge ciente.",
                                       "! Urgente.",
                                       ". Endere\xE7o: Rua S\xE3o Jo\xE3o, {n}, apto {c}.",
                                       "."};
  TXorShift32 random(seed);
  std::string text;
  while (text.size() < size) {
    uint32_t r[8];
    for (uint32_t& value : r) value = random.Next();
    text += std::string(kSubjects[r[0] % 8]) + " " + kVerbs[r[1] % 8] + " " + FillFields(kObjects[r[2] % 8], r) +
            FillFields(kTails[r[3] % 7], r);
    text += r[6] % 5 == 0 ? "\r\n" : " ";
  }
  text.resize(size);
  return text;
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    hex += kDigits[static_cast<uint8_t>(c) >> 4];
    hex += kDigits[static_cast<uint8_t>(c) & 0xF];
  }
  return hex;
}

std::string Sha256Hex(std::string_view bytes) {
  std::string digest(CryptoPP::SHA256::DIGESTSIZE, '\0');
  CryptoPP::SHA256().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                                     reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
  return Hex(digest);
}

// The model on its own: the raw stream, without the chunk around it, and how
// often the model ran out of memory on the way.
struct TRawStream {
  std::string Bytes;
  unsigned Restarts = 0;
};

TRawStream EncodeRaw(std::string_view input, unsigned order, unsigned memoryMB) {
  TRawStream stream;
  TPpmdModel model(order, memoryMB);
  TPpmdRangeEncoder encoder(stream.Bytes);
  for (char byte : input) model.EncodeSymbol(encoder, static_cast<uint8_t>(byte));
  model.EncodeSymbol(encoder, TPpmdModel::kEndMarker);
  encoder.Flush();
  stream.Restarts = model.MemoryRestarts();
  return stream;
}

// The bytes back from a raw stream, and the restarts; fails the test when the
// stream does not end where its end marker is.
TRawStream DecodeRaw(std::string_view coded, unsigned order, unsigned memoryMB) {
  TRawStream decoded;
  TPpmdModel model(order, memoryMB);
  TPpmdRangeDecoder decoder(coded);
  int symbol;
  while ((symbol = model.DecodeSymbol(decoder)) >= 0) decoded.Bytes.push_back(static_cast<char>(symbol));
  EXPECT_EQ(symbol, TPpmdModel::kEndMarker);
  EXPECT_FALSE(decoder.Overrun());
  decoded.Restarts = model.MemoryRestarts();
  return decoded;
}

uint32_t ReadUint32(const std::string& bytes, size_t pos) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[pos + i]);
  return value;
}

std::string DecompressError(TCompressionLevel level, size_t done, size_t trueSize, size_t compressedSize) {
  return "Error in TEasyDataManager.aaReadBLOBValue - aaDecompress decompressing error! mode = " +
         std::to_string(level) + ", k = " + std::to_string(done) + ", tSize = " + std::to_string(trueSize) +
         ", hSize = " + std::to_string(compressedSize);
}

// True when decompressing fails with the system's message for this value.
bool FailsAsDamaged(const std::string& compressed, TCompressionLevel level, size_t trueSize) {
  const std::string prefix = "Error in TEasyDataManager.aaReadBLOBValue - aaDecompress decompressing error! mode = " +
                             std::to_string(level) + ", k = ";
  const std::string suffix = ", tSize = " + std::to_string(trueSize) + ", hSize = " + std::to_string(compressed.size());
  try {
    PpmdDecompress(compressed, level, trueSize);
  } catch (const Exception& e) {
    const std::string& message = e.Message();
    return message.starts_with(prefix) && message.ends_with(suffix);
  }
  return false;
}

}  // namespace

// The outputs of the original coder for inputs made by the generator above:
// the length of each stream and its SHA-256. Each is a single chunk.
TEST(PpmdCompressor, WritesWhatTheOriginalCoderWrites) {
  struct Case {
    const char* name;
    std::string input;
    TCompressionLevel level;
    size_t streamSize;
    const char* streamSha256;
  };
  const std::string one = "A";
  const std::string pt2k = PortugueseText(2048, 2024);
  const std::string pt726k = PortugueseText(726 * 1024, 7260);
  const std::string rand100k = RandomBytes(100 * 1024, 12345);
  const Case cases[] = {
      {"one", one, clDefault, 6, "f8a73ccb7ab46633dec71109ea24550f8d32ceefb8972090088796565090efbc"},
      {"one", one, clMax, 6, "f8a73ccb7ab46633dec71109ea24550f8d32ceefb8972090088796565090efbc"},
      {"pt2k", pt2k, clDefault, 543, "095c23a27e775b7a9743f4821a6a49ffb652f12193ab798ea60108aa217f3a4e"},
      {"pt2k", pt2k, clMax, 530, "67381aafafa7b013234f99b3f9614363465db2519e3853618c36efe2f6276316"},
      {"pt726k", pt726k, clDefault, 33678, "2bedb2fff2b9b7827b4cdafa3c61b91eba561f38137e089b90b3b157c4f3cd8b"},
      {"pt726k", pt726k, clMax, 28354, "7769d65aedc1a0f28166c51645a7d967e786fcab49fc3a201881db6934461fdc"},
      {"rand100k", rand100k, clDefault, 105183, "9e358df9fa97fbdc29c8168ca3abec789afa778ba7bad93d9d9da24949580288"},
      {"rand100k", rand100k, clMax, 105183, "9e358df9fa97fbdc29c8168ca3abec789afa778ba7bad93d9d9da24949580288"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(c.level));
    const std::string compressed = PpmdCompress(c.input, c.level);
    ASSERT_EQ(compressed.size(), 8 + c.streamSize);
    EXPECT_EQ(ReadUint32(compressed, 0), 4 + c.streamSize);
    EXPECT_EQ(ReadUint32(compressed, 4), PpmdHeaderWord(c.level));
    EXPECT_EQ(Sha256Hex(std::string_view(compressed).substr(8)), c.streamSha256);
    EXPECT_TRUE(PpmdDecompress(compressed, c.level, c.input.size()) == c.input);
  }
}

// Whole streams of the original coder as its description gives them: the
// end marker alone, a single symbol, symbols all new to the model, and a
// text long enough for every kind of context.
TEST(PpmdModel, DocumentedStreams) {
  struct Case {
    std::string input;
    unsigned order;
    unsigned memoryMB;
    const char* stream;
  };
  const Case cases[] = {
      {"", 5, 20, "ff86078d00"},
      {"", 16, 50, "ff86078d00"},
      {"A", 5, 20, "a52f16360000"},
      {"O fiador", 5, 20, "ab6d031aab955481c540268000"},
      // the first 256 bytes of the 2 KB text of the test above, traced call by call
      {PortugueseText(256, 2024), 5, 20,
       "ab6d031aab95548180cf06cb9b12f4460c2a2ba10f5c093d39f4a8fb15b9f192ed81ac9e960ec69f8317"
       "fc99cefe2726ce0a1a739eed0cfdccad451ab8b909e1a5846e5bd08ee2be7c71420bf1f8ac15fef7ea94"
       "47aea438b68c8d8be1e7b892d34273d0230193029d93a8a970a8d80c99f10439ee7f22ccb79da029349c"
       "99aa62c431e3a12eefbe16684a8b80129d4f8aae207a6cca782244c0a6e899ef2b4561b93dac81ece600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.input.size()) + " bytes at order " + std::to_string(c.order));
    const TRawStream coded = EncodeRaw(c.input, c.order, c.memoryMB);
    EXPECT_EQ(Hex(coded.Bytes), c.stream);
    EXPECT_EQ(DecodeRaw(coded.Bytes, c.order, c.memoryMB).Bytes, c.input);
  }
}

TEST(PpmdCompressor, RoundTrips) {
  struct Case {
    const char* name;
    std::string input;
  };
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  const Case cases[] = {
      {"empty", ""},
      {"one byte", "A"},
      {"zero byte", std::string(1, '\0')},
      {"tiny", "Jo\xE3o"},
      {"every byte value", allBytes + allBytes},
      {"one value repeated", std::string(100000, 'x')},
      {"short pattern repeated", [] {
         std::string s;
         for (int i = 0; i < 20000; ++i) s += "abc\x01\xFF";
         return s;
       }()},
      {"random", RandomBytes(30000, 1)},
      {"portuguese text", PortugueseText(40000, 1)},
  };
  for (TCompressionLevel level : kLevels) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
      const std::string compressed = PpmdCompress(c.input, level);
      EXPECT_EQ(PpmdDecompress(compressed, level, c.input.size()), c.input);
    }
  }
}

TEST(PpmdCompressor, EmptyInputHasNoChunks) {
  for (TCompressionLevel level : kLevels) {
    EXPECT_EQ(PpmdCompress("", level), "");
    EXPECT_EQ(PpmdDecompress("", level, 0), "");
  }
}

TEST(PpmdCompressor, HeaderWords) {
  // (memory in MB - 1) << 4 | (order - 1) | 0x6000: 20 MB and order 5, 50 MB and order 16
  EXPECT_EQ(PpmdHeaderWord(clDefault), 0x6134u);
  EXPECT_EQ(PpmdHeaderWord(clMax), 0x631Fu);
  EXPECT_EQ(PpmdBlockSize(clDefault), 819200u);
  EXPECT_EQ(PpmdBlockSize(clMax), 1638400u);
}

TEST(PpmdCompressor, OneChunkPerBlock) {
  // A pattern whose period does not divide the block size, so that every
  // block starts at another place of it.
  std::string pattern = PortugueseText(250, 2);
  pattern += '\xFF';
  for (TCompressionLevel level : kLevels) {
    const size_t blockSize = PpmdBlockSize(level);
    for (size_t size : {size_t{1}, blockSize, blockSize + 1}) {
      SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(size) + " bytes");
      std::string input;
      while (input.size() < size) input += pattern;
      input.resize(size);
      const std::string compressed = PpmdCompress(input, level);

      size_t pos = 0, chunks = 0;
      while (pos < compressed.size()) {
        ASSERT_LE(pos + 8, compressed.size());
        const uint32_t length = ReadUint32(compressed, pos);
        EXPECT_EQ(ReadUint32(compressed, pos + 4), PpmdHeaderWord(level));
        pos += 4 + length;
        ++chunks;
      }
      EXPECT_EQ(pos, compressed.size());
      EXPECT_EQ(chunks, (size + blockSize - 1) / blockSize);
      EXPECT_EQ(PpmdDecompress(compressed, level, size), input);
    }
  }
}

TEST(PpmdCompressor, CompressesText) {
  for (TCompressionLevel level : kLevels) {
    const std::string text = PortugueseText(100000, 3);
    EXPECT_LT(PpmdCompress(text, level).size(), text.size() / 4) << level;
  }
}

// The original sized its output buffer at input + input / 20 + 50 bytes;
// incompressible input must stay within it.
TEST(PpmdCompressor, RandomInputFitsTheOutputBuffer) {
  uint32_t seed = 1;
  for (TCompressionLevel level : kLevels) {
    // the margin is smallest between 1 and 2 KB
    for (size_t size = 1; size < 3000; size += 23) {
      const std::string input = RandomBytes(size, seed++);
      EXPECT_LE(PpmdCompress(input, level).size(), size + size / 20 + 50) << size << " bytes at level " << level;
    }
    const std::string large = RandomBytes(60000, seed++);
    EXPECT_LE(PpmdCompress(large, level).size(), 60000u + 60000 / 20 + 50) << level;
  }
}

TEST(PpmdCompressor, WrongSizesAndLevelsFail) {
  const std::string input = PortugueseText(5000, 4);
  const std::string compressed = PpmdCompress(input, clDefault);
  struct Case {
    const char* name;
    std::string data;
    TCompressionLevel level;
    size_t trueSize;
  };
  const Case cases[] = {
      {"value shorter than stored", compressed, clDefault, 4999},
      {"value longer than stored", compressed, clDefault, 5001},
      {"size far beyond the data", compressed, clDefault, size_t{1} << 40},
      {"other level", compressed, clMax, 5000},
      {"trailing bytes", compressed + "x", clDefault, 5000},
      {"two values run together", compressed + compressed, clDefault, 5000},
      {"nothing stored for a value", "", clDefault, 10},
      {"length beyond the data", std::string("\xFF\xFF\xFF\x7F\x34\x61\0\0", 8), clDefault, 10},
      {"length shorter than the header word", std::string("\x02\0\0\0\x34\x61", 6), clDefault, 10},
  };
  for (const Case& c : cases) EXPECT_TRUE(FailsAsDamaged(c.data, c.level, c.trueSize)) << c.name;
}

TEST(PpmdCompressor, DamageMessage) {
  try {
    PpmdDecompress("abc", clMax, 10);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), DecompressError(clMax, 0, 10, 3));
  }
}

TEST(PpmdCompressor, TruncatedInputFails) {
  for (TCompressionLevel level : kLevels) {
    const std::string input = PortugueseText(400, 5) + RandomBytes(80, 3);
    const std::string compressed = PpmdCompress(input, level);
    for (size_t length = 0; length < compressed.size(); ++length) {
      std::string truncated = compressed.substr(0, length);
      EXPECT_TRUE(FailsAsDamaged(truncated, level, input.size())) << length << " bytes kept";
      // The same with the chunk length cut to match: the coded stream ends early.
      if (length < 8) continue;
      for (int i = 0; i < 4; ++i) truncated[i] = static_cast<char>((length - 4) >> (8 * i));
      EXPECT_TRUE(FailsAsDamaged(truncated, level, input.size())) << length << " bytes kept, length adjusted";
    }
  }
}

// A changed byte either fails with the message or yields a value of the
// right size (whose checksum then tells it apart); it never crashes, hangs
// or yields a value of another size.
TEST(PpmdCompressor, ChangedBytesNeverCrash) {
  std::mt19937 random(77);
  for (TCompressionLevel level : kLevels) {
    const std::string input = PortugueseText(400, 6) + RandomBytes(80, 5);
    const std::string compressed = PpmdCompress(input, level);
    size_t failures = 0, cases = 0;
    for (size_t pos = 0; pos < compressed.size(); ++pos) {
      std::string damaged = compressed;
      damaged[pos] = static_cast<char>(damaged[pos] ^ (1 + random() % 255));
      ++cases;
      try {
        EXPECT_EQ(PpmdDecompress(damaged, level, input.size()).size(), input.size());
      } catch (const Exception&) {
        EXPECT_TRUE(FailsAsDamaged(damaged, level, input.size()));
        ++failures;
      }
    }
    // Damage to the length or the header word is always found.
    for (size_t pos = 0; pos < 8; ++pos) {
      std::string damaged = compressed;
      damaged[pos] = static_cast<char>(damaged[pos] ^ 0x40);
      EXPECT_TRUE(FailsAsDamaged(damaged, level, input.size())) << "byte " << pos;
    }
    EXPECT_GT(failures, cases / 2);
  }
}


// The model with 1 MB runs out of memory and starts afresh, encoder and
// decoder at the same symbol. On random bytes the state arrays run out first
// (the original coder restarts 2 or 3 times at orders 2 to 8); on text at
// order 16 the contexts run out as well. Size and checksum of the coded form
// pin the points at which the memory runs out, on which the stream depends.
TEST(PpmdModel, ExhaustedMemoryRestartsInStep) {
  struct Case {
    const char* name;
    std::string input;
    unsigned order;
    unsigned restarts;
    size_t codedSize;
    const char* codedSha256;
  };
  const std::string random = RandomBytes(100 * 1024, 12345);
  const Case cases[] = {
      {"random", random, 2, 2, 104390, "185bb39fbb54e00ed668591f22a9c5b0700babec71c660f82f20c7908a400a57"},
      {"random", random, 5, 3, 104452, "54baa600df3fbb5b1f954861dca3c5d9ed156041dc173603020502f77290e5e5"},
      // runs out when the placeholder for the next symbol is to be made
      {"text", PortugueseText(200000, 7260), 16, 1, 9412, "1859a55e3f8db7a9bab664429da3e08213bdcc9d363538c28368ca5931b3bc78"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at order " + std::to_string(c.order));
    const TRawStream coded = EncodeRaw(c.input, c.order, 1);
    EXPECT_EQ(coded.Restarts, c.restarts);
    EXPECT_EQ(coded.Bytes.size(), c.codedSize);
    EXPECT_EQ(Sha256Hex(coded.Bytes), c.codedSha256);
    const TRawStream decoded = DecodeRaw(coded.Bytes, c.order, 1);
    EXPECT_EQ(decoded.Restarts, c.restarts);
    EXPECT_TRUE(decoded.Bytes == c.input);
  }
}
