// Any bytes as a profile file: every read answers within its buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "standins/kernel/kernel.h"
#include "standins/testenv/fuzz_scratch.h"

// Each input is written as the profile file and read by all four query kinds at buffer sizes 0, 1,
// 2, 7 and 64. These reach the smallest-buffer branches of CopyList and CopyText, and every size
// stays within the 64-byte buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The path is built once per process; every run overwrites the same file.
  static std::string path = [] {
    return std::string(brev_testing::FuzzScratchFolder("kernel-profile-fuzz")) + "/profile.ini";
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  char buffer[64];
  for (uint32_t room : {0u, 1u, 2u, 7u, 64u}) {
    kernel::GetPrivateProfileString(nullptr, nullptr, "", buffer, room, path.c_str());
    kernel::GetPrivateProfileString("FR", nullptr, "", buffer, room, path.c_str());
    kernel::GetPrivateProfileString("FR", "1", "default  ", buffer, room, path.c_str());
    kernel::GetPrivateProfileString("UK", "title", nullptr, buffer, room, path.c_str());
  }
  return 0;
}
