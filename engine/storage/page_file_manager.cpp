// TPageFileManager: pages, the container header and page encryption.
#include "engine/storage/page_file_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "engine/storage/checksums.h"
#include "engine/storage/map_geometry.h"
#include "engine/storage/page_cipher.h"
#include "engine/storage/password_header.h"
#include "platform/sys/exception.h"

namespace {

// Reads and writes fixed-size pages of a container file whose page 0 holds the container header.
// The constructor creates or opens the file, and a password yields FKey, the default key for later
// page calls. Writes pass through EncodePage into FIOBuffer and then WriteImages; reads fill the
// same buffer through ReadImages and then pass through DecodePage. Because that buffer and
// FLastError are shared, calls on one object must not overlap. Failed page reads and writes are
// reported by the result and FLastError, while misuse such as a too short buffer throws.
constexpr int32_t kMaxPageSize = 1 << 24;
// The checksum starts here. The CRC member has to lie in the bytes before it, or storing the
// checksum would change the value being checked.
constexpr size_t kHeaderCrcOffset = 12;

uint32_t HeaderChecksum(const TSingleFileHeader& header) {
  return XorChecksum(reinterpret_cast<const uint8_t*>(&header) + kHeaderCrcOffset, sizeof header - kHeaderCrcOffset);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// An unknown type returns false and leaves crc untouched. EncodePage turns that into an exception,
// DecodePage into a checksum error.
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
                                   int32_t extentPageCount, int64_t partFileSize)
    : FFileName(fileName), FInMemory(inMemory) {
  if (mode == kOpenCreate) {
    if (pageSize < kMinPageSize)
      throw Exception("TPageFileManager.Create - page size should be >= " + std::to_string(kMinPageSize) + "bytes .");
    if (pageSize > kMaxPageSize)
      throw Exception("TPageFileManager.Create - page size should be <= " + std::to_string(kMaxPageSize) + "bytes .");
    if (extentPageCount < 1) throw Exception("TPageFileManager.Create - extent page count should be >= 1 Page.");
    // The same geometry test is made by IsSaneHeader, so a container refused there on opening
    // cannot be created here.
    if (!TMapGeometry(pageSize - kPageHeaderSize, extentPageCount).IsUsable())
      throw Exception("TPageFileManager.Create - extent page count is too large for the page size.");
    FExclusive = true;
    FESFSFile = std::make_unique<TESFSHugeFile>(fileName, partFileSize, inMemory, true, false);
    Create(password, question, answer, pageSize, extentPageCount);
  } else {
    // Both low bits clear means read only. Open later replaces this with what the file layer
    // reports.
    FReadOnly = (mode & 3) == 0;
    FExclusive = (mode & kOpenExclusive) != 0;
    // Tested first so that a missing file gets its own message instead of the corrupted header one
    // that Open would give.
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0) throw EInOutError("File '" + fileName + "' not found");
    FESFSFile = std::make_unique<TESFSHugeFile>(fileName, partFileSize, inMemory, FExclusive, FReadOnly);
    Open(password);
  }
}

TPageFileManager::~TPageFileManager() = default;

void TPageFileManager::Create(std::string_view password, std::string_view question, std::string_view answer,
                              int32_t pageSize, int32_t extentPageCount) {
  if (!FESFSFile->Open(true)) throw EInOutError("Cannot create file \"" + FFileName + "\"");
  std::memcpy(FHeader.Signature, kHeaderSignature, sizeof FHeader.Signature);
  FHeader.Version = kContainerVersion;
  FHeader.PageSize = pageSize;
  FHeader.ExtentPageCount = extentPageCount;
  // The new container consists of page 0 alone, which is why SetSize below asks for exactly one
  // page.
  FHeader.HDRPageCount = 1;
  FHeader.TOTALPageCount = 1;
  FHeader.EncMethod = 0;
  if (!password.empty()) {
    TDataKey dataKey(32, '\0');
    FHeader.PasswordHeader = BuildPasswordHeader(password, question, answer);
    // The page key comes from the data key held in the password header, not from the password
    // itself. Unlocking the header just built gives the same key that a later Open will derive.
    UnlockDataKey(FHeader.PasswordHeader, password, dataKey);
    FHeader.EncMethod = 1;
    FKey = PageKeyOf(dataKey);
  }
  FESFSFile->SetSize(pageSize);
  SaveSFHeader();
}

