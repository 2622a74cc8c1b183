#pragma once

#include <exception>
#include <string>

namespace rtl {

// The base of every failure the program raises. It carries the program's own
// message, which the application's default handler shows to the user.
class Exception : public std::exception {
public:
  explicit Exception(std::string message);

  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

// A value that cannot be converted, such as a date outside the calendar's range.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A conversion of an object to a class it is not an instance of.
class EInvalidCast : public Exception {
public:
  using Exception::Exception;
};

// A system resource, such as a timer, that is not to be had.
class EOutOfResources : public Exception {
public:
  using Exception::Exception;
};

} // namespace rtl
