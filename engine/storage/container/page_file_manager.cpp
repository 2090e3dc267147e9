// TPageFileManager: pages, the container header and page encryption.
#include "engine/storage/container/page_file_manager.h"

#include <algorithm>
#include <cstring>
#include <istream>

#include "engine/storage/codec/checksums.h"
#include "engine/storage/container/map_geometry.h"
#include "engine/storage/container/password_header.h"
#include "platform/sys/exception.h"

namespace {

// With pages up to 16777216 bytes, the bit count 8 * pageDataSize in TMapGeometry stays below 2^27
// and fits in an int32_t.
constexpr int32_t kMaxPageSize = 1 << 24;
constexpr size_t kHeaderCrcOffset = 12;

// Sums the raw bytes of the struct from offset 12 on, so its memory layout is part of the file
// format. The first 12 bytes are not covered; IsValidHeader compares the signature separately.
uint32_t HeaderChecksum(const TSingleFileHeader& header) {
  return XorChecksum(reinterpret_cast<const uint8_t*>(&header) + kHeaderCrcOffset, sizeof header - kHeaderCrcOffset);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Type 1 yields only 16 significant bits, which is why DecodePage masks the stored value. For an
// unknown type crc is left untouched and the result is false.
bool PageChecksum(uint8_t crcType, const void* data, size_t size, uint32_t& crc) {
  if (crcType == 0) {
    crc = XorChecksum(data, size);
  } else if (crcType == 1) {
    crc = Crc16(data, size);
  } else {
    return false;
  }
  return true;
}

TPageFileManager::TPageFileManager(const std::string& fileName, uint32_t mode, std::string_view password,
                                   std::string_view question, std::string_view answer, bool inMemory, int32_t pageSize,
                                   int32_t extentPageCount, int64_t partFileSize, TEnvironment& env)
    : FEnv(env), FFileName(fileName), FInMemory(inMemory), FPassword(password) {
  // All parameters are checked before the file object exists, so a bad page or extent size cannot
  // cost an existing file its content. With 1000 data bytes a map page has 8000 bits, so an extent
  // of 8001 pages would be refused.
  if (mode == kOpenCreate) {
    if (pageSize < kMinPageSize)
      throw Exception("TPageFileManager.Create - page size should be >= " + std::to_string(kMinPageSize) + "bytes .");
    if (pageSize > kMaxPageSize)
      throw Exception("TPageFileManager.Create - page size should be <= " + std::to_string(kMaxPageSize) + "bytes .");
    if (extentPageCount < 1) throw Exception("TPageFileManager.Create - extent page count should be >= 1 Page.");
    if (!TMapGeometry(pageSize - kPageHeaderSize, extentPageCount).IsUsable())
      throw Exception("TPageFileManager.Create - extent page count is too large for the page size.");
    FExclusive = true;
    FESFSFile = std::make_unique<TESFSHugeFile>(fileName, partFileSize, inMemory, true, false, env);
    Create(password, question, answer, pageSize, extentPageCount);
  } else {
    FReadOnly = (mode & 3) == 0;
    FExclusive = (mode & kOpenExclusive) != 0;
    // Tested first so that a missing file gets its own error kind; Open would report it as
    // damaged.
    if (!env.FileExists(fileName)) throw EInOutError("File '" + fileName + "' not found", ekMissingFile);
    FESFSFile = std::make_unique<TESFSHugeFile>(fileName, partFileSize, inMemory, FExclusive, FReadOnly, env);
    Open(password);
  }
}

TPageFileManager::~TPageFileManager() {
  try {
    // AppendPages may have left the new page count in memory only, and this is the last chance to
    // store it. No exception may leave a destructor, so a failure ends here.
    FlushSFHeader();
  } catch (const std::exception&) {
    // The appended pages stay outside the container; nothing in it is lost.
  }
}

void TPageFileManager::Create(std::string_view password, std::string_view question, std::string_view answer,
                              int32_t pageSize, int32_t extentPageCount) {
  if (!FESFSFile->Open(true)) throw EInOutError("Cannot create file \"" + FFileName + "\"");
  std::memcpy(FHeader.Signature, kHeaderSignature, sizeof FHeader.Signature);
  FHeader.Version = kContainerVersion;
  FHeader.PageSize = pageSize;
  FHeader.ExtentPageCount = extentPageCount;
  // Page 0 holds the container header and counts as a page, so the first page appended gets number
  // 1.
  FHeader.HDRPageCount = 1;
  FHeader.TOTALPageCount = 1;
  FHeader.EncMethod = 0;
  if (!password.empty()) {
    TDataKey dataKey(32, '\0');
    // Pages are enciphered with a key derived from the data key that the password header protects,
    // not with the password itself.
    FHeader.PasswordHeader = BuildPasswordHeader(password, question, answer);
    UnlockDataKey(FHeader.PasswordHeader, password, dataKey);
    FHeader.EncMethod = 1;
    FKey = PageKeyOf(dataKey);
  }
  FESFSFile->SetSize(pageSize);
  // The rest of page 0 behind the header is kept in memory, so WriteRun can write page 0 whole in
  // front of page 1.
  FPageZeroTail.assign(static_cast<size_t>(pageSize) - sizeof FHeader, 0);
  SaveSFHeader();
}

void TPageFileManager::Open(std::string_view password) {
  if (!FESFSFile->Open(false)) throw Exception("File " + BaseName(FFileName) + " has corrupted header.", ekDamagedFile);
  // The part file may have fallen back to read-only although writing was asked for. Taking over
  // its state keeps the later write methods from trying.
  FReadOnly = FESFSFile->IsReadOnly();
  LoadSFHeader();
  FKey = PageKeyFor(FHeader, password);
}

// Works on the header it is given rather than on FHeader, so LoadFromStream can test the password
// against a stream before replacing anything. An empty key stands for a container without
// encryption.
std::string TPageFileManager::PageKeyFor(const TSingleFileHeader& header, std::string_view password) const {
  if (header.EncMethod == 0) return {};
  TDataKey dataKey;
  if (!UnlockDataKey(header.PasswordHeader, password, dataKey))
    throw Exception("TESingleFileSystem.Create - invalid password specified, file name = \"" + FFileName + "\"",
                    ekWrongPassword);
  return PageKeyOf(dataKey);
}

void TPageFileManager::LoadSFHeader() {
  // Read into a local first: FHeader is replaced only when the new header is valid.
  TSingleFileHeader header;
  FESFSFile->Seek(0, TSeekOrigin::soBeginning);
  if (FESFSFile->Read(&header, sizeof header) != static_cast<int64_t>(sizeof header) ||
      !IsValidHeader(header, FESFSFile->GetSize()))
    throw Exception("TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.", ekDamagedFile);
  FHeader = header;
  FHeaderPending = false;
  // The bytes behind the header are read back as they are, because WriteRun later writes them out
  // again together with the header.
  FPageZeroTail.assign(static_cast<size_t>(header.PageSize) - sizeof header, 0);
  FESFSFile->Read(FPageZeroTail.data(), static_cast<int64_t>(FPageZeroTail.size()));
}

// A header with a valid checksum can still describe an impossible container;
// such a header is refused before any of its counts is used.
bool TPageFileManager::IsContainerFile(const std::string& fileName, TEnvironment& env) {
  try {
    // Opened read-only and without a password, since the header can be checked without the page
    // key. An exception on the way counts as no container.
    TESFSHugeFile file(fileName, -1, false, false, true, env);
    if (!file.Open(false)) return false;
    TSingleFileHeader header{};
    file.SetPosition(0);
    const bool read = file.Read(&header, sizeof header) == static_cast<int64_t>(sizeof header);
    const bool valid = read && IsValidHeader(header, file.GetSize());
    file.Close();
    return valid;
  } catch (const std::exception&) {
    return false;
  }
}

bool TPageFileManager::IsValidHeader(const TSingleFileHeader& h, int64_t logicalSize) {
  if (std::memcmp(h.Signature, kHeaderSignature, sizeof h.Signature) != 0 || h.CRC != HeaderChecksum(h)) return false;
  if (h.PageSize < kMinPageSize || h.PageSize > kMaxPageSize || h.PageSize > logicalSize) return false;
  // The page size has passed its limits by now, so the geometry is computed from a sane number of
  // bytes.
  if (h.ExtentPageCount < 1 || !TMapGeometry(h.PageSize - kPageHeaderSize, h.ExtentPageCount).IsUsable()) return false;
  if (h.HDRPageCount != 1 || h.TOTALPageCount < 1 || h.EncMethod > 1) return false;
  if (h.GAMPageCount < 0 || h.PFSPageCount < 0 || h.DIRPageCount < 0 || h.DIRElementsCount < 0) return false;
  if (h.GAMPageCount > h.TOTALPageCount || h.PFSPageCount > h.TOTALPageCount || h.DIRPageCount > h.TOTALPageCount)
    return false;
  // The directory cannot hold more elements than its pages have room for. If 30 elements fit on a
  // page, two pages allow 60 and a count of 61 is refused.
  const int64_t perPage = (h.PageSize - kPageHeaderSize) / static_cast<int32_t>(sizeof(TDirectoryElement));
  if (h.DIRElementsCount > static_cast<int64_t>(h.DIRPageCount) * perPage) return false;
  // Page 0 is the header, so a directory must start between page 1 and the last page. Without
  // directory pages the first page number is not looked at.
  if (h.DIRPageCount > 0 && (h.DIRFirstPageNo < 1 || h.DIRFirstPageNo >= h.TOTALPageCount)) return false;
  return true;
}

// Does nothing on a read-only container. The checksum is computed last, after the callers'
// changes, and the pending mark is cleared only when the write has not thrown.
void TPageFileManager::SaveSFHeader() {
  if (FReadOnly) return;
  FHeader.CRC = HeaderChecksum(FHeader);
  FESFSFile->Seek(0, TSeekOrigin::soBeginning);
  FESFSFile->WriteBuffer(&FHeader, sizeof FHeader);
  FHeaderPending = false;
}

void TPageFileManager::FlushSFHeader() {
  if (FHeaderPending) SaveSFHeader();
}

void TPageFileManager::FlushFileBuffers() {
  // The header goes first, so that the sync also covers the count of pages appended since it was
  // last written.
  FlushSFHeader();
  FESFSFile->FlushBuffers();
}

// FKey is left alone and no page is enciphered again. The new header must therefore unlock the
// same data key, or the stored pages cannot be read after the next open.
void TPageFileManager::SetPasswordHeader(const TPasswordHeader& header) {
  FHeader.PasswordHeader = header;
  SaveSFHeader();
}

// The key must be the one that belongs to the source's password header. Pages already in this
// container are not converted.
void TPageFileManager::AdoptEncryption(const TSingleFileHeader& source, const std::string& key) {
  FHeader.PasswordHeader = source.PasswordHeader;
  FHeader.EncMethod = source.EncMethod;
  FKey = key;
  SaveSFHeader();
}

int64_t TPageFileManager::DiskFree() const {
  return FInMemory ? static_cast<int64_t>(FEnv.AvailableMemory()) : FEnv.FreeDiskSpace(FFileName);
}

TFFPage TPageFileManager::AllocPageBuffer() const {
  TFFPage page;
  // A zeroed header means checksum type 0 and encryption type 0, so a caller who wants the page
  // enciphered has to set EncType.
  std::memset(&page.Header, 0, sizeof page.Header);
  page.Header.NextPageNo = -1;
  page.Data.assign(static_cast<size_t>(GetPageDataSize()), 0);
  return page;
}

const TRijndaelCipher& TPageFileManager::CipherFor(std::string_view key) {
  // One cipher is kept for the last key, which spares the key setup for page after page. The
  // returned reference ends with the next call that brings a different key.
  if (!FCipher || key != FCipherKey) {
    FCipher = std::make_unique<TRijndaelCipher>(key);
    FCipherKey = key;
  }
  return *FCipher;
}

bool TPageFileManager::DecodePage(const TPageHeader& header, uint8_t* data, int32_t size, std::string_view key,
                                  bool ignoreEncrypted) {
  // Without data there is nothing to check or decipher. Otherwise the checksum runs over exactly
  // size bytes, so a page must be read with the same size it was written with.
  if (size == 0) return true;
  uint32_t crc = 0;
  if (!PageChecksum(header.CrcType, data, static_cast<size_t>(size), crc) ||
      (header.CrcType == 1 ? (header.CRC & 0xFFFF) != crc : header.CRC != crc)) {
    FLastError = kErrPageChecksum;
    return false;
  }
  // The checksum was tested on the data as stored, so it can be verified without a key. With
  // ignoreEncrypted the caller receives the data still enciphered.
  if (ignoreEncrypted || DecodeBuffer(data, size, key, header.EncType)) return true;
  FLastError = kErrDecipher;
  return false;
}

// Plain data succeeds without a key. Type 1 falls back to the container's key when none is given,
// and fails when that is empty too.
bool TPageFileManager::DecodeBuffer(uint8_t* buffer, int32_t size, std::string_view key, uint8_t encType) {
  if (encType == 0) return true;
  if (key.empty()) key = FKey;
  if (encType != 1 || key.empty()) return false;
  if (size > 0) CipherFor(key).Decrypt(buffer, static_cast<size_t>(size));
  return true;
}

bool TPageFileManager::WriteImages(int32_t firstPageNo, const TBufferList& buffers) {
  const int64_t bytes = TotalSize(buffers);
  int64_t written = 0;
  TErrorKind kind = ekOther;
  try {
    // Widened before multiplying: page 600000 of 4096 bytes lies at 2457600000, beyond the range
    // of int32_t.
    FESFSFile->Seek(static_cast<int64_t>(firstPageNo) * FHeader.PageSize, TSeekOrigin::soBeginning);
    written = FESFSFile->Write(buffers);
    // A part that took fewer bytes than it was given says why.
    if (written != bytes) kind = FESFSFile->LastErrorKind();
  } catch (const Exception& e) {
    kind = e.Kind();
  } catch (const std::exception&) {
  }
  if (written == bytes) return true;
  // A full disk has its own error code. Otherwise the bytes written tell where it stopped: a
  // remainder of 0 means the header of the next page is the first thing missing.
  if (kind == ekDiskFull) {
    FLastError = kErrDiskFull;
  } else {
    FLastError = written % FHeader.PageSize < kPageHeaderSize ? kErrWritePageHeader : kErrWritePageData;
  }
  return false;
}

int64_t TPageFileManager::ReadImages(int32_t firstPageNo, const TBufferList& buffers) {
  int64_t got = 0;
  // A negative page number or an exception gives 0 bytes, the same as a short read. ReadPage and
  // ReadPages turn the count into an error code.
  try {
    if (firstPageNo >= 0) {
      FESFSFile->Seek(static_cast<int64_t>(firstPageNo) * FHeader.PageSize, TSeekOrigin::soBeginning);
      got = FESFSFile->Read(buffers);
    }
  } catch (const std::exception&) {
  }
  return got;
}

// Unenciphered data goes to the file straight from the caller's buffers;
// data to encipher is copied and the copies are enciphered side by side.
bool TPageFileManager::WriteRun(int32_t firstPageNo, const TPageHeader* headers, const uint8_t* const* data,
                                size_t count, int32_t size, std::string_view key) {
  // The headers are copied because the checksum is filled in below and the caller's headers must
  // stay unchanged. Images are laid end to end, so more than one page needs the full page data
  // size; a shorter size would shift all pages after the first.
  FHeaders.assign(headers, headers + count);
  const size_t dataSize = static_cast<size_t>(size);
  // Sized once before pointers into it are collected, since growing it later would leave them
  // dangling.
  FCipherText.resize(count * dataSize);
  std::vector<const uint8_t*> stored(data, data + count);
  std::vector<uint8_t*> toCipher;
  for (size_t i = 0; i < count && size > 0; ++i) {
    if (FHeaders[i].EncType == 0) continue;
    if (FHeaders[i].EncType != 1) throw Exception("TPageFileManager.EncodeBuffer - Unknown encryption type");
    if (key.empty()) {
      FLastError = kErrEncipher;
      return false;
    }
    uint8_t* copy = FCipherText.data() + i * dataSize;
    std::memcpy(copy, data[i], dataSize);
    toCipher.push_back(copy);
    stored[i] = copy;
  }
  if (!toCipher.empty()) CipherFor(key).EncryptEach(toCipher.data(), toCipher.size(), dataSize);
  TBufferList buffers;
  // Two entries per page, and two more for the container header and the rest of page 0.
  buffers.reserve(2 * count + 2);
  int32_t from = firstPageNo;
  // Only page 1 directly follows page 0, so only then can both go out in one sequential write. In
  // the other case the header is saved by itself before the pages.
  if (FHeaderPending && firstPageNo == 1) {
    // The header goes ahead of the pages in the same transfer: page 0 whole.
    FHeader.CRC = HeaderChecksum(FHeader);
    buffers.push_back({&FHeader, sizeof FHeader});
    buffers.push_back({FPageZeroTail.data(), FPageZeroTail.size()});
    from = 0;
  } else if (FHeaderPending) {
    try {
      SaveSFHeader();
    } catch (const Exception& e) {
      FLastError = e.Kind() == ekDiskFull ? kErrDiskFull : kErrWritePageHeader;
      return false;
    } catch (const std::exception&) {
      FLastError = kErrWritePageHeader;
      return false;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    // The checksum covers the data as stored.
    if (size > 0 && !PageChecksum(FHeaders[i].CrcType, stored[i], dataSize, FHeaders[i].CRC))
      throw Exception("TPageFileManager.WritePage - Unknown checksum type");
    buffers.push_back({&FHeaders[i], kPageHeaderSize});
    if (size > 0) buffers.push_back({const_cast<uint8_t*>(stored[i]), dataSize});
  }
  if (!WriteImages(from, buffers)) return false;
  // Reached only after the whole transfer succeeded; when the header travelled with the pages, a
  // failed write leaves it pending for the next attempt.
  FHeaderPending = false;
  return true;
}

bool TPageFileManager::WritePage(const TFFPage& page, int32_t pageNo, int32_t size, std::string_view key) {
  FLastError = 0;
  // Page 0 is refused because it holds the container header, which is written through SaveSFHeader
  // or WriteRun.
  if (FReadOnly || pageNo < 1) {
    FLastError = kErrWritePageHeader;
    return false;
  }
  if (key.empty()) key = FKey;
  // A size outside the page, such as -1, means the whole data area; 0 writes the page header
  // alone.
  if (size < 0 || size > GetPageDataSize()) size = GetPageDataSize();
  if (page.Data.size() < static_cast<size_t>(size)) throw Exception("TPageFileManager.WritePage - pData is nil.");
  const uint8_t* data = page.Data.data();
  return WriteRun(pageNo, &page.Header, &data, 1, size, key);
}

// Consecutive pages leave in a single transfer. Each data pointer must refer to a full page's
// data, as no length is passed along to check it.
bool TPageFileManager::WritePages(int32_t firstPageNo, const std::vector<TPageHeader>& headers,
                                  const std::vector<const uint8_t*>& data, std::string_view key) {
  FLastError = 0;
  if (FReadOnly || firstPageNo < 1 || data.empty() || headers.size() != data.size()) {
    FLastError = kErrWritePageHeader;
    return false;
  }
  if (key.empty()) key = FKey;
  return WriteRun(firstPageNo, headers.data(), data.data(), data.size(), GetPageDataSize(), key);
}

bool TPageFileManager::ReadPage(TFFPage& page, int32_t pageNo, int32_t size, std::string_view key,
                                bool ignoreEncrypted) {
  FLastError = 0;
  if (key.empty()) key = FKey;
  if (size < 0 || size > GetPageDataSize()) size = GetPageDataSize();
  if (size > 0 && page.Data.size() < static_cast<size_t>(size))
    throw Exception("TPageFileManager.ReadPage - pData is nil.");
  TPageHeader header;
  TBufferList buffers{{&header, kPageHeaderSize}};
  if (size > 0) buffers.push_back({page.Data.data(), static_cast<size_t>(size)});
  const int64_t got = ReadImages(pageNo, buffers);
  if (got < kPageHeaderSize) {
    FLastError = kErrReadPageHeader;
    return false;
  }
  // Handed over before the data is judged, so the caller sees the page header even when the data
  // is short, damaged or cannot be deciphered.
  page.Header = header;
  if (got < kPageHeaderSize + size) {
    FLastError = kErrReadPageData;
    return false;
  }
  return DecodePage(header, page.Data.data(), size, key, ignoreEncrypted);
}

size_t TPageFileManager::ReadPages(int32_t firstPageNo, const std::vector<uint8_t*>& data, std::string_view key) {
  FLastError = 0;
  if (key.empty()) key = FKey;
  const size_t pageSize = static_cast<size_t>(FHeader.PageSize);
  const int32_t pdsize = GetPageDataSize();
  // Resized before the buffer list takes the addresses of its elements.
  FHeaders.resize(data.size());
  TBufferList buffers;
  buffers.reserve(2 * data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    buffers.push_back({&FHeaders[i], kPageHeaderSize});
    buffers.push_back({data[i], static_cast<size_t>(pdsize)});
  }
  const int64_t got = ReadImages(firstPageNo, buffers);
  for (size_t i = 0; i < data.size(); ++i) {
    // Counts what was read from the start of page i on. With 4096-byte pages and 10000 bytes read,
    // pages 0 and 1 are whole and page 2 has only 1808 bytes, so the result is 2 at most and
    // FLastError describes the page that failed.
    const int64_t available = got - static_cast<int64_t>(i * pageSize);
    if (available < static_cast<int64_t>(pageSize)) {
      FLastError = available < kPageHeaderSize ? kErrReadPageHeader : kErrReadPageData;
      return i;
    }
    if (!DecodePage(FHeaders[i], data[i], pdsize, key, false)) return i;
  }
  return data.size();
}

bool TPageFileManager::AppendPages(int32_t count, bool saveHeader) {
  if (FReadOnly || count <= 0) return false;
  const int64_t size = (static_cast<int64_t>(FHeader.TOTALPageCount) + count) * FHeader.PageSize;
  // Page numbers are int32_t, so the sum is formed in 64 bits and refused before the file is
  // touched.
  if (static_cast<int64_t>(FHeader.TOTALPageCount) + count > INT32_MAX) return false;
  const TSingleFileHeader saved = FHeader;
  try {
    // The file grows before the count does, so a stored header never counts pages the file does
    // not have yet.
    FESFSFile->SetSize(size);
    if (FESFSFile->GetSize() != size) return false;
    FHeader.TOTALPageCount += count;
    // Unless saveHeader is set, the count on disk lags behind until the next WriteRun,
    // FlushSFHeader or the destructor writes it. Many small appends thus share one header write.
    FHeaderPending = true;
    if (saveHeader) SaveSFHeader();
    return true;
  } catch (const std::exception&) {
    FHeader = saved;
    return false;
  }
}

bool TPageFileManager::RenameFile(const std::string& newName) {
  if (!FESFSFile->RenameFile(newName)) return false;
  // Changed only after the parts have moved; error messages and DiskFree use this name.
  FFileName = newName;
  return true;
}

bool TPageFileManager::DeleteFile() { return FESFSFile->DeleteFile(); }

void TPageFileManager::LoadFromStream(std::istream& stream) {
  if (FReadOnly) throw EInOutError("TPageFileManager.LoadFromStream - File is read-only.", ekReadOnly);
  const std::streampos start = stream.tellg();
  TESFSPartHeader part;
  TSingleFileHeader header;
  stream.read(reinterpret_cast<char*>(&part), sizeof part);
  stream.read(reinterpret_cast<char*>(&header), sizeof header);
  // Everything is checked on the stream before the present content is given up. The end position
  // gives the logical size, the stream's length less the 280-byte part header, and -1 stands for a
  // stream that was too short or cannot seek.
  stream.seekg(0, std::ios::end);
  const int64_t size =
      stream && start >= 0 ? static_cast<int64_t>(stream.tellg() - start) - TESFSHugeFile::kPartHeaderSize : -1;
  if (size < 0 || std::memcmp(part.Signature, kPartSignature, sizeof kPartSignature) != 0)
    throw Exception("TESFSHugeFile.LoadFromStream - header corrupted or this is not ESFS file.");
  if (!IsValidHeader(header, size))
    throw Exception("TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.", ekDamagedFile);
  // The stream must open with the password this container was opened with. A wrong one raises
  // here, while the old content is still in place.
  std::string key = PageKeyFor(header, FPassword);
  // Back to the start, because the part file reads the part header again itself. The key is
  // replaced last, once the new header has been loaded.
  stream.seekg(start);
  FESFSFile->LoadFromStream(stream);
  LoadSFHeader();
  FKey = std::move(key);
}

void TPageFileManager::SetInMemory(bool inMemory) {
  FESFSFile->SetInMemory(inMemory);
  FInMemory = inMemory;
  // Going to disk can end read-only when the write lock is not obtained, so the state is read
  // again after the move.
  FReadOnly = FESFSFile->IsReadOnly();
}
