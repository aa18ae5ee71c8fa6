// For tests: private runtime, data and temporary folders per test program, so that pipes,
// named objects, window-system state and files of test programs running in parallel never
// meet. Sets XDG_RUNTIME_DIR, XDG_DATA_HOME and TMPDIR before the first test runs and removes
// the folders after the last. Header-only; used by the tests of the system and the stand-ins.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace brev_testing {

class PrivateFolders : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/brevt-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    for (const char* sub : {"/run", "/data", "/tmp"}) mkdir((root_ + sub).c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// Installs the folders once per program; returns them.
inline PrivateFolders* InstallPrivateFolders() {
  static PrivateFolders* env =
      static_cast<PrivateFolders*>(::testing::AddGlobalTestEnvironment(new PrivateFolders));
  return env;
}

}  // namespace brev_testing
