// For tests: an environment variable set (or removed) until the end of a scope, however the
// scope ends (a failed ASSERT returns from the test early), and then given back the value it
// had before, or removed again when it had none, so that no later test of the program sees
// what one test set. Header-only; the test's main thread (the environment is the process's).
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

namespace brev_testing {

class ScopedVariable {
 public:
  // Sets the variable to value; a null value removes it.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* was = std::getenv(name); was != nullptr) before_ = was;
    Set(value);
  }
  ScopedVariable(const char* name, const std::string& value)
      : ScopedVariable(name, value.c_str()) {}
  ~ScopedVariable() {
    if (before_) {
      setenv(name_.c_str(), before_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  // Sets it again within the scope (null removes it); the end of the scope still gives back
  // the value from before the scope.
  void Set(const char* value) {
    if (value != nullptr) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> before_;
};

}  // namespace brev_testing
