// TESFSHugeFile: the logical stream of the container over its part files.
#include "engine/storage/container/huge_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <istream>
#include <ostream>
#include <set>

#include "engine/storage/container/container_format.h"
#include "platform/sys/exception.h"

namespace {

// Without a slash find_last_of gives npos and the path is already a bare name. "/data/a.db" gives
// "a.db", the form in which part headers store the next part.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing slash, so a bare part name can be appended directly: "/data/a.db" gives
// "/data/". A path without a slash gives an empty string, which leaves the later parts relative
// like the first.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The next part's name from a part header: a plain file name, or empty for
// the last part; false when the field is not a usable name.
bool NextPartNameOf(const TESFSPartHeader& header, std::string& name) {
  // The search stops at the end of the field, so a name without a terminating zero is refused
  // instead of being read past the header.
  const char* end = static_cast<const char*>(std::memchr(header.NextPartName, 0, sizeof header.NextPartName));
  if (!end) return false;
  name.assign(header.NextPartName, end);
  return name.find('/') == std::string::npos && name != "." && name != "..";
}

// The first stamp handed out is 1, and the atomic increment keeps stamps distinct when several
// files are used on different threads.
uint64_t NewChangeStamp() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// A short read fails as well, so a file under 280 bytes never passes as a part and the header is
// compared only once it is completely filled.
bool ReadPartHeader(const TPartStream& part, int64_t offset, TESFSPartHeader& header) {
  return part.ReadAt(offset, &header, sizeof header) == static_cast<int64_t>(sizeof header) &&
         std::memcmp(header.Signature, kPartSignature, sizeof kPartSignature) == 0;
}

}  // namespace

// Opens nothing; Open does that. FSyncedStamp starts equal to FChangeStamp, so FlushBuffers has
// nothing to do until something changes. This relies on FChangeStamp being declared first in the
// class.
TESFSHugeFile::TESFSHugeFile(std::string fileName, int64_t partSize, bool inMemory, bool exclusive, bool readOnly,
                             TEnvironment& env)
    : FEnv(env),
      FFileName(std::move(fileName)),
      FPartSize(partSize),
      FInMemory(inMemory),
      FExclusive(exclusive),
      FReadOnly(readOnly),
      FChangeStamp(NewChangeStamp()),
      FSyncedStamp(FChangeStamp) {
  // The default is resolved before the minimum check, so both given and default sizes pass through
  // it. The minimum of 380 leaves 100 data bytes behind each 280-byte part header.
  if (FPartSize == -1) FPartSize = DefaultPartSize(FFileName);
  if (FPartSize < kMinPartSize)
    throw Exception("File part size is too small. Minimal part size is " + std::to_string(kMinPartSize));
}

TESFSHugeFile::~TESFSHugeFile() = default;

// True when another open of the file holds its write lock: a database in
// use is not replaced under its writer's feet.
bool TESFSHugeFile::IsHeldByAnotherWriter(const std::string& fileName) const {
  // A missing file gives no stream and counts as not held. The probe uses a stream of its own,
  // which lives only for this call.
  std::unique_ptr<TPartStream> existing = TPartStream::OpenFile(FEnv, fileName, false, false);
  return existing && !existing->TryLockExclusive();
}

// The limits are the largest file sizes of the volume kinds: 4294967295 is 2^32 - 1 and 2147483647
// is 2^31 - 1. On UDF the free space becomes the part size, unless it is below the smallest part
// allowed.
int64_t TESFSHugeFile::DefaultPartSize(const std::string& fileName) const {
  switch (FEnv.VolumeKind(fileName)) {
    case TVolumeKind::vkLargeFiles:
      return kNeverSplit;
    case TVolumeKind::vkFAT32:
      return 4294967295LL;
    case TVolumeKind::vkUDF: {
      int64_t free = FEnv.FreeDiskSpace(fileName);
      return free >= kMinPartSize ? free : 2147483647LL;
    }
    default:
      return 2147483647LL;
  }
}

