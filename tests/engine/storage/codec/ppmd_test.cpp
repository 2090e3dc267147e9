// The PPMd coder of BLOB values: round trips at both levels, the chunk
// layout, damaged and truncated input, the output size on incompressible
// input, and the model on a memory small enough to be exhausted many times.
#include "engine/storage/codec/ppmd_compressor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "engine/storage/codec/checksums.h"
#include "engine/storage/codec/ppmd_model.h"
#include "platform/sys/exception.h"

namespace {

const TCompressionLevel kLevels[] = {clDefault, clMax};

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Customer notes in Portuguese (Windows-1252), varied enough not to be a
// plain repetition: about size bytes.
std::string PortugueseText(size_t size) {
  static const char* const kSentences[] = {
      "O cliente compareceu ao escrit\xF3rio para renegociar o empr\xE9stimo consignado. ",
      "Foi solicitada a c\xF3pia do contracheque e do comprovante de resid\xEAncia. ",
      "A margem consign\xE1vel est\xE1 comprometida com outro banco at\xE9 o pr\xF3ximo m\xEAs. ",
      "Telefonar na ter\xE7" "a-feira pela manh\xE3; a esposa atende quando ele n\xE3o est\xE1. ",
      "Documenta\xE7\xE3o conferida: RG, CPF e certid\xE3o de casamento. ",
      "Aguardando a libera\xE7\xE3o do cr\xE9" "dito pelo \xF3rg\xE3o pagador. ",
      "Pediu informa\xE7\xF5" "es sobre a portabilidade da d\xEDvida e as taxas de juros. ",
      "Endere\xE7o atualizado: Rua S\xE3o Jo\xE3o, n\xFAmero ",
  };
  std::mt19937 random(2024);
  std::string text;
  while (text.size() < size) {
    text += kSentences[random() % std::size(kSentences)];
    if (random() % 4 == 0) text += std::to_string(random() % 2000) + ". ";
  }
  text.resize(size);
  return text;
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
      {"portuguese text", PortugueseText(40000)},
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
  std::string pattern = PortugueseText(250);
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

TEST(PpmdCompressor, StableOutput) {
  // Pins the coded form: stored values must stay readable by later builds.
  const std::string compressed = PpmdCompress("abracadabra abracadabra", clDefault);
  std::string hex;
  for (char c : compressed) {
    static const char kDigits[] = "0123456789abcdef";
    hex += kDigits[static_cast<uint8_t>(c) >> 4];
    hex += kDigits[static_cast<uint8_t>(c) & 0xF];
  }
  EXPECT_EQ(hex, "130000003461000061037c120ce594fdcb3c140c75f000");
}

TEST(PpmdCompressor, CompressesText) {
  for (TCompressionLevel level : kLevels) {
    const std::string text = PortugueseText(100000);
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
  const std::string input = PortugueseText(5000);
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
    const std::string input = PortugueseText(400) + RandomBytes(80, 3);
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
    const std::string input = PortugueseText(400) + RandomBytes(80, 5);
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

// The model on its own with little memory: it runs out and starts afresh
// many times (gluing free blocks on the way) and must stay in step with the
// decoder throughout. Size and checksum of the coded form pin the points at
// which the memory runs out, on which stored values depend.
TEST(PpmdModel, ExhaustedMemoryRoundTrips) {
  struct Case {
    unsigned order;
    size_t codedSize;
    uint32_t codedCrc;
  };
  const Case cases[] = {
      {2, 46780, 0x074c940b},
      {5, 34103, 0x58c41e49},
      {16, 55539, 0x68d7706d},
      {64, 70106, 0x37319985},
  };
  const std::string input = PortugueseText(60000) + RandomBytes(30000, 9) + PortugueseText(30000);
  const uint32_t memory = 1u << 16;
  for (const Case& c : cases) {
    SCOPED_TRACE("order " + std::to_string(c.order));
    std::string coded;
    TPpmdModel encoderModel(c.order, memory);
    TPpmdRangeEncoder encoder(coded);
    for (char byte : input) encoderModel.EncodeSymbol(encoder, static_cast<uint8_t>(byte));
    encoderModel.EncodeSymbol(encoder, TPpmdModel::kEndMarker);
    encoder.Flush();
    EXPECT_EQ(coded.size(), c.codedSize);
    EXPECT_EQ(Crc32(coded.data(), coded.size()), c.codedCrc);

    TPpmdModel decoderModel(c.order, memory);
    TPpmdRangeDecoder decoder(coded);
    std::string decoded;
    int symbol;
    while ((symbol = decoderModel.DecodeSymbol(decoder)) >= 0) decoded.push_back(static_cast<char>(symbol));
    EXPECT_EQ(symbol, TPpmdModel::kEndMarker);
    EXPECT_FALSE(decoder.Overrun());
    EXPECT_TRUE(decoded == input);
  }
}
