// Shared by the English module's fuzz targets: engine text buffers kept in memory, the
// module's coder installed, and a scratch file per process for the readers that take paths.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>

#include "modules/english/english_test_support.h"
#include "modules/english/lexicon_compiler.h"
#include "modules/english/source_coder.h"
#include "platform/system/sys_path.h"

namespace enfuzz {

inline void SetUpOnce() {
  static bool ready = [] {
    entest::InstallTextBuffers();
    LEXC_SetSuffixRuleCallback(MORPH_CodeSourceLine, nullptr);
    return true;
  }();
  (void)ready;
}

// Writes the bytes to this process's scratch file and answers its path.
inline std::string Scratch(const char* tag, const uint8_t* data, size_t size) {
  std::string path = "/tmp/brev_fuzz_" + std::string(tag) + "_" + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

}  // namespace enfuzz
