// For the kernel tests: a private runtime folder per test program, so that named objects and
// the registry of parallel test runs never meet.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kernel_testing {

class PrivateRuntime : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/brevk-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    const std::string run = root_ + "/run";
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("TMPDIR", root_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

inline PrivateRuntime* Runtime() {
  static PrivateRuntime* env =
      static_cast<PrivateRuntime*>(::testing::AddGlobalTestEnvironment(new PrivateRuntime));
  return env;
}

}  // namespace kernel_testing