bool TESFSHugeFile::Open(bool create) {
  if (FIsFileOpen) throw Exception("TESFSHugeFile.InternalOpen - File is already open.");
  // Close keeps memory parts, so a memory file is reopened from them. Creating over them keeps
  // only part 0, emptied, while disk parts still present here mean that Close was not called.
  if (!FParts.empty()) {
    if (!FInMemory) throw Exception("TESFSHugeFile.InternalOpen - File was not closed.");
    if (create) {
      FParts.resize(1);
      FParts[0]->SetSize(0);
    }
  } else if (create) {
    std::unique_ptr<TPartStream> part;
    if (FInMemory) {
      part = TPartStream::InMemory(FFileName);
    } else {
      // The old chain has to go first: its later parts are known only through the headers, which
      // creating part 0 anew would destroy.
      if (!DeleteExistingParts()) return false;
      part = TPartStream::OpenFile(FEnv, FFileName, true, false);
      if (!part || !part->TryLockExclusive()) return false;
    }
    // A newly created file is writable, whatever the constructor was told; WritePartHeader and
    // SetSize below depend on it.
    FReadOnly = false;
    FParts.push_back(std::move(part));
  } else if (!OpenChain()) {
    FParts.clear();
    return false;
  }
  if (create) {
    FStubSize = 0;
    WritePartHeader(0, "");
    FParts[0]->SetSize(kPartHeaderSize);
  }
  // The logical size is what remains of the parts without headers and stub. One part of 5376 bytes
  // behind a 1000-byte stub gives 5376 - 280 - 1000 = 4096.
  FSize = -FStubSize;
  for (const auto& part : FParts) FSize += part->Size() - kPartHeaderSize;
  FPosition = 0;
  FIsFileOpen = true;
  return true;
}

// A file without write permission bits counts as marked read-only, for
// every user.
bool TESFSHugeFile::OpenFirstPartForWriting() {
  // Both the permission and the lock are needed for writing. If either is lacking, the same file
  // is opened for reading and FReadOnly tells the rest of the class, including the opening of
  // later parts.
  if (FEnv.FileWritable(FFileName)) {
    std::unique_ptr<TPartStream> part = TPartStream::OpenFile(FEnv, FFileName, false, false);
    if (part && part->TryLockExclusive()) {
      FParts.push_back(std::move(part));
      return true;
    }
  }
  FReadOnly = true;
  std::unique_ptr<TPartStream> part = TPartStream::OpenFile(FEnv, FFileName, false, true);
  if (!part) return false;
  FParts.push_back(std::move(part));
  return true;
}

bool TESFSHugeFile::OpenChain() {
  // A file that will live in memory only needs its disk parts read, so they are opened read-only
  // and without the lock.
  bool diskWriter = !FReadOnly && !FInMemory;
  if (diskWriter) {
    if (!OpenFirstPartForWriting()) return false;
  } else {
    std::unique_ptr<TPartStream> part = TPartStream::OpenFile(FEnv, FFileName, false, true);
    if (!part) return false;
    FParts.push_back(std::move(part));
  }
  if (!LocateStub(*FParts[0])) return false;
  // Holds the names met so far. A header that names an earlier part would otherwise send the loop
  // round forever.
  std::set<std::string> names = {BaseName(FFileName)};
  for (;;) {
    const TPartStream& part = *FParts.back();
    int64_t start = FParts.size() == 1 ? FStubSize : 0;
    TESFSPartHeader header;
    if (!ReadPartHeader(part, start, header)) return false;
    if (FParts.size() == 1) {
      // The size stored in part 0 replaces the constructor's, since it decides where each logical
      // byte lies. The stub must leave at least one data byte in part 0.
      FPartSize = header.PartSize;
      if (FPartSize < kMinPartSize || FStubSize >= PartDataSize()) return false;
    }
    if (part.Size() > FPartSize) return false;
    std::string next;
    if (!NextPartNameOf(header, next)) return false;
    if (next.empty()) break;
    // Transfer finds a part by division, so each part that has a successor must be exactly
    // FPartSize long; only the last may be shorter.
    if (part.Size() < FPartSize || !names.insert(next).second) return false;
    std::unique_ptr<TPartStream> nextPart =
        TPartStream::OpenFile(FEnv, DirectoryOf(FFileName) + next, false, FReadOnly || FInMemory);
    if (!nextPart) return false;
    FParts.push_back(std::move(nextPart));
  }
  // The parts are copied to memory once the whole chain has proved valid. The file names are kept,
  // because SetInMemory uses them when it writes the parts back to disk.
  if (FInMemory) {
    for (auto& part : FParts) part = TPartStream::InMemory(part->FileName(), part->ReadAll());
  }
  return true;
}

