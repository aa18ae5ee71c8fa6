// The per-user folder where stand-ins of OS services keep what the OS keeps per user
// session (sockets of pipes, shared name tables, the desktop registry). It must be a real
// folder owned by the user and closed to others, or nothing of another user could be
// trusted in it.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace standin_folder {

// $XDG_RUNTIME_DIR/brevoran-<name>, else <TMPDIR or /tmp>/brevoran-<name>-<uid>.
inline std::string PrivateFolderPath(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/brevoran-" + name;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
  return base + "/brevoran-" + name + "-" + std::to_string(geteuid());
}

// Whether the path is a real folder (not a link) owned by the user with no group or
// other rights.
inline bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Creates the folder (0700) unless it exists, then checks it.
inline bool EnsurePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivateFolder(path);
}

}  // namespace standin_folder
