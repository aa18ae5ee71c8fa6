// Test helpers of the system layer: a private temporary folder per test, scoped environment
// changes and SysPath conveniences.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/system/sys_path.h"

namespace sys_test {

struct PathDeleter {
  void operator()(SysPath* p) const { PATH_Free(p); }
};
using PathPtr = std::unique_ptr<SysPath, PathDeleter>;

inline PathPtr Path(const std::string& utf8) { return PathPtr(PATH_FromUtf8(utf8.c_str())); }

inline std::string Text(const SysPath* p) {
  char buffer[2048];
  if (PATH_ToUtf8(p, buffer, sizeof buffer) != kSysOk) return "<error>";
  return buffer;
}

// The Windows-model spelling of a POSIX path: /tmp/x is Z:\tmp\x.
inline std::string Win(const std::string& posix) {
  std::string out = posix[0] == '/' ? "Z:" : "";
  for (char c : posix) out.push_back(c == '/' ? '\\' : c);
  return out;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/brev_sys_XXXXXX";
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // Permissions changed by a test must not keep the folder alive.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rest) const { return path_ + "/" + rest; }
  std::string win() const { return Win(path_); }
  std::string win(const std::string& rest) const {
    std::string r = Win(path_) + "\\";
    for (char c : rest) r.push_back(c == '/' ? '\\' : c);
    return r;
  }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets (or, with nullopt, removes) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    const char* old = getenv(name);
    if (old != nullptr) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace sys_test