// The container may follow an executable: its part header is the first
// "AAMVHFSS" that is followed, 280 bytes later, by the container signature.
bool TESFSHugeFile::LocateStub(const TPartStream& part) {
  constexpr int64_t kWindow = 65535;
  constexpr int64_t kProbe = kPartHeaderSize + sizeof kHeaderSignature;
  std::vector<char> window(kWindow);
  // Windows overlap by 3 bytes so that a 4-byte match across a border is found. The first window
  // tests offsets up to 65531 and the second begins at 65532, so no offset is skipped or tested
  // twice.
  for (int64_t base = 0; base + kProbe <= part.Size(); base += kWindow - 3) {
    int64_t got = part.ReadAt(base, window.data(), kWindow);
    for (int64_t i = 0; i + 4 <= got; ++i) {
      if (std::memcmp(&window[i], "AAMV", 4) != 0) continue;
      int64_t hit = base + i;
      // A match too near the end to hold a part header and a container signature ends the search
      // as a failure; it is not treated as a file without stub.
      if (part.Size() - hit < kProbe) return false;
      char probe[kProbe];
      if (part.ReadAt(hit, probe, kProbe) == kProbe && std::memcmp(probe, kPartSignature, 8) == 0 &&
          std::memcmp(probe + kPartHeaderSize, kHeaderSignature, 8) == 0) {
        FStubSize = hit;
        return true;
      }
    }
    if (got < kWindow) break;
  }
  // Finding nothing is not an error here. Offset 0 is assumed, and OpenChain then decides by
  // reading the part header there.
  FStubSize = 0;
  return true;
}

// Memory parts are the only copy of their content, so they outlive Close and a later Open(false)
// finds them again.
void TESFSHugeFile::Close() {
  if (!FInMemory) FParts.clear();
  FIsFileOpen = false;
}

// A negative count is clamped to 0, since converting it to size_t would turn it into a huge
// length.
int64_t TESFSHugeFile::Read(void* buffer, int64_t count) {
  return Read(TBufferList{{buffer, static_cast<size_t>(std::max<int64_t>(count, 0))}});
}

// TBufferList holds only non-const pointers, which is the reason for the cast. With the writing
// flag set, Transfer hands the buffers to WriteAt.
int64_t TESFSHugeFile::Write(const void* buffer, int64_t count) {
  return Write(TBufferList{{const_cast<void*>(buffer), static_cast<size_t>(std::max<int64_t>(count, 0))}});
}

int64_t TESFSHugeFile::Read(const TBufferList& buffers) {
  // At the very end the count shrinks to 0 and the read returns 0; only a position beyond the end
  // raises. With a size of 100, position 100 reads nothing and 101 throws.
  if (FPosition > FSize) throw Exception("TESFSHugeFile.Read - Stream read error.");
  return Transfer(buffers, std::min(TotalSize(buffers), FSize - FPosition), false);
}

int64_t TESFSHugeFile::Write(const TBufferList& buffers) {
  const int64_t count = TotalSize(buffers);
  FLastErrorKind = ekOther;
  if (FReadOnly || FParts.empty() || count <= 0) return 0;
  // Renewed before any byte moves, so a write that fails half-way also invalidates copies taken
  // under the old stamp.
  FChangeStamp = NewChangeStamp();
  if (FPosition + count > FSize) {
    // SetSize leaves the position at the new end, so it is put back to where the data belongs.
    int64_t position = FPosition;
    SetSize(FPosition + count);
    FPosition = position;
  }
  return Transfer(buffers, count, true);
}

