// For the tests of the scripts: running a command line through bash in the tree's root and
// keeping its exit status, standard output and standard error apart; a command that hangs is
// ended. Test code only.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "standins/testenv/run_to_end.h"

namespace script_testing {

// The exit status (128 + the signal for one killed, -1 when it was timed out), standard
// output and standard error.
using Ran = brev_testing::RunResult;

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs `bash -c command` in the source tree's root; scratch is a folder for its output.
inline Ran Bash(const std::string& command, const std::string& scratch) {
  return brev_testing::RunToEnd(
      {"/bin/bash", "-c", "cd '" + std::string(BREV_SOURCE_DIR) + "' && " + command},
      brev_testing::RunIn(scratch));
}

// A new empty folder under the test's temporary folder.
inline std::string NewFolder(const std::string& name) {
  std::string dir = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
  if (mkdtemp(dir.data()) == nullptr) return "";
  return dir;
}

}  // namespace script_testing
