// For tests: a private runtime folder per test program run, so that tests running in
// parallel never see each other's pipes. Sets XDG_RUNTIME_DIR and TMPDIR before any test.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace rpc::test {

class PrivateRuntimeEnvironment : public ::testing::Environment {
 public:
  PrivateRuntimeEnvironment() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/brevt-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    const std::string run = root_ + "/run";
    const std::string tmp = root_ + "/tmp";
    mkdir(run.c_str(), 0700);
    mkdir(tmp.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
  }
  ~PrivateRuntimeEnvironment() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// Installs the environment once per program; returns it.
inline PrivateRuntimeEnvironment* InstallPrivateRuntime() {
  static PrivateRuntimeEnvironment* env = static_cast<PrivateRuntimeEnvironment*>(
      ::testing::AddGlobalTestEnvironment(new PrivateRuntimeEnvironment));
  return env;
}

}  // namespace rpc::test