void TPageFileManager::Open(std::string_view password) {
  if (!FESFSFile->Open(false)) throw Exception("File " + BaseName(FFileName) + " has corrupted header.");
  FReadOnly = FESFSFile->IsReadOnly();
  // The header has to be loaded before the password is tried, since it holds both EncMethod and
  // the password header. When EncMethod is 0 the password is ignored and FKey is not set.
  LoadSFHeader();
  if (FHeader.EncMethod != 0) {
    TDataKey dataKey;
    if (!UnlockDataKey(FHeader.PasswordHeader, password, dataKey))
      throw Exception("TESingleFileSystem.Create - invalid password specified, file name = \"" + FFileName + "\"");
    FKey = PageKeyOf(dataKey);
  }
}

void TPageFileManager::LoadSFHeader() {
  TSingleFileHeader header;
  FESFSFile->Seek(0, TSeekOrigin::soBeginning);
  if (FESFSFile->Read(&header, sizeof header) != static_cast<int64_t>(sizeof header) ||
      std::memcmp(header.Signature, kHeaderSignature, sizeof header.Signature) != 0 ||
      header.CRC != HeaderChecksum(header))
    throw Exception("TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.");
  // IsSaneHeader examines FHeader, so the copy is made before the check; a refusal throws.
  FHeader = header;
  if (!IsSaneHeader()) throw Exception("TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.");
}

// A header with a valid checksum can still describe an impossible container;
// such a header is refused before any of its counts is used.
bool TPageFileManager::IsSaneHeader() const {
  const TSingleFileHeader& h = FHeader;
  // The file must hold at least the whole header page.
  if (h.PageSize < kMinPageSize || h.PageSize > kMaxPageSize || h.PageSize > FESFSFile->GetSize()) return false;
  if (h.ExtentPageCount < 1 || !TMapGeometry(h.PageSize - kPageHeaderSize, h.ExtentPageCount).IsUsable()) return false;
  if (h.HDRPageCount != 1 || h.TOTALPageCount < 1 || h.EncMethod > 1) return false;
  if (h.GAMPageCount < 0 || h.PFSPageCount < 0 || h.DIRPageCount < 0 || h.DIRElementsCount < 0) return false;
  if (h.GAMPageCount > h.TOTALPageCount || h.PFSPageCount > h.TOTALPageCount || h.DIRPageCount > h.TOTALPageCount)
    return false;
  // The directory cannot claim more elements than its pages hold: with 10 elements to a page, 3
  // pages allow at most 30. The product is taken in 64 bits so that a large page count cannot
  // overflow.
  const int64_t perPage = GetPageDataSize() / static_cast<int32_t>(sizeof(TDirectoryElement));
  if (h.DIRElementsCount > static_cast<int64_t>(h.DIRPageCount) * perPage) return false;
  // Page 0 is the container header, so a directory can start at page 1 at the earliest. Without
  // directory pages the number is not looked at.
  if (h.DIRPageCount > 0 && (h.DIRFirstPageNo < 1 || h.DIRFirstPageNo >= h.TOTALPageCount)) return false;
  return true;
}

void TPageFileManager::SaveSFHeader() {
  // On a read-only container this returns silently, so header changes then stay in memory.
  if (FReadOnly) return;
  FHeader.CRC = HeaderChecksum(FHeader);
  FESFSFile->Seek(0, TSeekOrigin::soBeginning);
  FESFSFile->WriteBuffer(&FHeader, sizeof FHeader);
}

// FKey is left as it is. Existing pages stay readable after reopening only if the new header
// unlocks to the same data key.
void TPageFileManager::SetPasswordHeader(const TPasswordHeader& header) {
  FHeader.PasswordHeader = header;
  SaveSFHeader();
}

// Data gets the full page data size, so the buffer passes the size checks of ReadPage and
// WritePage for any size. A next page of -1 means no successor.
TFFPage TPageFileManager::AllocPageBuffer() const {
  TFFPage page;
  std::memset(&page.Header, 0, sizeof page.Header);
  page.Header.NextPageNo = -1;
  page.Data.assign(static_cast<size_t>(GetPageDataSize()), 0);
  return page;
}

