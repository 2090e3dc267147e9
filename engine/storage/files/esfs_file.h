// TESFSFile: an inner file of the database container.
#pragma once

#include "engine/storage/files/abstract_file.h"

// Presents one inner file of a container as a TAbstractFile by forwarding each call with the
// handle that Open obtained.
class TESingleFileSystem;

class TESFSFile : public TAbstractFile {
public:
  TESFSFile(std::string fileName, TESingleFileSystem& container, TAbstractPlainFileSystem* pfsHandle, bool readOnly,
            bool exclusive);
  ~TESFSFile() override;

  void Open(bool create) override;
  void Close() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  TErrorKind WriteFailureKind() const override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t size) override;
  void FlushBuffers() override;

private:
  // Not owned; it must outlive this object, whose destructor closes the handle through it.
  TESingleFileSystem& FContainer;
  // Negative while the file is closed.
  int32_t FHandle = -1;
};
