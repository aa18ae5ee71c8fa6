// Exception classes for the module code written with exceptions: a message-carrying base
// and the exception of a failed assertion, whose message names the place and the test.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace com::scribane::lang {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  ~Exception() override;
  const char* what() const noexcept override;
  // A copy of the message.
  virtual std::string message() const;
  void setMessage(std::string message);

 private:
  std::string message_;
};

// "Assertion failed at <file>#<line>: <text> (<expression>)", without ": <text>" when the
// text is empty.
class AssertionException : public Exception {
 public:
  AssertionException(const std::string& file, int32_t line, const std::string& expression,
                     const std::string& text);
  ~AssertionException() override;
};

}  // namespace com::scribane::lang
