// TPageFileManager: the container as numbered pages. Page 0 holds the
// container header; every other page is a 32-byte page header and the page
// data, checked by a checksum and optionally enciphered. Page-level failures
// return false and leave a code in LastError; they never raise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/exception.h"
#include "engine/storage/container/container_format.h"
#include "engine/storage/container/huge_file.h"
#include "engine/storage/codec/page_cipher.h"

// Open mode words.
inline constexpr uint32_t kOpenCreate = 0xFF00;
inline constexpr uint32_t kOpenReadWrite = 0x22;
inline constexpr uint32_t kOpenReadOnly = 0x40;
inline constexpr uint32_t kOpenExclusive = 0x10;

// Codes left in LastError by page-level and inner-file operations.
inline constexpr int32_t kErrWrongPassword = -1;
inline constexpr int32_t kErrReadPageHeader = -7;
inline constexpr int32_t kErrWritePageHeader = -8;
inline constexpr int32_t kErrReadPageData = -9;
inline constexpr int32_t kErrWritePageData = -10;
inline constexpr int32_t kErrPageChecksum = -11;
inline constexpr int32_t kErrDecipher = -12;
inline constexpr int32_t kErrEncipher = -13;
inline constexpr int32_t kErrCannotReplace = -16;
inline constexpr int32_t kErrDiskFull = -17;
// A change asked of a container (or a handle) that is open read-only.
inline constexpr int32_t kErrReadOnly = -20;

// A page in memory: its header and a buffer of page-data-size bytes.
struct TFFPage {
  TPageHeader Header;
  std::vector<uint8_t> Data;
};

class TPageFileManager {
 public:
  // mode kOpenCreate creates the file; otherwise bits 0..1 zero mean
  // read-only and kOpenExclusive means exclusive. pageSize, extentPageCount
  // and partFileSize matter only when creating (partFileSize -1: the default
  // of the volume). The file is one of env.
  TPageFileManager(const std::string& fileName, uint32_t mode, std::string_view password, std::string_view question,
                   std::string_view answer, bool inMemory, int32_t pageSize, int32_t extentPageCount,
                   int64_t partFileSize, TEnvironment& env = SystemEnvironment());
  ~TPageFileManager();

  int32_t GetPageDataSize() const { return FHeader.PageSize - kPageHeaderSize; }
  // Whether the file (behind a stub or not) opens as a chain of container
  // parts whose logical stream starts with a valid container header. Reads
  // only; false for a file that is missing or cannot be read.
  static bool IsContainerFile(const std::string& fileName, TEnvironment& env = SystemEnvironment());

  // size < 0: the full page data; 0: the header alone. An empty key means
  // the container's page key.
  bool ReadPage(TFFPage& page, int32_t pageNo, int32_t size = -1, std::string_view key = {},
                bool ignoreEncrypted = false);
  bool WritePage(const TFFPage& page, int32_t pageNo, int32_t size = -1, std::string_view key = {});
  // Consecutive whole pages from firstPageNo on, in one transfer: page i
  // gets headers[i] and the page data at data[i].
  bool WritePages(int32_t firstPageNo, const std::vector<TPageHeader>& headers, const std::vector<const uint8_t*>& data,
                  std::string_view key = {});
  // Reads the page data of each page into data[i], in one transfer: the
  // number of leading pages read, with LastError telling why the next one
  // failed (the data of that page and the pages after it is undefined).
  size_t ReadPages(int32_t firstPageNo, const std::vector<uint8_t*>& data, std::string_view key = {});
  // With saveHeader false the header is saved by the next page write (in
  // the same transfer when that write starts at page 1, right behind page
  // 0), or by FlushSFHeader, whichever comes first.
  bool AppendPages(int32_t count, bool saveHeader = true);
  void LoadSFHeader();
  void SaveSFHeader();
  // Saves the header if an append left it unsaved.
  void FlushSFHeader();
  TFFPage AllocPageBuffer() const;

