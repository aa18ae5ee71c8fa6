// The system folder from the environment.
#include "standins/kernel/system_folder.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "standins/kernel/kernel.h"

namespace kernel {

uint32_t GetSystemDirectory(char* buffer, uint32_t size) {
  const char* value = std::getenv(kSystemFolderVariable);
  std::string folder = value != nullptr ? value : "";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) {
    SetLastError(kErrFileNotFound);
    return 0;
  }
  const auto length = static_cast<uint32_t>(folder.size());
  // The terminator needs room too, so a buffer of exactly length bytes is too small: "/opt/sys"
  // (8) needs 9.
  if (buffer == nullptr || size <= length) return length + 1;
  std::memcpy(buffer, folder.c_str(), length + 1);
  return length;
}

}  // namespace kernel
