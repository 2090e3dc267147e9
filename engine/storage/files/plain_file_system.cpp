// The shared parts of every store: the open-file list and listing by
// extension.
#include "engine/storage/files/plain_file_system.h"

#include <algorithm>

#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

// Owns the open file objects of a store and leaves to the derived class how files are made, named
// and listed. OpenFile refuses a name already open, asks NewFile for the object and keeps it in
// FOpenFiles; CloseFile closes and frees it. Files still open here are destroyed after the derived
// class's members, so a store whose files depend on those members must call CloseAllFiles in its
// own destructor.
TAbstractPlainFileSystem::~TAbstractPlainFileSystem() = default;

TAbstractFile* TAbstractPlainFileSystem::OpenFile(const std::string& fileName, bool create, bool readOnly,
                                                  bool exclusive) {
  if (GetOpenFile(fileName))
    throw Exception(std::string(ClassName()) + ".OpenFile - File \"" + fileName + "\" is already open.");
  // When NewFile throws, the list is unchanged and the name can be tried again.
  FOpenFiles.push_back(NewFile(fileName, create, readOnly, exclusive));
  return FOpenFiles.back().get();
}

// The pointer is only compared, so null or a file of another store is ignored. After a close the
// caller's pointer is dead.
void TAbstractPlainFileSystem::CloseFile(TAbstractFile* file) {
  auto it = std::find_if(FOpenFiles.begin(), FOpenFiles.end(), [file](const auto& f) { return f.get() == file; });
  if (it == FOpenFiles.end()) return;
  (*it)->Close();
  FOpenFiles.erase(it);
}

void TAbstractPlainFileSystem::CloseAllFiles() {
  while (!FOpenFiles.empty()) CloseFile(FOpenFiles.back().get());
}

TAbstractFile* TAbstractPlainFileSystem::GetOpenFile(const std::string& fileName) const {
  for (const auto& file : FOpenFiles)
    if (AnsiSameText(file->FileName(), fileName)) return file.get();
  return nullptr;
}

std::vector<std::string> TAbstractPlainFileSystem::GetFilesListByExt(const std::string& ext) const {
  std::vector<std::string> result;
  for (const std::string& name : FileNames()) {
    // With ".dat", "Orders.dat" gives "Orders", while a file named just ".dat" is skipped.
    if (name.size() <= ext.size() || !AnsiSameText(name.substr(name.size() - ext.size()), ext)) continue;
    const std::string base = name.substr(0, name.size() - ext.size());
    // Names differing only in case count as one, and the first spelling found is kept.
    if (std::none_of(result.begin(), result.end(), [&](const std::string& r) { return AnsiSameText(r, base); }))
      result.push_back(base);
  }
  return result;
}
