// TDiskFile over a file of the environment. Exclusive files hold a whole-file
// lock, the stand-in for opening without sharing; temporary files vanish when
// closed. Nothing is buffered here: every write goes to the system at once,
// so it survives the end of the process (syncing to the medium is left to
// the system, which keeps a flush after every post cheap).
#include "engine/storage/files/disk_file.h"

#include "platform/sys/exception.h"

TDiskFile::TDiskFile(TEnvironment& env, std::string fileName, std::string path, TAbstractPlainFileSystem* pfsHandle,
                     bool readOnly, bool exclusive, bool temporary)
    : TAbstractFile(std::move(fileName), pfsHandle, readOnly, exclusive, temporary), FEnv(env), FPath(std::move(path)) {}

TDiskFile::~TDiskFile() { Close(); }

void TDiskFile::Open(bool create) {
  Close();
  if (create) {
    FFile = FEnv.OpenFile(FPath, TOpenMode::omCreate);
    FReadOnly = false;
  } else {
    if (!FReadOnly) FFile = FEnv.OpenFile(FPath, TOpenMode::omReadWrite);
    if (!FFile) {
      FFile = FEnv.OpenFile(FPath, TOpenMode::omRead);
      if (FFile) FReadOnly = true;
    }
  }
  if (FFile && FExclusive && !FReadOnly && !FFile->TryLock(true)) FFile.reset();
  if (!FFile) throw EInOutError((create ? "Cannot create file \"" : "Cannot open file \"") + FPath + "\"");
  FPosition = 0;
}

void TDiskFile::Close() {
  if (!FFile) return;
  FFile.reset();
  if (FTemporary) FEnv.RemoveFile(FPath);
}

int64_t TDiskFile::Read(void* buffer, int64_t count) {
  const int64_t done = FFile ? FFile->ReadAt(FPosition, buffer, count) : 0;
  FPosition += done;
  return done;
}

int64_t TDiskFile::Write(const void* buffer, int64_t count) {
  if (FReadOnly || !FFile) return 0;
  const int64_t done = FFile->WriteAt(FPosition, buffer, count);
  FWriteFailureKind = done < count ? FFile->LastErrorKind() : ekOther;
  FPosition += done;
  return done;
}

int64_t TDiskFile::Seek(int64_t offset, int origin) {
  const int64_t from = origin == 0 ? 0 : origin == 1 ? FPosition : GetSize();
  if (from + offset >= 0) FPosition = from + offset;
  return FPosition;
}

int64_t TDiskFile::GetSize() { return FFile ? FFile->Size() : 0; }

void TDiskFile::SetSize(int64_t size) {
  if (FReadOnly || !FFile) throw EInOutError("Cannot set size of file \"" + FPath + "\"");
  if (!FFile->SetSize(size)) throw EInOutError("Cannot set size of file \"" + FPath + "\"", FFile->LastErrorKind());
}
