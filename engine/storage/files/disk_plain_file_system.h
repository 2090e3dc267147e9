// TDiskPlainFileSystem: files in a directory of the disk; and
// TTemporaryPlainFileSystem: disk files in a private temporary folder,
// deleted when closed. Both reach their files through an environment.
#pragma once

#include "engine/storage/files/plain_file_system.h"
#include "platform/sys/environment.h"

class TDiskPlainFileSystem : public TAbstractPlainFileSystem {
public:
  explicit TDiskPlainFileSystem(const std::string& directory, TEnvironment& env = SystemEnvironment())
      : TDiskPlainFileSystem(directory, directory, fsmDisk, env) {}

  bool DeleteFile(const std::string& fileName) override;
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool FileExists(const std::string& fileName) const override;

protected:
  TDiskPlainFileSystem(const std::string& name, const std::string& directory, TaaFileStoreMode storeMode,
                       TEnvironment& env);
  std::unique_ptr<TAbstractFile> NewFile(const std::string& fileName, bool create, bool readOnly,
                                         bool exclusive) override;
  std::vector<std::string> FileNames() const override;
  const char* ClassName() const override { return "TDiskPlainFileSystem"; }

  std::string PathOf(const std::string& fileName) const { return FDirectory + fileName; }

  TEnvironment& FEnv;
  std::string FDirectory;  // with a trailing separator
};

class TTemporaryPlainFileSystem : public TDiskPlainFileSystem {
public:
  // name: the database the temporary tables belong to.
  explicit TTemporaryPlainFileSystem(const std::string& name, TEnvironment& env = SystemEnvironment());
  ~TTemporaryPlainFileSystem() override;

protected:
  std::unique_ptr<TAbstractFile> NewFile(const std::string& fileName, bool create, bool readOnly,
                                         bool exclusive) override;
  const char* ClassName() const override { return "TTemporaryPlainFileSystem"; }
};
