// For the framework tests: a private runtime, temporary and data folder per test program,
// so that named objects, window-system state and files of parallel runs never meet.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "standins/testenv/private_folders.h"

namespace framework_testing {

using PrivateFolders = brev_testing::PrivateFolders;

inline PrivateFolders* Folders() { return brev_testing::InstallPrivateFolders(); }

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
