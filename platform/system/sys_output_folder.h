// A folder that a program writes files into for the user to open (the demos' pages), named by
// the user or a default one. Another user may be able to write in or near it, so:
//   - the folder is refused when another user owns it, when others may write into it and it
//     has no sticky bit, or when the name given is a link that another user (root aside) made;
//   - once accepted it is held open, and every file goes into that folder, whatever its name
//     comes to point to;
//   - each file is made new under a random name relative to the folder held open, exclusively
//     and without following a link (0644 less the umask), written and synced through its
//     descriptor and renamed into place in one step; something else at its name (a link,
//     another user's file) is taken away first, never written through;
//   - folders made inside it are checked by the same rule.
// One thread at a time per object.
#pragma once
#include <sys/types.h>

#include <string>

class OutputFolder {
 public:
  OutputFolder() = default;
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Opens the folder at path, making it and its missing parents first with the given mode
  // (before the umask). False with the reason in *why (a phrase: "it is another user's
  // folder") when it cannot be made or opened, or is refused.
  bool Open(const std::string& path, mode_t makeMode, std::string* why);
  // Writes bytes to the file at relative (parts separated by '/', none of them "." or "..";
  // missing folders are made with the mode given to Open). False with the reason in *why.
  bool Write(const std::string& relative, const std::string& bytes, std::string* why);

  bool IsOpen() const { return fd_ >= 0; }
  // The path given to Open.
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  mode_t makeMode_ = 0700;
  std::string path_;
};

// Why a folder with this status may not receive files, or "" when it may: it is another
// user's, or others may write into it without the sticky bit.
std::string OutputFolderRefusal(const struct stat& folder);