int64_t TESFSHugeFile::Transfer(const TBufferList& buffers, int64_t count, bool writing) {
  int64_t done = 0;
  const int64_t d = PartDataSize();
  while (done < count) {
    // The stub counts as data of part 0, which shifts the logical bytes behind it. With a part
    // size of 380 (d = 100), no stub and position 250, a transfer of 100 bytes takes 50 from
    // offset 330 of part 2, then 50 from offset 280 of part 3.
    const int64_t at = FPosition + FStubSize;
    const size_t k = static_cast<size_t>(at / d);
    const int64_t within = at - static_cast<int64_t>(k) * d;
    const int64_t chunk = std::min(count - done, d - within);
    if (k >= FParts.size()) break;
    const TBufferList slice = SliceBuffers(buffers, done, chunk);
    const int64_t n = writing ? FParts[k]->WriteAt(kPartHeaderSize + within, slice)
                              : FParts[k]->ReadAt(kPartHeaderSize + within, slice);
    done += n;
    FPosition += n;
    // A short part ends the transfer, because going on would leave a hole in the middle. The
    // position stands right behind the last byte moved.
    if (n < chunk) {
      if (writing) FLastErrorKind = FParts[k]->LastErrorKind();
      break;
    }
  }
  return done;
}

// All or an exception: a partial read has already filled part of the buffer and moved the position
// when this throws.
void TESFSHugeFile::ReadBuffer(void* buffer, int64_t count) {
  if (Read(buffer, count) != count) throw EInOutError("TESFSHugeFile.ReadBuffer - Stream read error.");
}

void TESFSHugeFile::WriteBuffer(const void* buffer, int64_t count) {
  if (Write(buffer, count) != count)
    throw EInOutError("TESFSHugeFile.WriteBuffer - Stream write error.", FLastErrorKind);
}

// Positions beyond the end are accepted. A later Write there grows the file first, while a Read
// raises.
int64_t TESFSHugeFile::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t from = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPosition : FSize;
  if (from + offset < 0) throw Exception("TESFSHugeFile.Seek - Offset < 0 from file beginning.");
  FPosition = from + offset;
  return FPosition;
}

void TESFSHugeFile::SetSize(int64_t size) {
  if (FReadOnly) throw EInOutError("TESFSHugeFile.SetSize - File is read-only.", ekReadOnly);
  if (size < 0) throw EInOutError("TESFSHugeFile.SetSize - Size < 0.");
  if (FParts.empty()) throw EInOutError("TESFSHugeFile.SetSize - File is not open.");
  FChangeStamp = NewChangeStamp();
  const int64_t d = PartDataSize();
  // Rounds up, but never below one part. With d = 100 and no stub, sizes 0 and 100 need one part
  // and 101 needs two.
  const size_t need = size + FStubSize == 0 ? 1 : static_cast<size_t>((size + FStubSize - 1) / d + 1);
  while (FParts.size() < need) {
    // The current last part is filled to its full size before it gets a successor, as OpenChain
    // demands. On failure the kind is stored and thrown, so LastErrorKind agrees with the
    // exception.
    if (!FParts.back()->SetSize(FPartSize))
      throw EInOutError("TESFSHugeFile.SetSize - Cannot grow part.", FLastErrorKind = FParts.back()->LastErrorKind());
    AppendPart();
  }
  if (FParts.size() > need) {
    while (FParts.size() > need) DeleteLastPartFile();
    // The part that is now last still names a deleted file; clearing the name ends the chain here.
    WritePartHeader(FParts.size() - 1, "");
  }
  // The data bytes left for the last part. For size 250 with d = 100 and no stub, need is 3 and
  // last is 250 - 200 = 50, so the part becomes 330 bytes long.
  int64_t last = size + FStubSize - static_cast<int64_t>(need - 1) * d;
  if (!FParts.back()->SetSize(kPartHeaderSize + last))
    throw EInOutError("TESFSHugeFile.SetSize - Cannot set part size.", FLastErrorKind = FParts.back()->LastErrorKind());
  FSize = size;
  FPosition = size;
}

