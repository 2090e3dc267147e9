// A flush's writes and their journal image.
#include "engine/storage/record/write_batch.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/storage/codec/checksums.h"
#include "engine/storage/files/abstract_file.h"
#include "platform/sys/exception.h"

namespace {

// A step: file (1 byte), kind (1 byte: 0 write, 1 size), position (8), byte
// count (8), the bytes. The seal: step count (8), CRC-32 (4).
constexpr size_t kStepHeaderSize = 18;
// A batch with no steps encodes to just these 12 bytes, so this is also the shortest image Decode
// accepts.
constexpr size_t kSealSize = 12;

// Appends the value's bytes as they lie in memory, so the image has the machine's byte order and
// Get must read it with the same types and offsets.
void Put(std::vector<uint8_t>& out, const void* value, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(value);
  out.insert(out.end(), bytes, bytes + size);
}

// Copies instead of casting the pointer: steps vary in length, so a field can start at any
// address, aligned or not.
template <typename T>
T Get(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

TFileWriteBatch::TFileWriteBatch(std::vector<TAbstractFile*> files) : FFiles(std::move(files)) {}

// Finds a file by its address. The number is one byte in the image, so a list must hold no more
// than 256 files; null entries keep their place and match nothing.
uint8_t TFileWriteBatch::FileNo(const TAbstractFile& file) const {
  const auto it = std::find(FFiles.begin(), FFiles.end(), &file);
  if (it == FFiles.end()) throw std::logic_error("TFileWriteBatch - a file outside the batch");
  return static_cast<uint8_t>(it - FFiles.begin());
}

// Copies the data, so the caller may reuse its buffer before Apply. The count must not be
// negative.
void TFileWriteBatch::Write(TAbstractFile& file, int64_t position, const void* data, int64_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  FSteps.push_back({FileNo(file), false, position, std::vector<uint8_t>(bytes, bytes + count)});
}

void TFileWriteBatch::SetSize(TAbstractFile& file, int64_t size) { FSteps.push_back({FileNo(file), true, size, {}}); }

// Positions and sizes are absolute, so a replay that starts again at the first step after a
// half-done run ends with the same files.
void TFileWriteBatch::Apply() const {
  for (const TStep& step : FSteps) {
    TAbstractFile& file = *FFiles[step.File];
    if (step.Resize) {
      if (file.GetSize() != step.Position) file.SetSize(step.Position);
    } else {
      file.SetPosition(step.Position);
      file.WriteBuffer(step.Bytes.data(), static_cast<int64_t>(step.Bytes.size()));
    }
  }
}

// A single write of 100 bytes gives 18 + 100 + 12 = 130 bytes; a resize has no bytes and takes 18
// before the seal.
std::vector<uint8_t> TFileWriteBatch::Encode() const {
  std::vector<uint8_t> out;
  for (const TStep& step : FSteps) {
    const uint8_t kind = step.Resize ? 1 : 0;
    const auto count = static_cast<int64_t>(step.Bytes.size());
    Put(out, &step.File, 1);
    Put(out, &kind, 1);
    Put(out, &step.Position, 8);
    Put(out, &count, 8);
    Put(out, step.Bytes.data(), step.Bytes.size());
  }
  const auto steps = static_cast<int64_t>(FSteps.size());
  Put(out, &steps, 8);
  // Taken once the step count is in, so the checksum covers the count but not itself, the same
  // range Decode checks.
  const uint32_t crc = Crc32(out.data(), out.size());
  Put(out, &crc, 4);
  return out;
}

bool TFileWriteBatch::Decode(const uint8_t* data, size_t size) {
  // The size test comes first because size - 4 would wrap around on a shorter image.
  if (size < kSealSize || Get<uint32_t>(data + size - 4) != Crc32(data, size - 4)) return false;
  const auto expected = Get<int64_t>(data + size - kSealSize);
  const size_t end = size - kSealSize;
  // Gathered apart from FSteps, so that a refusal further down leaves the batch as it was.
  std::vector<TStep> steps;
  for (size_t at = 0; at < end;) {
    if (end - at < kStepHeaderSize) return false;
    const uint8_t file = data[at];
    const uint8_t kind = data[at + 1];
    const auto position = Get<int64_t>(data + at + 2);
    const auto count = Get<int64_t>(data + at + 10);
    at += kStepHeaderSize;
    // A null entry is a file this table does not have, so a step for it is refused. The sign of
    // count is tested before the cast, and comparing with the bytes left avoids a sum that could
    // overflow.
    if (file >= FFiles.size() || !FFiles[file] || kind > 1 || position < 0 || count < 0 ||
        static_cast<uint64_t>(count) > end - at)
      return false;
    steps.push_back({file, kind == 1, position, std::vector<uint8_t>(data + at, data + at + count)});
    at += static_cast<size_t>(count);
  }
  if (static_cast<int64_t>(steps.size()) != expected) return false;
  FSteps = std::move(steps);
  return true;
}

// A file as it reads after a batch's steps, read from the file underneath
// and its own copy of the steps; it cannot be written.
class TFileWriteBatch::TOverlayFile : public TAbstractFile {
public:
  TOverlayFile(TAbstractFile& base, std::vector<TStep> steps)
      : TAbstractFile(base.FileName(), base.PFSHandle(), true, false, false), FBase(base), FSteps(std::move(steps)) {
    FSize = FBase.GetSize();
    // Follows the steps in order: a file of 100 bytes with 20 written at 90 becomes 110, and a
    // later cut to 60 makes it 60.
    for (const TStep& step : FSteps)
      FSize = step.Resize ? step.Position : std::max(FSize, step.Position + static_cast<int64_t>(step.Bytes.size()));
  }

  void Open(bool) override {}
  void Close() override {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t from = FPosition;
    // Stops at the overlaid size, so a read across the end returns fewer bytes and one past it
    // returns 0.
    const int64_t to = std::min(FSize, from + std::max<int64_t>(count, 0));
    if (to <= from) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // What the file underneath holds, zeros past its end; then each step in
    // turn, a cut clearing what lies beyond it.
    std::fill(out, out + (to - from), 0);
    // This moves the position of the file underneath; the view's own place is kept in FPosition.
    FBase.SetPosition(from);
    const int64_t got = FBase.Read(out, std::max<int64_t>(0, std::min(to, FBase.GetSize()) - from));
    if (got < 0) throw EInOutError("TFileWriteBatch - cannot read \"" + FFileName + "\"");
    for (const TStep& step : FSteps) {
      if (step.Resize) {
        if (step.Position < to) std::fill(out + std::max<int64_t>(0, step.Position - from), out + (to - from), 0);
        continue;
      }
      const int64_t stepEnd = step.Position + static_cast<int64_t>(step.Bytes.size());
      // The part of the step inside the read: for a read of 50 to 80 and a step of 70 to 90, a is
      // 70 and b is 80, so 10 bytes go to out + 20.
      const int64_t a = std::max(from, step.Position), b = std::min(to, stepEnd);
      if (a < b) std::memcpy(out + (a - from), step.Bytes.data() + (a - step.Position), static_cast<size_t>(b - a));
    }
    FPosition = to;
    return to - from;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, int origin) override {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? FPosition : FSize;
    // A target before the start leaves the position unchanged; one past the end is accepted.
    if (base + offset >= 0) FPosition = base + offset;
    return FPosition;
  }
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t) override { throw EInOutError("Cannot set size of file \"" + FFileName + "\""); }

private:
  TAbstractFile& FBase;
  std::vector<TStep> FSteps;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

std::unique_ptr<TAbstractFile> TFileWriteBatch::Overlay(size_t fileNo) const {
  std::vector<TStep> steps;
  for (const TStep& step : FSteps)
    if (step.File == fileNo) steps.push_back(step);
  if (steps.empty() || fileNo >= FFiles.size() || !FFiles[fileNo]) return nullptr;
  return std::make_unique<TOverlayFile>(*FFiles[fileNo], std::move(steps));
}
