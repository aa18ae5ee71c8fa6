// The per-user folder where stand-ins of OS services keep what the OS keeps per user
// session (sockets of pipes, shared name tables, the desktop registry): a folder of their own
// in the session's private folder (interfaces/session_folder.h), which no other user can
// make or enter. It must be a real folder owned by the user and closed to others, or nothing
// of another user could be trusted in it.
#pragma once
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// "is read-only (<why>)" when the user may not make anything in the folder, else "".
inline std::string ReadOnlyFolder(const std::string& path) {
  if (faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return "";
  return std::string("is read-only (") + std::strerror(errno) + ")";
}

// Why the user has no data folder to record a runtime folder in: neither XDG_DATA_HOME nor
// HOME names one, and the account entry gives no home folder either (an arbitrary user id in a
// container has none).
inline std::string WhyNoDataFolder() {
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  const uid_t user = geteuid();
  const bool entry =
      getpwuid_r(user, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr;
  return "no data folder to record it in (neither XDG_DATA_HOME nor HOME is set to an absolute "
         "path, and user " +
         std::to_string(user) +
         (entry ? "'s account entry names no home folder)" : " has no account entry)");
}

// Why the session has no private folder, for a tool to say: the folder that was asked for and
// what is wrong with it ("the runtime folder /run/x (XDG_RUNTIME_DIR) does not exist"), or
// where its way stops ("the runtime folder /x/none/rt (XDG_RUNTIME_DIR) cannot be reached:
// /x/none does not exist"), or what is missing to make one; "" when the session has one.
inline std::string WhyNoSessionFolder() {
  const session_folder::Choice choice = session_folder::Choose();
  if (!choice.folder.empty()) return "";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string tried = runtime != nullptr && runtime[0] == '/' ? runtime : "";
  if (tried.empty() && session_folder::detail::DataHome().empty())
    return "XDG_RUNTIME_DIR is not set, and no runtime folder could be made: " + WhyNoDataFolder();
  // The folder tried as the walk names what it meets: no empty or "." names.
  std::string walked;
  for (size_t from = 1; from <= tried.size();) {
    size_t slash = tried.find('/', from);
    if (slash == std::string::npos) slash = tried.size();
    const std::string name = tried.substr(from, slash - from);
    if (!name.empty() && name != ".") walked += "/" + name;
    from = slash + 1;
  }
  if (walked.empty()) walked = "/";
  // On the way to a folder, the super-user's folders are as good as the user's.
  const bool onTheWay = !tried.empty() && choice.problem != walked;
  std::string what = "cannot be used";
  struct stat st;
  if (lstat(choice.problem.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != 0 &&
      st.st_uid != geteuid()) {
    what = "is a link of another user";
  } else if (stat(choice.problem.c_str(), &st) != 0) {
    const int error = errno;
    what = error == ENOENT ? "does not exist"
                           : std::string("cannot be reached: ") + std::strerror(error);
    // Without XDG_RUNTIME_DIR the missing folders on the way are made: the nearest folder there
    // may be why they were not.
    std::string there =
        tried.empty() && error == ENOENT && choice.problem[0] == '/' ? choice.problem : "/";
    bool found = false;
    while (!found && there != "/") {
      const size_t slash = there.rfind('/');
      there = slash == std::string::npos || slash == 0 ? "/" : there.substr(0, slash);
      found = stat(there.c_str(), &st) == 0;
      if (!found && errno != ENOENT) break;
    }
    if (const std::string why = found ? ReadOnlyFolder(there) : ""; !why.empty())
      what += ", and cannot be made: " + there + " " + why;
  } else if (!S_ISDIR(st.st_mode)) {
    what = "is not a folder";
  } else if (st.st_uid != geteuid() && (st.st_uid != 0 || !onTheWay)) {
    what = "belongs to another user";
  } else {
    // Who may write into it, read on the folder itself (its mode and its access ACL).
    std::string entry;
    struct stat now;
    const folder_walk::Writers writers =
        folder_walk::WritersOfFolderAt(choice.problem, &now, &entry);
    switch (writers) {
      case folder_walk::Writers::kOwner:
        if (const std::string why = ReadOnlyFolder(choice.problem); !why.empty()) what = why;
        break;
      case folder_walk::Writers::kEveryone: what = "may be written into by other users"; break;
      case folder_walk::Writers::kGroup:
        what = "may be written into by others in its group (chmod g-w " + choice.problem +
               " mends that)";
        break;
      case folder_walk::Writers::kAclEntry:
        what = "may be written into by others: its access ACL lets " + entry + " write into it";
        break;
      case folder_walk::Writers::kAclUnknown:
        what = "may be written into by others: its access ACL " + entry;
        break;
    }
  }
  if (tried.empty())
    return "XDG_RUNTIME_DIR is not set, and no runtime folder could be made: " + choice.problem +
           " " + what;
  const std::string lead = "the runtime folder " + walked + " (XDG_RUNTIME_DIR) ";
  return onTheWay ? lead + "cannot be reached: " + choice.problem + " " + what : lead + what;
}

// Creates the folder (0700) unless it exists, then checks it.
inline bool EnsurePrivateFolder(const std::string& path) {
  return !path.empty() && session_folder::EnsurePrivateFolder(path);
}

}  // namespace standin_folder
