// Damaged and hostile containers: thousands of small mutations of a real
// container (flipped bytes, overwritten words, truncation), each opened,
// searched, read and written. Every one must end in a clear error or in a
// working container, never in a crash, a hang or a runaway allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/storage/container/single_file_system.h"
#include "platform/sys/exception.h"
#include "tests/support/temp_dir.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Brings the file from its current bytes to the wanted ones by writing only
// what differs: rewriting the whole file every round would make the test
// wait for the disk.
void UpdateFile(const std::string& path, std::string& current, const std::string& wanted) {
  if (current.size() != wanted.size()) {
    std::filesystem::resize_file(path, wanted.size());
    current.resize(wanted.size(), '\0');
  }
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (current[i] == wanted[i]) continue;
    size_t end = i;
    while (end < wanted.size() && current[end] != wanted[end]) ++end;
    file.seekp(static_cast<std::streamoff>(i));
    file.write(wanted.data() + i, static_cast<std::streamsize>(end - i));
    i = end;
  }
  current = wanted;
}

// A small container with folders, several pages per file and, when a
// password is given, encryption.
std::string MakeContainer(const TTempDir& dir, std::string_view password) {
  const std::string name = dir.File("seed.edb");
  TESingleFileSystem fs(name, kOpenCreate, password, {}, {}, false, 544, 2);
  fs.CreateDir("docs");
  for (int i = 0; i < 6; ++i) {
    int32_t h = fs.FileCreate((i % 2 ? "docs\\f" : "f") + std::to_string(i), i == 5 ? "own" : "");
    std::string data(static_cast<size_t>(300 + i * 700), static_cast<char>('a' + i));
    fs.FileWrite(h, data.data(), static_cast<int64_t>(data.size()));
    fs.FileClose(h);
  }
  fs.DeleteFile("f2");
  return ReadFile(name);
}

// Uses the container as the engine would: search, read, write, delete. The
// container is read from disk into memory, so that the thousands of rounds
// do not wait for the disk.
void Exercise(const std::string& name, std::string_view password) {
  TESingleFileSystem fs(name, kOpenReadWrite, password, {}, {}, true);
  for (const char* mask : {"*", "docs\\*"}) {
    TSearchRec rec;
    std::vector<std::string> names;
    for (int32_t r = fs.FindFirst(mask, faAnyFile, rec); r == 0; r = fs.FindNext(rec))
      if (!rec.IsFolder) names.push_back(std::string(mask).substr(0, 5) == "docs\\" ? "docs\\" + rec.Name : rec.Name);
    fs.FindClose(rec);
    for (const std::string& file : names) {
      int32_t h = fs.FileOpen(file, kFileOpenReadWrite);
      if (h < 0) continue;
      char buffer[1024];
      while (fs.FileRead(h, buffer, sizeof buffer) == static_cast<int64_t>(sizeof buffer)) {
      }
      fs.FileWrite(h, "more", 4);
      fs.FileSetSize(h, 100);
      fs.FileClose(h);
    }
    if (!names.empty()) fs.DeleteFile(names[0]);
  }
  int32_t h = fs.FileCreate("new");
  if (h >= 0) fs.FileWrite(h, "fresh data", 10);
}

void PutInt32(std::string& bytes, size_t at, int32_t value) {
  for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A plausible but wrong 32-bit value: small, negative or huge.
int32_t WrongValue(std::mt19937& random) {
  const int32_t values[] = {-1, 0, 1, 2, 7, 1000, 0x7FFFFFFF, static_cast<int32_t>(random())};
  return values[random() % 8];
}

// Recomputes the container header's checksum, so that a changed header
// field reaches the code that trusts it.
void SealHeader(std::string& bytes) {
  constexpr size_t kHeader = 280;
  if (bytes.size() < kHeader + 256) return;
  uint32_t crc = 0;
  for (size_t at = kHeader + 12; at < kHeader + 256; at += 4) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + at, 4);
    crc ^= word;
  }
  std::memcpy(bytes.data() + kHeader + 8, &crc, 4);
}

void Mutate(std::string& bytes, std::mt19937& random) {
  const int changes = 1 + static_cast<int>(random() % 3);
  for (int c = 0; c < changes && !bytes.empty(); ++c) {
    const size_t at = random() % bytes.size();
    switch (random() % 10) {
      case 0:
        bytes.resize(at);
        break;
      case 1:
      case 2:
        PutInt32(bytes, at, WrongValue(random));
        break;
      case 3:
        // A counter or page number of the container header, with a valid
        // header checksum: PageSize .. TOTALPageCount.
        PutInt32(bytes, 280 + 16 + 4 * (random() % 10), WrongValue(random));
        SealHeader(bytes);
        break;
      default:
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
    }
  }
}

TEST(DamagedFileTest, MutatedContainersFailCleanly) {
  for (std::string_view password : {std::string_view{}, std::string_view{"pw"}}) {
    SCOPED_TRACE(password);
    TTempDir dir;
    const std::string pristine = MakeContainer(dir, password);
    const std::string name = dir.File("damaged.edb");
    std::ofstream(name, std::ios::binary) << pristine;
    std::string onDisk = pristine;
    std::mt19937 random(20240611);
    int opened = 0;
    for (int round = 0; round < 1500; ++round) {
      std::string bytes = pristine;
      Mutate(bytes, random);
      UpdateFile(name, onDisk, bytes);
      for (const std::string& part : {name + "1", name + "2"}) std::filesystem::remove(part);
      try {
        Exercise(name, password);
        ++opened;
      } catch (const Exception&) {
        // A clear error is a correct outcome.
      }
    }
    // Most mutations hit page data and leave the container openable.
    EXPECT_GT(opened, 300);
  }
}

}  // namespace
