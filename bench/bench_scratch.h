// The files a benchmark hands to the programs it compares with (texts, word lists, a built
// lexicon) go into a new folder of the run's own, made in TMPDIR (else /tmp) by the suite's one
// way (platform/system/sys_output_folder.h): a fixed name there would be met by another user's
// run, which could neither write nor read it, or would read the other user's file instead.
// Every file is made and written relative to the folder's descriptor, and the folder is removed
// with what it holds at the end. Main thread only.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/system/sys_output_folder.h"

namespace brev_bench {

class Scratch {
 public:
  Scratch() = default;
  ~Scratch() {
    std::string ignored;
    if (folder_.IsOpen()) folder_.Remove(&ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Makes the folder, named prefix and random digits; false with a sentence that says why in
  // *why (a TMPDIR another user could change is refused).
  bool Make(const std::string& prefix, std::string* why) {
    const char* tmp = std::getenv("TMPDIR");
    std::error_code ignored;
    const std::string parent =
        std::filesystem::absolute(tmp != nullptr && *tmp != 0 ? tmp : "/tmp", ignored)
            .lexically_normal()
            .string();
    std::string reason;
    const OutputFolderOpen opened = folder_.OpenNew(parent, prefix, &reason);
    if (opened == OutputFolderOpen::kOpen) return true;
    *why = OutputFolderMessage("the temporary folder", opened, reason, parent);
    return false;
  }
  // Writes bytes to the file name in the folder: its path, or "" with the reason in *why.
  std::string Write(const std::string& name, const std::string& bytes, std::string* why) {
    if (!folder_.Write(name, bytes, why)) return "";
    return Path(name);
  }
  // The path of name in the folder, for a program the benchmark runs.
  std::string Path(const std::string& name) const { return folder_.path() + "/" + name; }
  bool IsMade() const { return folder_.IsOpen(); }
  // Removes the folder with what it holds; false with the reason in *why when something stays.
  bool Remove(std::string* why) {
    if (!folder_.IsOpen()) return true;
    if (folder_.Remove(why)) return true;
    *why = folder_.path() + ": " + *why;
    return false;
  }

 private:
  OutputFolder folder_;
};

}  // namespace brev_bench
