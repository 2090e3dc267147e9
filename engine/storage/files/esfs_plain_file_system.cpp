// The container store: inner files of the root folder.
#include "engine/storage/files/esfs_plain_file_system.h"

#include "engine/storage/files/esfs_file.h"

// The open inner files go before the container that holds them.
TESFSPlainFileSystem::~TESFSPlainFileSystem() { CloseAllFiles(); }

// An existing newName makes this return false before the container is asked, so a rename never
// replaces another inner file.
bool TESFSPlainFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  return !FContainer->FileExists(newName) && FContainer->RenameFile(oldName, newName);
}

std::unique_ptr<TAbstractFile> TESFSPlainFileSystem::NewFile(const std::string& fileName, bool create, bool readOnly,
                                                             bool exclusive) {
  auto file = std::make_unique<TESFSFile>(fileName, *FContainer, this, readOnly, exclusive);
  // If Open throws, the unique_ptr frees the object here and OpenFile never adds it to the list of
  // open files.
  file->Open(create);
  return file;
}

std::vector<std::string> TESFSPlainFileSystem::FileNames() const {
  std::vector<std::string> names;
  TSearchRec rec;
  // A result of 0 means rec holds an entry; any other value ends the loop, so an empty container
  // gives an empty list.
  for (int32_t result = FContainer->FindFirst("*", faAnyFile, rec); result == 0; result = FContainer->FindNext(rec))
    if (!rec.IsFolder) names.push_back(rec.Name);
  FContainer->FindClose(rec);
  return names;
}