// The header is taken by value: the checksum goes into the stored image only, and the caller's
// header keeps its old CRC. With size 0 the header is stored as given.
bool TPageFileManager::EncodePage(TPageHeader header, const uint8_t* data, int32_t size, std::string_view key,
                                  uint8_t* image) {
  uint8_t* stored = image + kPageHeaderSize;
  if (size > 0) {
    std::memcpy(stored, data, static_cast<size_t>(size));
    if (header.EncType == 1) {
      if (key.empty()) {
        FLastError = kErrEncipher;
        return false;
      }
      TRijndaelCipher(key).Encrypt(stored, static_cast<size_t>(size));
    } else if (header.EncType != 0) {
      throw Exception("TPageFileManager.EncodeBuffer - Unknown encryption type");
    }
    // The checksum covers the stored bytes, after encryption, so DecodePage can verify a page
    // without having its key. It covers just size bytes, so a page must be read back with the size
    // it was written with.
    if (!PageChecksum(header.CrcType, stored, static_cast<size_t>(size), header.CRC))
      throw Exception("TPageFileManager.WritePage - Unknown checksum type");
  }
  std::memcpy(image, &header, kPageHeaderSize);
  return true;
}

// The header is filled in even when the checksum or the key then fails; data is written only on
// success.
bool TPageFileManager::DecodePage(const uint8_t* image, int32_t size, std::string_view key, bool ignoreEncrypted,
                                  TPageHeader& header, uint8_t* data) {
  std::memcpy(&header, image, kPageHeaderSize);
  if (size == 0) return true;
  const uint8_t* stored = image + kPageHeaderSize;
  uint32_t crc = 0;
  if (!PageChecksum(header.CrcType, stored, static_cast<size_t>(size), crc) ||
      (header.CrcType == 1 ? (header.CRC & 0xFFFF) != crc : header.CRC != crc)) {
    FLastError = kErrPageChecksum;
    return false;
  }
  // With ignoreEncrypted the caller receives the bytes as stored, still enciphered if the page
  // was.
  if (ignoreEncrypted || header.EncType == 0) {
    std::memcpy(data, stored, static_cast<size_t>(size));
    return true;
  }
  if (header.EncType != 1 || key.empty()) {
    FLastError = kErrDecipher;
    return false;
  }
  std::memcpy(data, stored, static_cast<size_t>(size));
  TRijndaelCipher(key).Decrypt(data, static_cast<size_t>(size));
  return true;
}

bool TPageFileManager::WriteImages(int32_t firstPageNo, size_t bytes) {
  int64_t written = 0;
  try {
    FESFSFile->Seek(static_cast<int64_t>(firstPageNo) * FHeader.PageSize, TSeekOrigin::soBeginning);
    written = FESFSFile->Write(FIOBuffer.data(), static_cast<int64_t>(bytes));
  } catch (const std::exception&) {
  }
  if (written == static_cast<int64_t>(bytes)) return true;
  // The remainder tells where in a page the write stopped. With 4096-byte pages, 4096 bytes
  // written leave remainder 0, so the header of the second page is the part that failed.
  FLastError = written % FHeader.PageSize < kPageHeaderSize ? kErrWritePageHeader : kErrWritePageData;
  return false;
}

// Returns the number of bytes obtained, 0 after an exception or for a negative page number.
// Callers compare it with what they asked for.
int64_t TPageFileManager::ReadImages(int32_t firstPageNo, size_t bytes) {
  int64_t got = 0;
  try {
    if (firstPageNo >= 0) {
      FESFSFile->Seek(static_cast<int64_t>(firstPageNo) * FHeader.PageSize, TSeekOrigin::soBeginning);
      got = FESFSFile->Read(FIOBuffer.data(), static_cast<int64_t>(bytes));
    }
  } catch (const std::exception&) {
  }
  return got;
}

bool TPageFileManager::WritePage(const TFFPage& page, int32_t pageNo, int32_t size, std::string_view key) {
  FLastError = 0;
  // Page 0 is refused because it holds the container header, which only SaveSFHeader writes.
  if (FReadOnly || pageNo < 1) {
    FLastError = kErrWritePageHeader;
    return false;
  }
  if (key.empty()) key = FKey;
  // A negative or too large size means the whole data area.
  if (size < 0 || size > GetPageDataSize()) size = GetPageDataSize();
  if (page.Data.size() < static_cast<size_t>(size)) throw Exception("TPageFileManager.WritePage - pData is nil.");
  FIOBuffer.resize(kPageHeaderSize + static_cast<size_t>(size));
  // Encoding comes first, so a page that cannot be enciphered never reaches the file.
  return EncodePage(page.Header, page.Data.data(), size, key, FIOBuffer.data()) &&
         WriteImages(pageNo, FIOBuffer.size());
}

