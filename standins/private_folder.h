// The per-user folder where stand-ins of OS services keep what the OS keeps per user
// session (sockets of pipes, shared name tables, the desktop registry): a folder of their own
// in the session's private folder (interfaces/session_folder.h), which no other user can
// make or enter. It must be a real folder owned by the user and closed to others, or nothing
// of another user could be trusted in it.
#pragma once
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

// Creates the folder (0700) unless it exists, then checks it.
inline bool EnsurePrivateFolder(const std::string& path) {
  return !path.empty() && session_folder::EnsurePrivateFolder(path);
}

}  // namespace standin_folder
