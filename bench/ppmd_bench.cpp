// ppmd_bench: compression ratio and speed of the PPMd coder of BLOB values
// at the default and the maximum level. For each file given it prints the
// compressed size, the ratio and the MB/s of compressing and decompressing
// (the best of a few runs), and checks that the value reads back.
//
//   ppmd_bench FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/storage/codec/ppmd_compressor.h"

namespace {

constexpr int kRuns = 3;

template <class F>
double BestSeconds(F&& fn) {
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ppmd_bench FILE...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    const std::string input{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.good() && !file.eof()) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    for (TCompressionLevel level : {clDefault, clMax}) {
      std::string compressed;
      const double packSeconds = BestSeconds([&] { compressed = PpmdCompress(input, level); });
      std::string restored;
      const double unpackSeconds =
          BestSeconds([&] { restored = PpmdDecompress(compressed, level, input.size()); });
      const double mb = input.size() / 1e6;
      std::printf("%s level %d: %zu -> %zu bytes (%.3f bits/byte), compress %.2f MB/s, decompress %.2f MB/s%s\n",
                  argv[i], static_cast<int>(level), input.size(), compressed.size(),
                  input.empty() ? 0.0 : 8.0 * compressed.size() / input.size(), mb / packSeconds,
                  mb / unpackSeconds, restored == input ? "" : "  READ BACK DIFFERS");
      if (restored != input) return 1;
    }
  }
  return 0;
}