  TSingleFileHeader& Header() { return FHeader; }
  const TSingleFileHeader& Header() const { return FHeader; }
  const std::string& Key() const { return FKey; }
  TESFSHugeFile& ESFSFile() { return *FESFSFile; }
  const std::string& FileName() const { return FFileName; }
  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  bool InMemory() const { return FInMemory; }
  int32_t LastError() const { return FLastError; }
  // The kind of failure callers act on: a full disk, or any other.
  TErrorKind LastErrorKind() const { return FLastError == kErrDiskFull ? ekDiskFull : ekOther; }
  void SetLastError(int32_t code) { FLastError = code; }

  // Replaces the password header, keeping the data key; saves the header.
  void SetPasswordHeader(const TPasswordHeader& header);
  // Takes over another container's password header, cipher and page key, so
  // that pages enciphered there stay valid here; saves the header.
  void AdoptEncryption(const TSingleFileHeader& source, const std::string& key);
  // Free bytes on the volume that holds the file (free memory when the file
  // is in memory); -1 when unknown.
  int64_t DiskFree() const;
  void FlushFileBuffers();
  void SetInMemory(bool inMemory);
  // Deciphers size bytes in place by encType (0 plain, 1 Rijndael) with the
  // key string (empty: the container's page key). False for an unknown type
  // or when there is no key.
  bool DecodeBuffer(uint8_t* buffer, int32_t size, std::string_view key, uint8_t encType);
  // Rename or delete every part of the file (see TESFSHugeFile); false when
  // the file is read-only or the names cannot be used.
  bool RenameFile(const std::string& newName);
  bool DeleteFile();
  // Replaces the whole container with a copy written by SaveToStream and
  // takes over its header, deriving the page key from the password this
  // manager was opened with. The copy's part header, container header and
  // password are checked first: when they fail it raises and the container
  // stays as it was. The managers built over this one must be made anew.
  void LoadFromStream(std::istream& stream);

 private:
  void Create(std::string_view password, std::string_view question, std::string_view answer, int32_t pageSize,
              int32_t extentPageCount);
  void Open(std::string_view password);
  // Signature, checksum and counts of a container header, for a logical
  // stream of the given size.
  static bool IsValidHeader(const TSingleFileHeader& header, int64_t logicalSize);
  // The page key of a header: empty when it is not encrypted; raises when
  // the password does not unlock it.
  std::string PageKeyFor(const TSingleFileHeader& header, std::string_view password) const;
  // Checks stored page data against its header and deciphers it in place.
  bool DecodePage(const TPageHeader& header, uint8_t* data, int32_t size, std::string_view key, bool ignoreEncrypted);
  // Pages from firstPageNo on, size data bytes each, with one transfer; the
  // headers get the checksums of the data as stored.
  bool WriteRun(int32_t firstPageNo, const TPageHeader* headers, const uint8_t* const* data, size_t count,
                int32_t size, std::string_view key);
  // The cipher of a page key string. Each page is still enciphered from the
  // initial vector; only the key schedule, costly to derive, is kept for the
  // key used last.
  const TRijndaelCipher& CipherFor(std::string_view key);
  // Transfers of page headers and data from firstPageNo on.
  bool WriteImages(int32_t firstPageNo, const TBufferList& buffers);
  int64_t ReadImages(int32_t firstPageNo, const TBufferList& buffers);

  std::unique_ptr<TESFSHugeFile> FESFSFile;
  TEnvironment& FEnv;
  std::string FFileName;
  bool FInMemory;
  TSingleFileHeader FHeader{};
  bool FReadOnly = false;
  bool FExclusive = false;
  std::string FKey;
  std::string FPassword;
  // Bytes of page 0 behind the header, to write page 0 whole; and whether
  // the header in memory still waits to be saved.
  std::vector<uint8_t> FPageZeroTail;
  bool FHeaderPending = false;
  int32_t FLastError = 0;
  // The headers, and the enciphered data, of the pages in transfer.
  std::vector<TPageHeader> FHeaders;
  std::vector<uint8_t> FCipherText;
  std::string FCipherKey;
  std::unique_ptr<TRijndaelCipher> FCipher;
};

// Checksum of stored page data of the given kind; false for an unknown kind.
bool PageChecksum(uint8_t crcType, const void* data, size_t size, uint32_t& crc);
