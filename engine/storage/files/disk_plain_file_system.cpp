// The disk stores: a directory given by the database, or a private folder of
// temporary files.
#include "engine/storage/files/disk_plain_file_system.h"

#include "engine/storage/files/disk_file.h"

// Maps file names of a store to paths in one directory and passes the operations on to the
// environment. NewFile creates a TDiskFile and opens it at once, so a failed open raises and the
// object is freed. The temporary store differs in owning its folder and in marking its files as
// temporary.
TDiskPlainFileSystem::TDiskPlainFileSystem(const std::string& name, const std::string& directory,
                                           TaaFileStoreMode storeMode, TEnvironment& env)
    : TAbstractPlainFileSystem(name, storeMode), FEnv(env), FDirectory(directory) {
  // PathOf simply joins the two strings, so the separator must be there. An empty directory stays
  // empty, as a lone "/" would point to the root.
  if (!FDirectory.empty() && FDirectory.back() != '/') FDirectory += '/';
}

bool TDiskPlainFileSystem::DeleteFile(const std::string& fileName) {
  return FEnv.RemoveFile(PathOf(fileName));
}

bool TDiskPlainFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  // An existing target is refused, not replaced, even when both names are the same.
  if (FileExists(newName)) return false;
  return FEnv.RenameFile(PathOf(oldName), PathOf(newName));
}

bool TDiskPlainFileSystem::FileExists(const std::string& fileName) const { return FEnv.FileExists(PathOf(fileName)); }

std::unique_ptr<TAbstractFile> TDiskPlainFileSystem::NewFile(const std::string& fileName, bool create, bool readOnly,
                                                             bool exclusive) {
  auto file = std::make_unique<TDiskFile>(FEnv, fileName, PathOf(fileName), this, readOnly, exclusive, false);
  file->Open(create);
  return file;
}

std::vector<std::string> TDiskPlainFileSystem::FileNames() const { return FEnv.FileNames(FDirectory); }

TTemporaryPlainFileSystem::TTemporaryPlainFileSystem(const std::string& name, TEnvironment& env)
    : TDiskPlainFileSystem(name, env.NewTemporaryFolder(), fsmTemporary, env) {}

TTemporaryPlainFileSystem::~TTemporaryPlainFileSystem() {
  // Its files vanish as they close; the folder goes with what is left.
  CloseAllFiles();
  // Must follow the closing of the files, since each removes itself by its path in this folder.
  FEnv.RemoveFolder(FDirectory);
}

std::unique_ptr<TAbstractFile> TTemporaryPlainFileSystem::NewFile(const std::string& fileName, bool create,
                                                                  bool readOnly, bool exclusive) {
  // The final true makes TDiskFile::Close remove the file.
  auto file = std::make_unique<TDiskFile>(FEnv, fileName, PathOf(fileName), this, readOnly, exclusive, true);
  file->Open(create);
  return file;
}
