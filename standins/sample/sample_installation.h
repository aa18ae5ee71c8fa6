// Test helper: where the sample installation is, and a private copy of it for a test that
// changes files.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sample_installation {

// The sample installation assembled by the build: the folder brev_use_sample gives the
// test, else the one under BREV_BUILD_DIR.
inline std::filesystem::path Folder() {
#ifdef BREV_SAMPLE_DIR
  return BREV_SAMPLE_DIR;
#else
  const char* build = std::getenv("BREV_BUILD_DIR");
  return std::filesystem::path(build ? build : ".") / "sample";
#endif
}

// Copies the whole installation into destination (created when missing); answers the copy.
// Each file is written beside its target and renamed over it, so a library a test still has
// loaded from an earlier copy keeps its own bytes.
inline std::filesystem::path CopyTo(const std::filesystem::path& destination) {
  namespace fs = std::filesystem;
  const fs::path source = Folder();
  fs::create_directories(destination);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
    const fs::path target = destination / fs::relative(entry.path(), source);
    if (entry.is_directory()) {
      fs::create_directories(target);
    } else if (entry.is_regular_file()) {
      fs::path fresh = target;
      fresh += ".copying";
      fs::copy_file(entry.path(), fresh, fs::copy_options::overwrite_existing);
      fs::rename(fresh, target);
    }
  }
  return destination;
}

}  // namespace sample_installation