void TESFSHugeFile::WritePartHeader(size_t index, const std::string& nextName) {
  FChangeStamp = NewChangeStamp();
  // Zeroing the whole header terminates the name, as at most the field size less one byte is
  // copied into it. An empty nextName marks the last part.
  TESFSPartHeader header{};
  std::memcpy(header.Signature, kPartSignature, sizeof header.Signature);
  header.PartSize = FPartSize;
  std::memcpy(header.NextPartName, nextName.data(), std::min(nextName.size(), sizeof header.NextPartName - 1));
  int64_t offset = index == 0 ? FStubSize : 0;
  if (FParts[index]->WriteAt(offset, &header, sizeof header) != static_cast<int64_t>(sizeof header))
    throw EInOutError("TESFSHugeFile.WritePartHeader - Cannot write part header.",
                      FLastErrorKind = FParts[index]->LastErrorKind());
}

std::unique_ptr<TPartStream> TESFSHugeFile::OpenPart(const std::string& fileName, bool create) {
  if (FInMemory) return TPartStream::InMemory(fileName);
  return TPartStream::OpenFile(FEnv, fileName, create, FReadOnly);
}

void TESFSHugeFile::AppendPart() {
  std::set<std::string> used;
  for (const auto& part : FParts) used.insert(part->FileName());
  std::string name;
  // Numbering starts at the current part count and skips names in use: with two parts the first
  // try is the file name followed by 2. In memory only the names of this file's own parts can
  // clash.
  for (size_t n = FParts.size();; ++n) {
    name = FFileName + std::to_string(n);
    if (!used.count(name) && (FInMemory || !FEnv.FileExists(name))) break;
  }
  // Checked before the file is created, since a name cut short in the header would break the
  // chain.
  if (BaseName(name).size() >= sizeof(TESFSPartHeader::NextPartName))
    throw EInOutError("TESFSHugeFile.AppendPart - Part file name is too long.");
  std::unique_ptr<TPartStream> part = OpenPart(name, true);
  if (!part) throw EInOutError("Cannot create file \"" + name + "\"");
  FParts.push_back(std::move(part));
  // The new part gets its header before its predecessor points to it. Until the second write the
  // chain still ends at the old last part, so it never names a part without a header.
  WritePartHeader(FParts.size() - 1, "");
  WritePartHeader(FParts.size() - 2, BaseName(name));
}

void TESFSHugeFile::DeleteLastPartFile() {
  if (FParts.size() <= 1) throw Exception("TESFSHugeFile.DeleteLastPartFile - No parts to delete.");
  // The name is copied out first because it belongs to the part, and the stream is dropped before
  // its file is removed.
  std::string name = FParts.back()->FileName();
  bool onDisk = !FParts.back()->IsInMemory();
  FParts.pop_back();
  if (onDisk) FEnv.RemoveFile(name);
}

// Only what changed since the last sync is synced: a file that was only
// read is left alone.
void TESFSHugeFile::FlushBuffers() {
  if (FSyncedStamp == FChangeStamp) return;
  for (auto& part : FParts) part->Flush();
  // Recorded after the last part, so an exception from one of the flushes leaves the file due for
  // another sync.
  FSyncedStamp = FChangeStamp;
}

void TESFSHugeFile::SetInMemory(bool inMemory) {
  if (inMemory == FInMemory) return;
  if (!inMemory && IsHeldByAnotherWriter(FFileName))
    throw EInOutError("Cannot create file \"" + FFileName + "\": it is open for writing elsewhere", ekInUse);
  for (auto& part : FParts) {
    // The raw bytes travel, part headers and stub included, so the chain and the logical size need
    // no recalculation.
    std::vector<uint8_t> bytes = part->ReadAll();
    if (inMemory) {
      part = TPartStream::InMemory(part->FileName(), std::move(bytes));
      continue;
    }
    std::unique_ptr<TPartStream> disk = TPartStream::OpenFile(FEnv, part->FileName(), true, false);
    if (!disk ||
        disk->WriteAt(0, bytes.data(), static_cast<int64_t>(bytes.size())) != static_cast<int64_t>(bytes.size()))
      throw EInOutError("Cannot create file \"" + part->FileName() + "\"");
    part = std::move(disk);
  }
  // Files just written to disk have not been synced, so the next FlushBuffers must not skip them.
  if (!inMemory) FChangeStamp = NewChangeStamp();
  FInMemory = inMemory;
  if (!FInMemory && !FParts.empty() && !FParts[0]->TryLockExclusive()) FReadOnly = true;
}

