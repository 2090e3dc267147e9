// TESFSHugeFile: the container's physical file. One logical byte stream is
// spread over a chain of part files (or memory blocks), each opened by a
// 280-byte part header; part 0 may sit behind an executable stub.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/container/part_stream.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TESFSHugeFile {
 public:
  static constexpr int64_t kPartHeaderSize = 280;
  static constexpr int64_t kMinPartSize = 380;
  static constexpr int64_t kNeverSplit = 9223372036854775806;
  static constexpr int64_t kCopyChunk = 524288;

  // partSize -1: the default for the volume that holds fileName. The parts
  // are files of env.
  TESFSHugeFile(std::string fileName, int64_t partSize, bool inMemory, bool exclusive, bool readOnly,
                TEnvironment& env = SystemEnvironment());
  ~TESFSHugeFile();
  TESFSHugeFile(const TESFSHugeFile&) = delete;
  TESFSHugeFile& operator=(const TESFSHugeFile&) = delete;

  // Creates the file (deleting any existing parts), or opens the part chain.
  // False when the chain is missing, damaged or broken, or when the file to
  // be replaced is open for writing elsewhere. An existing disk file
  // opened for writing comes up read-only when it is marked read-only, when
  // its attributes cannot be rewritten, or when another open holds its write
  // lock: there is one writer at a time.
  bool Open(bool create);
  void Close();
  bool IsFileOpen() const { return FIsFileOpen; }

  int64_t Read(void* buffer, int64_t count);
  int64_t Write(const void* buffer, int64_t count);
  // The same, filling or emptying the buffers of the list in order.
  int64_t Read(const TBufferList& buffers);
  int64_t Write(const TBufferList& buffers);
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  int64_t Seek(int64_t offset, TSeekOrigin origin);
  int64_t GetSize() const { return FSize; }
  void SetSize(int64_t size);
  int64_t GetPosition() const { return FPosition; }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  void FlushBuffers();
  // A stamp, unique in the process, renewed by every write and size change:
  // a copy of file content taken under one stamp is current while it stays.
  uint64_t ChangeStamp() const { return FChangeStamp; }

  // Moves every part between disk and memory, keeping the content and the
  // position. Raises when going to disk over a file another process writes.
  void SetInMemory(bool inMemory);
  // Writes one part header and the whole logical stream: always a single
  // part without stub. stubSize is the stub that will precede the copy; in
  // a file, the copy is written after it.
  void SaveToStream(std::ostream& stream, int64_t stubSize = 0);
  void SaveToFile(TEnvFile& file, int64_t stubSize = 0);
  void LoadFromStream(std::istream& stream);
  // Copies count bytes from the source's position to this file's position
  // (count 0: the whole source, from its beginning), in 512 KiB chunks; both
  // positions move past the copied bytes. The number of bytes copied.
  int64_t CopyFrom(TESFSHugeFile& source, int64_t count);
  // Copies the logical stream into a new container file of this part size,
  // without stub, replacing what was there. False when it cannot be
  // created; a copy that fails half-way is deleted and the failure raised.
  bool CopyFile(const std::string& fileName);
  // Renames every part: part 0 to newName, part k to newName followed by k,
  // rewriting the chain; the file stays open. False, with nothing renamed,
  // when the file is read-only, a new name is taken or the system refuses.
  bool RenameFile(const std::string& newName);
  // Closes the file and deletes every part. False when read-only.
  bool DeleteFile();

  const std::string& FileName() const { return FFileName; }
  bool IsReadOnly() const { return FReadOnly; }
  int64_t PartSize() const { return FPartSize; }
  int64_t StubSize() const { return FStubSize; }
  std::vector<std::string> PartFileNames() const;

  // The part size for a file on the volume of fileName.
  int64_t DefaultPartSize(const std::string& fileName) const;
  // Why the last write or resize fell short.
  TErrorKind LastErrorKind() const { return FLastErrorKind; }

 private:
  int64_t PartDataSize() const { return FPartSize - kPartHeaderSize; }
  // Moves count bytes between the buffers and the parts from the position
  // on, part by part; the bytes moved (fewer when a part falls short).
  int64_t Transfer(const TBufferList& buffers, int64_t count, bool writing);
  bool OpenChain();
  bool LocateStub(const TPartStream& part);
  bool OpenFirstPartForWriting();
  void WritePartHeader(size_t index, const std::string& nextName);
  void AppendPart();
  void DeleteLastPartFile();
  std::unique_ptr<TPartStream> OpenPart(const std::string& fileName, bool create);
  bool DeleteExistingParts();
  bool IsHeldByAnotherWriter(const std::string& fileName) const;
  // The copy of SaveToStream, handed to write in pieces; write says whether
  // it took them.
  void SaveThrough(const std::function<bool(const char*, int64_t)>& write, int64_t stubSize);

  TEnvironment& FEnv;
  std::string FFileName;
  int64_t FPartSize;
  int64_t FStubSize = 0;
  bool FInMemory;
  bool FExclusive;
  bool FReadOnly;
  bool FIsFileOpen = false;
  int64_t FSize = 0;
  int64_t FPosition = 0;
  uint64_t FChangeStamp;
  uint64_t FSyncedStamp;  // the change stamp at the last sync
  TErrorKind FLastErrorKind = ekOther;
  std::vector<std::unique_ptr<TPartStream>> FParts;
};
