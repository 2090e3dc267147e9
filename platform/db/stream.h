// TStream: the byte stream through which BLOB values are read and written,
// and TMemoryStream, a stream over a growable block of memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum TStreamOrigin { soFromBeginning, soFromCurrent, soFromEnd };

class TStream {
public:
  virtual ~TStream() = default;
  // Bytes read or written, fewer at the end of the stream.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // The new position.
  virtual int64_t Seek(int64_t offset, TStreamOrigin origin) = 0;
  int64_t Position() { return Seek(0, soFromCurrent); }
  int64_t Size();

  // The whole content, and replacing it.
  std::string ReadAll();
  void WriteAll(std::string_view data);
};

class TMemoryStream : public TStream {
public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TStreamOrigin origin) override;
  // Cuts the content at the position.
  void Truncate() { FData.resize(static_cast<size_t>(FPosition)); }
  void Clear() { FData.clear(); FPosition = 0; }
  const std::string& Data() const { return FData; }

private:
  std::string FData;
  int64_t FPosition = 0;
};
