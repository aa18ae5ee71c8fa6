// Test helper: where the sample installation is, a private copy of it for a test that
// changes files, and a listing that shows whether a run changed it (tests and demos only read
// it: what they write goes into private copies and the user's own folders).
#pragma once
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// Every entry of the installation with its type and mode, owner, size and time of change, in
// order: a file or folder made, removed, written or given another mode changes it (a folder's
// time changes with its entries).
inline std::vector<std::string> Listing() {
  namespace fs = std::filesystem;
  std::vector<std::string> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator e(Folder(), error), end; !error && e != end;
       e.increment(error)) {
    struct stat st;
    if (lstat(e->path().c_str(), &st) != 0) continue;
    entries.push_back(e->path().string() + " " + std::to_string(st.st_mode) + " " +
                      std::to_string(st.st_uid) + " " + std::to_string(st.st_size) + " " +
                      std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace sample_installation
