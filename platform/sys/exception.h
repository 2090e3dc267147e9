// The common base of every failure the system raises: a message text, raised
// and caught like any exception. Subclasses name the kind of failure.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

protected:
  std::string FMessage;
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

// An integer or floating-point division by zero.
class EDivByZero : public Exception {
public:
  EDivByZero() : Exception("Division by zero") {}
};
