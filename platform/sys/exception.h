// The common base of every failure the system raises: a message text, raised
// and caught like any exception. Subclasses name the kind of failure.
#pragma once

#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>

// The situations a caller acts on, whichever class raised them: ask for the
// password again, offer a repair, open read-only, free some space, wait for
// the other writer. The message text is for people and is never parsed;
// ekOther is every other failure.
enum TErrorKind : uint8_t {
  ekOther,
  ekWrongPassword,  // the file is enciphered with another password
  ekDamagedFile,    // the file is not what it should be: a broken header, page or chain
  ekReadOnly,       // the file, or the database, can only be read
  ekDiskFull,       // no space is left on the volume, or within the container
  ekMissingFile,    // the file does not exist
  ekInUse,          // another process holds the file for writing
};

class Exception : public std::exception {
public:
  explicit Exception(std::string message, TErrorKind kind = ekOther) : FMessage(std::move(message)), FKind(kind) {}
  const std::string& Message() const noexcept { return FMessage; }
  TErrorKind Kind() const noexcept { return FKind; }
  const char* what() const noexcept override { return FMessage.c_str(); }

protected:
  std::string FMessage;
  TErrorKind FKind;
};

// A text that cannot be read as the number, date or time it should hold.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A file that cannot be opened, read or written.
class EInOutError : public Exception {
public:
  using Exception::Exception;
};

// The kind of a failed write or resize by its errno: out of space on the
// volume, of the user's quota, or past the largest file size, else other.
inline TErrorKind WriteErrorKind(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? ekDiskFull : ekOther;
}

// An integer or floating-point division by zero.
class EDivByZero : public Exception {
public:
  EDivByZero() : Exception("Division by zero") {}
};
