// TAbstractFile: the one file interface through which the table layer reads
// and writes its files, whatever store holds them (a directory, memory, the
// database container, temporary files).
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/exception.h"

class TAbstractPlainFileSystem;

class TAbstractFile {
public:
  TAbstractFile(std::string fileName, TAbstractPlainFileSystem* pfsHandle, bool readOnly, bool exclusive,
                bool temporary)
      : FFileName(std::move(fileName)),
        FPFSHandle(pfsHandle),
        FReadOnly(readOnly),
        FExclusive(exclusive),
        FTemporary(temporary) {}
  virtual ~TAbstractFile() = default;
  TAbstractFile(const TAbstractFile&) = delete;
  TAbstractFile& operator=(const TAbstractFile&) = delete;

  // Creates the file (create) or opens an existing one; raises "Cannot create
  // file ..." or "Cannot open file ..." on failure. An existing file that
  // cannot be opened for writing is opened read-only and says so.
  virtual void Open(bool create) = 0;
  virtual void Close() = 0;
  // Transfers at the current position; the number of bytes moved.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // origin 0 beginning, 1 current, 2 end; the new position.
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual int64_t GetSize() = 0;
  virtual void SetSize(int64_t size) = 0;
  virtual void FlushBuffers() {}
  // Why the last write moved fewer bytes than it was given: ekDiskFull when
  // the store ran out of space.
  virtual TErrorKind WriteFailureKind() const { return ekOther; }

  int64_t GetPosition() { return Seek(0, 1); }
  void SetPosition(int64_t position) { Seek(position, 0); }
  // As Read and Write, raising on a short transfer.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from the source's current position; count 0 copies the
  // whole source from its beginning.
  void CopyFrom(TAbstractFile& source, int64_t count);

  const std::string& FileName() const { return FFileName; }
  TAbstractPlainFileSystem* PFSHandle() const { return FPFSHandle; }
  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  bool Temporary() const { return FTemporary; }

protected:
  std::string FFileName;
  TAbstractPlainFileSystem* FPFSHandle;
  bool FReadOnly;
  bool FExclusive;
  bool FTemporary;
};