void TESFSHugeFile::SaveThrough(const std::function<bool(const char*, int64_t)>& write, int64_t stubSize) {
  // The empty name makes the copy a chain of one. With a part size of 380 and no stub, 100 logical
  // bytes keep that size (280 + 100), while 101 bytes switch to kNeverSplit.
  TESFSPartHeader header{};
  std::memcpy(header.Signature, kPartSignature, sizeof header.Signature);
  // A copy longer than one part keeps all of its bytes in its single part.
  header.PartSize = kPartHeaderSize + stubSize + FSize <= FPartSize ? FPartSize : kNeverSplit;
  bool written = write(reinterpret_cast<const char*>(&header), sizeof header);
  const int64_t position = FPosition;
  FPosition = 0;
  std::vector<char> chunk(kCopyChunk);
  // Ends when Read returns 0 at the end of the stream or when a piece is refused. The position is
  // restored before the failure is raised.
  for (int64_t n = 0; written && (n = Read(chunk.data(), kCopyChunk)) > 0;) written = write(chunk.data(), n);
  FPosition = position;
  if (!written) throw EInOutError("TESFSHugeFile.SaveToStream - Stream write error.");
}

void TESFSHugeFile::SaveToStream(std::ostream& stream, int64_t stubSize) {
  SaveThrough(
      [&](const char* bytes, int64_t count) {
        stream.write(bytes, count);
        return static_cast<bool>(stream);
      },
      stubSize);
}

// The offset starts behind the stub and moves on with each piece; the stub itself is left to the
// caller.
void TESFSHugeFile::SaveToFile(TEnvFile& file, int64_t stubSize) {
  int64_t offset = stubSize;
  SaveThrough(
      [&](const char* bytes, int64_t count) {
        const bool written = file.WriteAt(offset, bytes, count) == count;
        offset += count;
        return written;
      },
      stubSize);
}

void TESFSHugeFile::LoadFromStream(std::istream& stream) {
  TESFSPartHeader header;
  stream.read(reinterpret_cast<char*>(&header), sizeof header);
  if (stream.gcount() != static_cast<std::streamsize>(sizeof header) ||
      std::memcmp(header.Signature, kPartSignature, sizeof kPartSignature) != 0)
    throw Exception("TESFSHugeFile.LoadFromStream - header corrupted or this is not ESFS file.", ekDamagedFile);
  // Done only after the header has been accepted, so a foreign stream leaves the content as it
  // was. Only the signature of that header is used: the data is split again by this file's own
  // part size.
  SetSize(0);
  std::vector<char> chunk(kCopyChunk);
  while (stream) {
    stream.read(chunk.data(), kCopyChunk);
    // The last round may deliver fewer bytes or none. Zero is harmless, since Write returns 0 and
    // that equals the count asked for.
    WriteBuffer(chunk.data(), stream.gcount());
  }
  FPosition = 0;
}

int64_t TESFSHugeFile::CopyFrom(TESFSHugeFile& source, int64_t count) {
  if (count == 0) {
    source.Seek(0, TSeekOrigin::soBeginning);
    count = source.GetSize();
  }
  // Small copies get a small buffer, and a negative count gives an empty one and skips the loop.
  std::vector<char> chunk(static_cast<size_t>(std::clamp<int64_t>(count, 0, kCopyChunk)));
  int64_t done = 0;
  while (done < count) {
    const int64_t n = source.Read(chunk.data(), std::min(count - done, kCopyChunk));
    // A source that ends early stops the copy without an error, so callers compare the result with
    // the count. A failed write raises instead.
    if (n <= 0) break;
    WriteBuffer(chunk.data(), n);
    done += n;
  }
  return done;
}

