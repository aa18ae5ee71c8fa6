// The per-user folder where stand-ins of OS services keep what the OS keeps per user
// session (sockets of pipes, shared name tables, the desktop registry): a folder of their own
// in the session's private folder (interfaces/session_folder.h), which no other user can
// make or enter. It must be a real folder owned by the user and closed to others, or nothing
// of another user could be trusted in it.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interfaces/session_folder.h"

namespace standin_folder {

// <session's private folder>/brevoran-<name>; "" when the session has no private folder.
inline std::string PrivateFolderPath(const std::string& name) {
  const std::string base = session_folder::Folder();
  return base.empty() ? std::string() : base + "/brevoran-" + name;
}

// Whether the path is a real folder (not a link) owned by the user with no group or
// other rights.
inline bool IsPrivateFolder(const std::string& path) {
  return !path.empty() && session_folder::IsPrivateFolder(path);
}

// Why the session has no private folder, for a tool to say: the folder that was asked for and
// what is wrong with it ("the runtime folder /run/x (XDG_RUNTIME_DIR) does not exist"); "" when
// the session has one.
inline std::string WhyNoSessionFolder() {
  const session_folder::Choice choice = session_folder::Choose();
  if (!choice.folder.empty()) return "";
  std::string what = "cannot be used";
  struct stat st;
  if (lstat(choice.problem.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != 0 &&
      st.st_uid != geteuid()) {
    what = "is a link of another user";
  } else if (stat(choice.problem.c_str(), &st) != 0) {
    what = errno == ENOENT ? "does not exist"
                           : std::string("cannot be reached: ") + std::strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    what = "is not a folder";
  } else if (st.st_uid != geteuid()) {
    what = "belongs to another user";
  } else if ((st.st_mode & 022) != 0) {
    what = "may be written into by other users";
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/')
    return "the runtime folder " + choice.problem + " (XDG_RUNTIME_DIR) " + what;
  return "XDG_RUNTIME_DIR is not set, and no runtime folder could be made: " + choice.problem +
         " " + what;
}

// Creates the folder (0700) unless it exists, then checks it.
inline bool EnsurePrivateFolder(const std::string& path) {
  return !path.empty() && session_folder::EnsurePrivateFolder(path);
}

}  // namespace standin_folder
