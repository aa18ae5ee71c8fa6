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
inline std::filesystem::path CopyTo(const std::filesystem::path& destination) {
  std::filesystem::create_directories(destination);
  std::filesystem::copy(
      Folder(), destination,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  return destination;
}

}  // namespace sample_installation
