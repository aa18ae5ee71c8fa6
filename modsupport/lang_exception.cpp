/*
 * Implements the exception classes. The base owns its message and hands it out through what() as a
 * pointer into that string, or through message() as a copy. The assertion exception builds its
 * text once, in its constructor.
 */
#include "modsupport/lang_exception.h"

#include <utility>

namespace com::scribane::lang {

Exception::Exception(std::string message) : message_(std::move(message)) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept { return message_.c_str(); }
std::string Exception::message() const { return message_; }
void Exception::setMessage(std::string message) { message_ = std::move(message); }

namespace {
std::string AssertionMessage(const std::string& file, int32_t line, const std::string& expression,
                             const std::string& text) {
  std::string m = "Assertion failed at " + file + "#" + std::to_string(line);
  if (!text.empty()) m += ": " + text;
  return m + " (" + expression + ")";
}
}  // namespace

AssertionException::AssertionException(const std::string& file, int32_t line,
                                       const std::string& expression, const std::string& text)
    : Exception(AssertionMessage(file, line, expression, text)) {}
AssertionException::~AssertionException() = default;

}  // namespace com::scribane::lang
