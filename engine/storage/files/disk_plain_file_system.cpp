// The disk stores: a directory given by the database, or a private folder of
// temporary files.
#include "engine/storage/files/disk_plain_file_system.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/storage/files/disk_file.h"
#include "platform/sys/exception.h"

namespace fs = std::filesystem;

TDiskPlainFileSystem::TDiskPlainFileSystem(const std::string& name, const std::string& directory,
                                           TaaFileStoreMode storeMode)
    : TAbstractPlainFileSystem(name, storeMode), FDirectory(directory) {
  if (!FDirectory.empty() && FDirectory.back() != '/') FDirectory += '/';
}

bool TDiskPlainFileSystem::DeleteFile(const std::string& fileName) {
  return std::remove(PathOf(fileName).c_str()) == 0;
}

bool TDiskPlainFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  if (FileExists(newName)) return false;
  return std::rename(PathOf(oldName).c_str(), PathOf(newName).c_str()) == 0;
}

bool TDiskPlainFileSystem::FileExists(const std::string& fileName) const {
  std::error_code ec;
  return fs::is_regular_file(PathOf(fileName), ec);
}

std::unique_ptr<TAbstractFile> TDiskPlainFileSystem::NewFile(const std::string& fileName, bool create, bool readOnly,
                                                             bool exclusive) {
  auto file = std::make_unique<TDiskFile>(fileName, PathOf(fileName), this, readOnly, exclusive, false);
  file->Open(create);
  return file;
}

std::vector<std::string> TDiskPlainFileSystem::FileNames() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(FDirectory, ec))
    if (entry.is_regular_file(ec)) names.push_back(entry.path().filename().string());
  return names;
}

namespace {

std::string NewTemporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "solvaris-tmp-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw EInOutError("Cannot create a folder for temporary files");
  return pattern;
}

}  // namespace

TTemporaryPlainFileSystem::TTemporaryPlainFileSystem(const std::string& name)
    : TDiskPlainFileSystem(name, NewTemporaryFolder(), fsmTemporary) {}

TTemporaryPlainFileSystem::~TTemporaryPlainFileSystem() {
  std::error_code ec;
  fs::remove_all(FDirectory, ec);
}

std::unique_ptr<TAbstractFile> TTemporaryPlainFileSystem::NewFile(const std::string& fileName, bool create,
                                                                  bool readOnly, bool exclusive) {
  auto file = std::make_unique<TDiskFile>(fileName, PathOf(fileName), this, readOnly, exclusive, true);
  file->Open(create);
  return file;
}