bool TESFSHugeFile::CopyFile(const std::string& fileName) {
  // Creating the copy deletes what stands under its name, which here would be this very file.
  if (fileName == FFileName) return false;
  TESFSHugeFile copy(fileName, FPartSize, false, true, false, FEnv);
  if (!copy.Open(true)) return false;
  const int64_t position = FPosition;
  try {
    copy.CopyFrom(*this, 0);
  } catch (const std::exception&) {
    FPosition = position;
    copy.DeleteFile();
    throw;
  }
  FPosition = position;
  return true;
}

bool TESFSHugeFile::RenameFile(const std::string& newName) {
  if (FReadOnly || FParts.empty()) return false;
  if (newName == FFileName) return true;
  const std::vector<std::string> oldNames = PartFileNames();
  std::vector<std::string> newNames;
  for (size_t k = 0; k < FParts.size(); ++k) {
    newNames.push_back(k == 0 ? newName : newName + std::to_string(k));
    if (BaseName(newNames.back()).size() >= sizeof(TESFSPartHeader::NextPartName)) return false;
    if (!FInMemory && FEnv.FileExists(newNames.back())) return false;
  }
  // The later parts get their new names beside the old ones and the chain
  // is rewritten to the new names before the first part moves: a process
  // that dies on the way leaves a chain that opens under the old name, or,
  // once the first part has moved, under the new one. Old names of later
  // parts it leaves behind are not part of any chain.
  auto unlinkNew = [&](size_t count) {
    if (!FInMemory)
      for (size_t k = 1; k < count; ++k) FEnv.RemoveFile(newNames[k]);
  };
  for (size_t k = 1; k < FParts.size(); ++k) {
    if (FParts[k]->Link(newNames[k])) continue;
    unlinkNew(k);
    return false;
  }
  auto writeChain = [&](const std::vector<std::string>& names) {
    // The last header is left out because it names no successor. For newName "b" and three parts,
    // part 0 gets "b1" and part 1 gets "b2".
    for (size_t k = 0; k + 1 < FParts.size(); ++k) WritePartHeader(k, BaseName(names[k + 1]));
  };
  try {
    writeChain(newNames);
  } catch (const std::exception&) {
    writeChain(oldNames);
    unlinkNew(FParts.size());
    return false;
  }
  if (!FParts[0]->Rename(newName)) {
    writeChain(oldNames);
    unlinkNew(FParts.size());
    return false;
  }
  for (size_t k = 1; k < FParts.size(); ++k) FParts[k]->TakeLinkedName(newNames[k]);
  FFileName = newName;
  return true;
}

bool TESFSHugeFile::DeleteFile() {
  if (FReadOnly) return false;
  if (FParts.empty()) return FInMemory || DeleteExistingParts();
  // Collected before the parts are dropped, as the names are stored in them; the files are removed
  // after their streams are gone.
  const std::vector<std::string> names = PartFileNames();
  const bool onDisk = !FInMemory;
  FParts.clear();
  FIsFileOpen = false;
  FSize = FPosition = 0;
  if (onDisk)
    for (const std::string& name : names) FEnv.RemoveFile(name);
  return true;
}

bool TESFSHugeFile::DeleteExistingParts() {
  if (IsHeldByAnotherWriter(FFileName)) return false;
  std::set<std::string> names;
  std::string name = BaseName(FFileName);
  // Each name is entered before its file is opened, so the first file is removed even when it is
  // no container part. The walk ends at a repeated name, an unreadable header or the last part,
  // and files are removed only afterwards because the headers lead the way.
  while (names.insert(name).second) {
    std::unique_ptr<TPartStream> part = TPartStream::OpenFile(FEnv, DirectoryOf(FFileName) + name, false, true);
    TESFSPartHeader header;
    if (!part || !ReadPartHeader(*part, 0, header) || !NextPartNameOf(header, name) || name.empty()) break;
  }
  for (const std::string& each : names) FEnv.RemoveFile(DirectoryOf(FFileName) + each);
  return true;
}

std::vector<std::string> TESFSHugeFile::PartFileNames() const {
  std::vector<std::string> names;
  for (const auto& part : FParts) names.push_back(part->FileName());
  return names;
}
