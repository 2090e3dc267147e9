// TMemoryFile: a file held in memory by a memory store. Its bytes live as long
// as the store keeps them, so closing and opening again finds them.
#pragma once

#include <memory>
#include <vector>

#include "engine/storage/files/abstract_file.h"

using TMemoryFileData = std::vector<uint8_t>;

class TMemoryFile : public TAbstractFile {
public:
  // data: the bytes kept by the store; null for a file never created.
  TMemoryFile(std::string fileName, std::shared_ptr<TMemoryFileData> data, TAbstractPlainFileSystem* pfsHandle);

  // Only creation is possible; an existing file is reached by the store.
  void Open(bool create) override;
  void Close() override {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t GetSize() override { return FData ? static_cast<int64_t>(FData->size()) : 0; }
  void SetSize(int64_t size) override;

  const std::shared_ptr<TMemoryFileData>& Data() const { return FData; }

private:
  std::shared_ptr<TMemoryFileData> FData;
  int64_t FPosition = 0;
};
