// TESFSFile: the file interface over the container's inner-file handles.
#include "engine/storage/files/esfs_file.h"

#include <algorithm>

#include "engine/storage/container/single_file_system.h"
#include "platform/sys/exception.h"

namespace {

// Open mode words of the container for an existing file.
constexpr uint32_t kModeExclusiveRead = 0x10;
constexpr uint32_t kModeExclusiveReadWrite = 0x12;

}  // namespace

TESFSFile::TESFSFile(std::string fileName, TESingleFileSystem& container, TAbstractPlainFileSystem* pfsHandle,
                     bool readOnly, bool exclusive)
    : TAbstractFile(std::move(fileName), pfsHandle, readOnly, exclusive, false), FContainer(container) {}

TESFSFile::~TESFSFile() { Close(); }

// Close leaves FHandle at -1, which then tells whether an attempt to open has succeeded.
void TESFSFile::Open(bool create) {
  Close();
  if (create) {
    FHandle = FContainer.FileOpen(FFileName, kOpenCreate);
    FReadOnly = false;
    if (FHandle < 0) throw EInOutError("Cannot create file \"" + FFileName + "\"");
    return;
  }
  // Write access is tried only if both this file and the container allow it.
  if (!FReadOnly && !FContainer.ReadOnly())
    FHandle = FContainer.FileOpen(FFileName, FExclusive ? kModeExclusiveReadWrite : kFileOpenReadWrite);
  if (FHandle < 0) {
    FHandle = FContainer.FileOpen(FFileName, FExclusive ? kModeExclusiveRead : kFileOpenRead);
    // The downgrade lasts: opening this object again without create goes straight to reading.
    FReadOnly = true;
  }
  if (FHandle < 0) throw EInOutError("Cannot open file \"" + FFileName + "\"");
}

// May be called repeatedly, so the destructor can follow an explicit Close.
void TESFSFile::Close() {
  if (FHandle < 0) return;
  FContainer.FileClose(FHandle);
  FHandle = -1;
}

int64_t TESFSFile::Read(void* buffer, int64_t count) {
  // Negative error results become 0, so that ReadBuffer sees a short transfer and raises.
  return FHandle < 0 ? 0 : std::max<int64_t>(0, FContainer.FileRead(FHandle, buffer, count));
}

int64_t TESFSFile::Write(const void* buffer, int64_t count) {
  return FHandle < 0 || FReadOnly ? 0 : std::max<int64_t>(0, FContainer.FileWrite(FHandle, buffer, count));
}

TErrorKind TESFSFile::WriteFailureKind() const {
  return FContainer.LastError() == kErrDiskFull ? ekDiskFull : ekOther;
}

int64_t TESFSFile::Seek(int64_t offset, int origin) {
  const int64_t position = FContainer.FileSeek(FHandle, origin, offset);
  // A failed seek reports the position where the file now stands, not an error code.
  return position >= 0 ? position : FContainer.FileSeek(FHandle, 1, 0);
}

int64_t TESFSFile::GetSize() {
  if (FHandle < 0) return 0;
  // The size is found by seeking to the end, so the position is saved first and restored
  // afterwards for the next transfer.
  const int64_t position = FContainer.FileSeek(FHandle, 1, 0);
  const int64_t size = FContainer.FileSeek(FHandle, 2, 0);
  FContainer.FileSeek(FHandle, 0, position);
  return std::max<int64_t>(0, size);
}

void TESFSFile::SetSize(int64_t size) {
  const int64_t position = FContainer.FileSeek(FHandle, 1, 0);
  if (FHandle < 0 || FReadOnly || FContainer.FileSetSize(FHandle, size) < 0)
    throw EInOutError("Cannot set size of file \"" + FFileName + "\"", WriteFailureKind());
  // Puts the position back but not beyond the new end: from 500, a cut to 200 leaves it at 200.
  FContainer.FileSeek(FHandle, 0, std::min(position, size));
}

void TESFSFile::FlushBuffers() {
  if (FHandle >= 0 && !FReadOnly) FContainer.FlushFileBuffers(FHandle);
}
