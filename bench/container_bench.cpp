// container_bench: throughput of an inner file of the database container
// against a plain file on the same disk, in one run. Writes and then reads
// the same bytes in 64 KiB chunks, unencrypted and encrypted, and prints
// MB/s of both and their ratio.
//
//   container_bench [MiB]   (default 256)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/container/single_file_system.h"

namespace {

// Both sides transfer this much per call, so their call counts match.
constexpr int64_t kChunk = 64 * 1024;

struct TThroughput {
  double WriteSeconds = 0;
  double ReadSeconds = 0;
};

// A steady clock keeps changes of the system time out of the result.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The baseline: writes all chunks, rewinds and reads them back through the same descriptor.
// Nothing is synced in between, so the system's page cache can serve the reads.
TThroughput PlainFile(const std::string& path, const std::vector<char>& chunk, int64_t chunks) {
  TThroughput t;
  auto start = std::chrono::steady_clock::now();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  // A short transfer aborts the run, since its time would stand for fewer bytes than Report
  // assumes.
  for (int64_t i = 0; i < chunks; ++i)
    if (::write(fd, chunk.data(), kChunk) != kChunk) std::abort();
  t.WriteSeconds = Seconds(start);
  std::vector<char> buffer(kChunk);
  start = std::chrono::steady_clock::now();
  ::lseek(fd, 0, SEEK_SET);
  for (int64_t i = 0; i < chunks; ++i)
    if (::read(fd, buffer.data(), kChunk) != kChunk) std::abort();
  t.ReadSeconds = Seconds(start);
  ::close(fd);
  std::filesystem::remove(path);
  return t;
}

TThroughput InnerFile(const std::string& path, const std::string& password, const std::vector<char>& chunk,
                      int64_t chunks) {
  TThroughput t;
  TESingleFileSystem fs(path, kOpenCreate, password);
  // The clock starts after the container is opened, so that cost is left out, while creating the
  // inner file counts as opening the plain one does.
  auto start = std::chrono::steady_clock::now();
  int32_t h = fs.FileCreate("bench.dat");
  for (int64_t i = 0; i < chunks; ++i)
    if (fs.FileWrite(h, chunk.data(), kChunk) != kChunk) std::abort();
  t.WriteSeconds = Seconds(start);
  std::vector<char> buffer(kChunk);
  start = std::chrono::steady_clock::now();
  // The writes left the position at the end, so it goes back to the start, within the timed part
  // as in PlainFile.
  fs.FileSeek(h, 0, 0);
  for (int64_t i = 0; i < chunks; ++i)
    if (fs.FileRead(h, buffer.data(), kChunk) != kChunk) std::abort();
  t.ReadSeconds = Seconds(start);
  fs.FileClose(h);
  return t;
}

// A ratio below 1 means the inner file is slower: 268.4 MB in 2 s against 1 s gives 134.2 and
// 268.4 MB/s, ratio 0.50.
void Report(const char* name, const TThroughput& inner, const TThroughput& plain, double mb) {
  const double innerWrite = mb / inner.WriteSeconds, innerRead = mb / inner.ReadSeconds;
  const double plainWrite = mb / plain.WriteSeconds, plainRead = mb / plain.ReadSeconds;
  std::printf("%-12s write %8.1f MB/s (plain %8.1f, ratio %.2f)   read %8.1f MB/s (plain %8.1f, ratio %.2f)\n", name,
              innerWrite, plainWrite, innerWrite / plainWrite, innerRead, plainRead, innerRead / plainRead);
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t mib = argc > 1 ? std::atoll(argv[1]) : 256;
  // The default 256 MiB makes 4096 chunks; a remainder smaller than a chunk cannot arise from
  // whole MiB.
  const int64_t chunks = mib * 1024 * 1024 / kChunk;
  std::string dir = (std::filesystem::temp_directory_path() / "container-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so dir then holds the real folder name.
  if (!mkdtemp(dir.data())) return 1;
  std::vector<char> chunk(kChunk);
  // The bytes run 7, 138, 13 and so on, repeating after 256 because 131 is odd.
  for (int64_t i = 0; i < kChunk; ++i) chunk[static_cast<size_t>(i)] = static_cast<char>(i * 131 + 7);
  const double mb = static_cast<double>(chunks * kChunk) / 1e6;
  std::printf("%lld MiB in %lld-byte chunks\n", static_cast<long long>(mib), static_cast<long long>(kChunk));
  // The plain file is measured anew in each pass, so each ratio uses a baseline taken just before.
  for (const char* password : {"", "bench-password"}) {
    const TThroughput plain = PlainFile(dir + "/plain.bin", chunk, chunks);
    const TThroughput inner = InnerFile(dir + "/bench.edb", password, chunk, chunks);
    std::filesystem::remove(dir + "/bench.edb");
    Report(*password ? "encrypted" : "unencrypted", inner, plain, mb);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
