// For the framework tests: a private runtime, temporary and data folder per test program,
// so that named objects, window-system state and files of parallel runs never meet.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace framework_testing {

class PrivateFolders : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/brevfw-XXXXXX";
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

inline PrivateFolders* Folders() {
  static PrivateFolders* env =
      static_cast<PrivateFolders*>(::testing::AddGlobalTestEnvironment(new PrivateFolders));
  return env;
}

// The Windows-model spelling of a POSIX path: /tmp/x is Z:\tmp\x.
inline std::string Win(const std::string& posix) {
  std::string out = posix[0] == '/' ? "Z:" : "";
  for (char c : posix) out.push_back(c == '/' ? '\\' : c);
  return out;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A fresh folder under the program's root.
inline std::string NewFolder(const std::string& name) {
  const std::string path = Folders()->root() + "/" + name;
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace framework_testing
