// The on-disk records of the database container: the part header that opens
// every part file, the container header in page 0, the password header, the
// page header and the directory element. All fields are little-endian; the
// structures are laid out byte for byte as they are stored.
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the container format is little-endian");

#pragma pack(push, 1)

struct alignas(8) TESFSPartHeader {
  char Signature[8];       // "AAMVHFSS"
  int64_t PartSize;        // maximal size of one part file, header included
  char NextPartName[261];  // file name of the next part, empty in the last
  uint8_t Reserved[3];
};

struct alignas(4) TPasswordHeader {
  uint8_t Key[32];        // the data key, enciphered under the password
  uint8_t Pass[32];       // the password, enciphered under the control answer
  uint32_t KeyCRC;        // CRC-16 of the plain key
  uint32_t PassCRC;       // CRC-16 of the plain password buffer, 0 without answer
  uint8_t Question[100];  // control question, enciphered under the question key
};

struct alignas(4) TSingleFileHeader {
  char Signature[8];  // "AASFSSGN"
  uint32_t CRC;       // XOR of the 32-bit words at offsets 12..255
  float Version;
  int32_t PageSize;
  int32_t ExtentPageCount;
  int32_t HDRPageCount;
  int32_t GAMPageCount;
  int32_t PFSPageCount;
  int32_t DIRPageCount;
  int32_t DIRFirstPageNo;
  int32_t DIRElementsCount;
  int32_t TOTALPageCount;
  TPasswordHeader PasswordHeader;
  uint8_t EncMethod;  // 0 plain, 1 Rijndael
  uint8_t CompressionLevel;
  uint8_t Reserved[30];
};

struct alignas(4) TPageHeader {
  int32_t NextPageNo;
  uint32_t CRC;  // checksum of the data bytes as stored
  uint8_t PageType;
  uint8_t EncType;  // 0 plain, 1 Rijndael
  uint8_t CrcType;  // 0 XOR of words, 1 CRC-16
  uint8_t reserved1;
  uint8_t reserved2[20];
};

struct alignas(4) TDirectoryElement {
  int32_t FirstMapPageNo;
  int64_t FileSize;
  uint64_t CreationTime;  // FILETIME, UTC
  uint64_t LastModifiedTime;
  uint64_t LastAccessTime;
  uint32_t Attributes;
  int32_t ParentID;  // element number of the folder, -1 for the root
  uint32_t FileCRC;
  TPasswordHeader PasswordHeader;
  uint8_t IsFolder;
  uint8_t IsDeleted;
  uint8_t EncMethod;  // 1 when the file has its own password
  uint8_t Reserved1;
  char FileName[260];
  uint8_t Reserved2[28];
};

#pragma pack(pop)

static_assert(sizeof(TESFSPartHeader) == 280);
static_assert(sizeof(TPasswordHeader) == 172);
static_assert(sizeof(TSingleFileHeader) == 256);
static_assert(sizeof(TPageHeader) == 32);
static_assert(sizeof(TDirectoryElement) == 512);

inline constexpr char kPartSignature[8] = {'A', 'A', 'M', 'V', 'H', 'F', 'S', 'S'};
inline constexpr char kHeaderSignature[8] = {'A', 'A', 'S', 'F', 'S', 'S', 'G', 'N'};
inline constexpr float kContainerVersion = 2.8f;
inline constexpr float kLastAbsoluteOffsetsVersion = 2.601f;
inline constexpr int32_t kMinPageSize = 544;
inline constexpr int32_t kPageHeaderSize = sizeof(TPageHeader);
inline constexpr int32_t kMaxPasswordLength = 32;
inline constexpr int32_t kMaxQuestionLength = 100;
inline constexpr int32_t kMaxInnerNameLength = 259;

// Page types.
inline constexpr uint8_t ptDirectory = 1;
inline constexpr uint8_t ptGAM = 2;
inline constexpr uint8_t ptSGAM = 3;
inline constexpr uint8_t ptPFS = 4;
inline constexpr uint8_t ptPageMap = 5;
inline constexpr uint8_t ptData = 6;
