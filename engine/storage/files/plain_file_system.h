// TAbstractPlainFileSystem: a store of files (a directory, memory, the
// database container or temporary files) and the list of its open files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/files/abstract_file.h"
#include "engine/storage/files/file_store_mode.h"

class TAbstractPlainFileSystem {
public:
  TAbstractPlainFileSystem(std::string name, TaaFileStoreMode storeMode)
      : FName(std::move(name)), FStoreMode(storeMode) {}
  virtual ~TAbstractPlainFileSystem();
  TAbstractPlainFileSystem(const TAbstractPlainFileSystem&) = delete;
  TAbstractPlainFileSystem& operator=(const TAbstractPlainFileSystem&) = delete;

  // Opens or creates a file, owned by the store until CloseFile; raises when
  // the file is already open or cannot be opened.
  TAbstractFile* OpenFile(const std::string& fileName, bool create, bool readOnly, bool exclusive);
  void CloseFile(TAbstractFile* file);
  // The open file of that name (case ignored), or null.
  TAbstractFile* GetOpenFile(const std::string& fileName) const;

  virtual bool DeleteFile(const std::string& fileName) = 0;
  virtual bool RenameFile(const std::string& oldName, const std::string& newName) = 0;
  virtual bool FileExists(const std::string& fileName) const = 0;
  // Names without extension of the files with that extension (".dat"), each
  // once.
  std::vector<std::string> GetFilesListByExt(const std::string& ext) const;

  const std::string& Name() const { return FName; }
  TaaFileStoreMode StoreMode() const { return FStoreMode; }
  virtual bool ReadOnly() const { return false; }

protected:
  // A new file object of this store, opened or created.
  virtual std::unique_ptr<TAbstractFile> NewFile(const std::string& fileName, bool create, bool readOnly,
                                                 bool exclusive) = 0;
  virtual std::vector<std::string> FileNames() const = 0;
  virtual const char* ClassName() const = 0;
  // For stores whose files must close before the store's own parts go.
  void CloseAllFiles();

private:
  std::string FName;
  TaaFileStoreMode FStoreMode;
  std::vector<std::unique_ptr<TAbstractFile>> FOpenFiles;
};
