// For fuzz targets: a scratch folder of the target's own in the temporary folder (TMPDIR, else
// /tmp), made on first use and removed when the target ends, so that fuzzing leaves nothing
// behind. Header-only.
#pragma once
#include <limits.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace brev_testing {

// The folder, named NAME-XXXXXX; aborts when none can be made (the target cannot run).
inline const char* FuzzScratchFolder(const char* name) {
  // A plain array: it still holds the path when the removal runs at exit, after the
  // destructors of the other statics.
  static char folder[PATH_MAX] = "";
  if (folder[0] == '\0') {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) std::abort();
    const std::string pattern = (base / (std::string(name) + "-XXXXXX")).string();
    if (pattern.size() >= sizeof folder) std::abort();
    std::memcpy(folder, pattern.c_str(), pattern.size() + 1);
    if (mkdtemp(folder) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
  }
  return folder;
}

}  // namespace brev_testing
