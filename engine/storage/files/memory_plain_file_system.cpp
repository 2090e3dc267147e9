// The memory store: a map from file names to byte vectors.
#include "engine/storage/files/memory_plain_file_system.h"

#include "platform/text/ansi.h"

// Keeps each file's bytes in a map and hands file objects a shared pointer to them. NewFile looks
// up the name, builds the object and, for a new or recreated file, records its vector in the map,
// so a later open finds the same bytes. Lookups use the lower-case name, while listings give the
// name as written. Open files can be neither deleted nor renamed.
bool TMemoryPlainFileSystem::DeleteFile(const std::string& fileName) {
  return GetOpenFile(fileName) == nullptr && FFiles.erase(AnsiLowerCase(fileName)) > 0;
}

bool TMemoryPlainFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  auto it = FFiles.find(AnsiLowerCase(oldName));
  if (it == FFiles.end() || FileExists(newName) || GetOpenFile(oldName)) return false;
  // Copying the shared pointer keeps the bytes alive when the old entry is erased.
  TKeptFile kept{newName, it->second.Data};
  FFiles.erase(it);
  FFiles.emplace(AnsiLowerCase(newName), std::move(kept));
  return true;
}

bool TMemoryPlainFileSystem::FileExists(const std::string& fileName) const {
  return FFiles.count(AnsiLowerCase(fileName)) > 0;
}

std::unique_ptr<TAbstractFile> TMemoryPlainFileSystem::NewFile(const std::string& fileName, bool create, bool,
                                                               bool) {
  auto it = FFiles.find(AnsiLowerCase(fileName));
  auto file = std::make_unique<TMemoryFile>(fileName, it == FFiles.end() ? nullptr : it->second.Data, this);
  if (create || it == FFiles.end()) {
    // Opening an unknown name without create throws here, before the map gains an entry.
    file->Open(create);
    FFiles[AnsiLowerCase(fileName)] = TKeptFile{fileName, file->Data()};
  }
  return file;
}

std::vector<std::string> TMemoryPlainFileSystem::FileNames() const {
  std::vector<std::string> names;
  for (const auto& [key, kept] : FFiles) names.push_back(kept.Name);
  return names;
}
