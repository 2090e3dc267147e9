// TDiskFile: a file of the operating system, in the directory of a disk or
// temporary store.
#pragma once

#include <memory>

#include "engine/storage/files/abstract_file.h"
#include "platform/sys/environment.h"

class TDiskFile : public TAbstractFile {
public:
  // path: the full path of the file in env; fileName: its name in the store.
  TDiskFile(TEnvironment& env, std::string fileName, std::string path, TAbstractPlainFileSystem* pfsHandle, bool readOnly,
            bool exclusive, bool temporary);
  ~TDiskFile() override;

  void Open(bool create) override;
  void Close() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t size) override;
  TErrorKind WriteFailureKind() const override { return FWriteFailureKind; }

private:
  TEnvironment& FEnv;
  std::string FPath;
  std::unique_ptr<TEnvFile> FFile;
  int64_t FPosition = 0;
  TErrorKind FWriteFailureKind = ekOther;
};
