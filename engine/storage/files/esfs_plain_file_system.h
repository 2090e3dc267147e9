// TESFSPlainFileSystem: the inner files in the root folder of one database
// file's container, which this store owns.
#pragma once

#include "engine/storage/files/plain_file_system.h"
#include "engine/storage/container/single_file_system.h"

// Offers the inner files of one container through the common store interface, passing deletes,
// renames and existence tests straight to it. OpenFile in the base class calls NewFile, whose file
// objects work on the container by reference. They must therefore be closed while FContainer still
// exists, which the destructor sees to before the members are destroyed. The reference from
// Container() is good only as long as this store lives.
class TESFSPlainFileSystem : public TAbstractPlainFileSystem {
public:
  TESFSPlainFileSystem(const std::string& databaseFileName, std::unique_ptr<TESingleFileSystem> container)
      : TAbstractPlainFileSystem(databaseFileName, fsmESFS), FContainer(std::move(container)) {}
  ~TESFSPlainFileSystem() override;

  bool DeleteFile(const std::string& fileName) override { return FContainer->DeleteFile(fileName); }
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool FileExists(const std::string& fileName) const override { return FContainer->FileExists(fileName); }
  bool ReadOnly() const override { return FContainer->ReadOnly(); }
  TESingleFileSystem& Container() { return *FContainer; }

protected:
  std::unique_ptr<TAbstractFile> NewFile(const std::string& fileName, bool create, bool readOnly,
                                         bool exclusive) override;
  std::vector<std::string> FileNames() const override;
  const char* ClassName() const override { return "TESFSPlainFileSystem"; }

private:
  std::unique_ptr<TESingleFileSystem> FContainer;
};
