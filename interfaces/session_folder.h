// The session's private folder: where the processes of one user meet and keep what no other
// user may reach or take first (the RPC stand-in's sockets, named shared memory, the window
// system's shared state, the kernel stand-in's objects). The platform library and the
// stand-ins choose it here, so that they always agree.
//
// With XDG_RUNTIME_DIR set (an absolute path) the folder is that one, which must be a folder
// of the user that nobody else may write into; otherwise nothing is used and the answer names
// it. Without XDG_RUNTIME_DIR the folder is one the user's processes made with a random name in
// the temporary folder (mkdtemp, mode 0700), recorded as the link "brevoran-runtime" in the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share) so that every process of the user
// finds the same one. A recorded folder that is gone, or that is not the user's alone (after a
// restart somebody else may have made one of that name), is never used: a fresh one replaces
// it. Nothing of another user's making is ever used, and no fixed name in a shared folder can be
// taken first.
//
// Any thread. Header-only: each library that includes it keeps its own small cache.
#pragma once
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace session_folder {

inline constexpr char kRecordName[] = "brevoran-runtime";  // in the user's data folder
inline constexpr char kRecordLockName[] = "brevoran-runtime.lock";
inline constexpr char kFreshFolderPattern[] = "brevoran-XXXXXX";  // in the temporary folder

struct Choice {
  std::string folder;   // the session's private folder; empty when there is none
  std::string problem;  // without one: the folder that is not the user's alone, or where no
                        // private folder could be made
};

// A real folder (not a link) of the user that nobody else may enter.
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

// A folder of the user that nobody else may write into (links followed: the session names it).
inline bool IsUsersOwnFolder(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

namespace detail {

inline std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : "";
}

inline std::string DataHome() {
  std::string data = AbsoluteVariable("XDG_DATA_HOME");
  if (!data.empty()) return data;
  std::string home = AbsoluteVariable("HOME");
  if (home.empty()) {
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
      return "";
    home = found->pw_dir;
  }
  return home + "/.local/share";
}

inline std::string TemporaryFolder() {
  std::string tmp = AbsoluteVariable("TMPDIR");
  return tmp.empty() ? "/tmp" : tmp;
}

// The folder and its missing parents, those made here with mode 0700.
inline bool MakeFolders(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The folder the record names, when the record is a link of ours and the folder is private.
inline std::string RecordedFolder(const std::string& record) {
  struct stat st;
  if (lstat(record.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid != geteuid()) return "";
  char target[PATH_MAX];
  const ssize_t n = readlink(record.c_str(), target, sizeof target - 1);
  if (n <= 0 || target[0] != '/') return "";
  const std::string folder(target, size_t(n));
  return IsPrivateFolder(folder) ? folder : "";
}

// The recorded folder, made and recorded first when there is none to be used. Under a lock,
// so that processes starting together agree on one.
inline Choice ChooseRecorded(const std::string& dataHome, const std::string& tmp) {
  Choice c;
  // The record is checked when read (a link of ours to a private folder of ours), so a data
  // folder shared with the user's group does no harm; one open to every user is refused.
  struct stat st;
  if (dataHome.empty() || !MakeFolders(dataHome) || stat(dataHome.c_str(), &st) != 0 ||
      st.st_uid != geteuid() || (st.st_mode & 002) != 0) {
    c.problem = dataHome.empty() ? "~/.local/share" : dataHome;
    return c;
  }
  const std::string record = dataHome + "/" + kRecordName;
  c.folder = RecordedFolder(record);
  if (!c.folder.empty()) return c;
  const std::string lockPath = dataHome + "/" + kRecordLockName;
  const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    if (lock >= 0) close(lock);
    c.problem = dataHome;
    return c;
  }
  c.folder = RecordedFolder(record);  // made meanwhile by another process
  if (c.folder.empty()) {
    std::string fresh = tmp + "/" + kFreshFolderPattern;
    const std::string link = record + ".new" + std::to_string(getpid());
    unlink(link.c_str());
    if (mkdtemp(fresh.data()) == nullptr) {
      c.problem = tmp;
    } else if (symlink(fresh.c_str(), link.c_str()) != 0 ||
               rename(link.c_str(), record.c_str()) != 0) {
      unlink(link.c_str());
      rmdir(fresh.c_str());
      c.problem = dataHome;
    } else {
      c.folder = fresh;
    }
  }
  flock(lock, LOCK_UN);
  close(lock);
  return c;
}

}  // namespace detail

// The session's private folder for the current environment, or the problem.
inline Choice Choose() {
  Choice c;
  const std::string runtime = detail::AbsoluteVariable("XDG_RUNTIME_DIR");
  if (!runtime.empty()) {
    if (IsUsersOwnFolder(runtime)) {
      c.folder = runtime;
    } else {
      c.problem = runtime;
    }
    return c;
  }
  // The recorded folder is looked up once per environment while it stays private.
  struct Cache {
    std::mutex lock;
    std::string dataHome, tmp, folder;
  };
  static Cache* cache = new Cache;
  const std::string dataHome = detail::DataHome(), tmp = detail::TemporaryFolder();
  std::lock_guard<std::mutex> hold(cache->lock);
  if (cache->dataHome == dataHome && cache->tmp == tmp && !cache->folder.empty() &&
      IsPrivateFolder(cache->folder)) {
    c.folder = cache->folder;
    return c;
  }
  c = detail::ChooseRecorded(dataHome, tmp);
  cache->dataHome = dataHome;
  cache->tmp = tmp;
  cache->folder = c.folder;
  return c;
}

// The session's private folder, or "" when there is none.
inline std::string Folder() { return Choose().folder; }

}  // namespace session_folder
