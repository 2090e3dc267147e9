// TMemoryPlainFileSystem: files in memory, kept by name while the process runs.
#pragma once

#include <map>

#include "engine/storage/files/memory_file.h"
#include "engine/storage/files/plain_file_system.h"

class TMemoryPlainFileSystem : public TAbstractPlainFileSystem {
public:
  explicit TMemoryPlainFileSystem(const std::string& name) : TAbstractPlainFileSystem(name, fsmInMemory) {}

  bool DeleteFile(const std::string& fileName) override;
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool FileExists(const std::string& fileName) const override;

protected:
  std::unique_ptr<TAbstractFile> NewFile(const std::string& fileName, bool create, bool readOnly,
                                         bool exclusive) override;
  std::vector<std::string> FileNames() const override;
  const char* ClassName() const override { return "TMemoryPlainFileSystem"; }

private:
  // Keyed by the name in lower case; the name as given is kept beside it.
  struct TKeptFile {
    std::string Name;
    std::shared_ptr<TMemoryFileData> Data;
  };
  std::map<std::string, TKeptFile> FFiles;
};