// Writes consecutive pages in one call. They share one header, but each image gets its own
// checksum. Every pointer must lead to a full page of data.
bool TPageFileManager::WritePages(int32_t firstPageNo, const TPageHeader& header,
                                  const std::vector<const uint8_t*>& data, std::string_view key) {
  FLastError = 0;
  if (FReadOnly || firstPageNo < 1 || data.empty()) {
    FLastError = kErrWritePageHeader;
    return false;
  }
  if (key.empty()) key = FKey;
  const size_t pageSize = static_cast<size_t>(FHeader.PageSize);
  FIOBuffer.resize(pageSize * data.size());
  for (size_t i = 0; i < data.size(); ++i)
    if (!EncodePage(header, data[i], GetPageDataSize(), key, FIOBuffer.data() + i * pageSize)) return false;
  return WriteImages(firstPageNo, FIOBuffer.size());
}

bool TPageFileManager::ReadPage(TFFPage& page, int32_t pageNo, int32_t size, std::string_view key,
                                bool ignoreEncrypted) {
  FLastError = 0;
  if (key.empty()) key = FKey;
  if (size < 0 || size > GetPageDataSize()) size = GetPageDataSize();
  if (size > 0 && page.Data.size() < static_cast<size_t>(size))
    throw Exception("TPageFileManager.ReadPage - pData is nil.");
  FIOBuffer.resize(kPageHeaderSize + static_cast<size_t>(size));
  const int64_t got = ReadImages(pageNo, FIOBuffer.size());
  if (got < kPageHeaderSize) {
    FLastError = kErrReadPageHeader;
    return false;
  }
  if (got < static_cast<int64_t>(FIOBuffer.size())) {
    // The header did arrive whole and is handed over; the data buffer keeps its old contents.
    std::memcpy(&page.Header, FIOBuffer.data(), kPageHeaderSize);
    FLastError = kErrReadPageData;
    return false;
  }
  return DecodePage(FIOBuffer.data(), size, key, ignoreEncrypted, page.Header, page.Data.data());
}

// Returns how many leading pages were read and decoded. It stops at the first bad one, leaving the
// buffers after it unfilled, and FLastError gives the reason.
size_t TPageFileManager::ReadPages(int32_t firstPageNo, const std::vector<uint8_t*>& data, std::string_view key) {
  FLastError = 0;
  if (key.empty()) key = FKey;
  const size_t pageSize = static_cast<size_t>(FHeader.PageSize);
  FIOBuffer.resize(pageSize * data.size());
  const int64_t got = ReadImages(firstPageNo, FIOBuffer.size());
  TPageHeader header;
  for (size_t i = 0; i < data.size(); ++i) {
    // Bytes obtained from page i onward. If 10000 bytes arrive for three pages of 4096, this gives
    // 10000, 5904 and 1808, so two pages are complete and the result is 2.
    const int64_t available = got - static_cast<int64_t>(i * pageSize);
    if (available < static_cast<int64_t>(pageSize)) {
      FLastError = available < kPageHeaderSize ? kErrReadPageHeader : kErrReadPageData;
      return i;
    }
    if (!DecodePage(FIOBuffer.data() + i * pageSize, GetPageDataSize(), key, false, header, data[i])) return i;
  }
  return data.size();
}

bool TPageFileManager::AppendPages(int32_t count) {
  if (FReadOnly || count <= 0) return false;
  // Ten pages of 4096 bytes plus 8 more give 18 * 4096 = 73728 bytes.
  const int64_t size = (static_cast<int64_t>(FHeader.TOTALPageCount) + count) * FHeader.PageSize;
  if (static_cast<int64_t>(FHeader.TOTALPageCount) + count > INT32_MAX) return false;
  const TSingleFileHeader saved = FHeader;
  try {
    // The file grows before the header counts the new pages, so the header on disk never counts
    // pages the file lacks.
    FESFSFile->SetSize(size);
    if (FESFSFile->GetSize() != size) return false;
    FHeader.TOTALPageCount += count;
    SaveSFHeader();
    return true;
  } catch (const std::exception&) {
    // Restores the whole header, because SaveSFHeader changes the CRC as well as the count set
    // here.
    FHeader = saved;
    return false;
  }
}

void TPageFileManager::SetInMemory(bool inMemory) {
  FESFSFile->SetInMemory(inMemory);
  FInMemory = inMemory;
  // Asked again because the switch may change whether the file can be written.
  FReadOnly = FESFSFile->IsReadOnly();
}
