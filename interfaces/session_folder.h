// The session's private folder: where the processes of one user meet and keep what no other
// user may reach or take first (the RPC stand-in's sockets, named shared memory, the window
// system's shared state, the kernel stand-in's objects). The platform library and the
// stand-ins choose it here, so that they always agree.
//
// With XDG_RUNTIME_DIR set (an absolute path) the folder is that one, which must be a folder
// of the user that nobody else may write into; otherwise nothing is used and the answer names
// it. Without XDG_RUNTIME_DIR the folder is one the user's processes made with a random name in
// the temporary folder (mode 0700, whatever the umask, made through the temporary folder's
// descriptor once that one is found to be a folder no other user can change), recorded as the
// link "brevoran-runtime" in the user's data folder ($XDG_DATA_HOME, else ~/.local/share) so
// that every process of the user finds the same one. A recorded folder that is gone, or that is
// not the user's alone (after a restart somebody else may have made one of that name), is never
// used: a fresh one replaces it. Nothing of another user's making is ever used, and no fixed
// name in a shared folder can be taken first.
//
// Every folder named here is reached where no other user can change a name on the way
// (interfaces/folder_walk.h): a folder crossed that another user owns, or that others may write
// into without the sticky bit, or a link of another user's, refuses the folder. Others may
// write into a folder as folder_walk::WritersOf says (its group only when that group is not the
// user's alone; the entries of its access ACL, which the mode does not show); every folder made
// here is made 0700 whatever the umask. So a path
// checked here names the same folder when it is used again by name.
//
// Any thread. Header-only: each library that includes it keeps its own small cache.
#pragma once
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "interfaces/folder_walk.h"
#include "interfaces/lock_file.h"

namespace session_folder {

inline constexpr char kRecordName[] = "brevoran-runtime";  // in the user's data folder
inline constexpr char kRecordLockName[] = "brevoran-runtime.lock";
inline constexpr int64_t kRecordLockWaitMs = 5000;  // the longest wait for the record's lock
// A fresh folder in the temporary folder: the prefix and kFreshFolderLetters random letters.
inline constexpr char kFreshFolderPrefix[] = "brevoran-";
inline constexpr int kFreshFolderLetters = 6;

struct Choice {
  std::string folder;   // the session's private folder; empty when there is none
  std::string problem;  // without one: the folder that is not the user's alone, or where no
                        // private folder could be made
};

namespace detail {

// The folder opened (folder_walk::OpenWay) and its status: the descriptor, or -1 with the
// folder or link at fault in *problem.
inline int OpenChecked(const std::string& path, bool makeMissing, struct stat* st,
                       std::string* problem) {
  folder_walk::Refusal why;
  const int fd = folder_walk::OpenWay(path, makeMissing, &why);
  if (fd < 0) {
    *problem = why.path;
    return -1;
  }
  if (fstat(fd, st) != 0 || !S_ISDIR(st->st_mode)) {
    close(fd);
    *problem = path;
    return -1;
  }
  return fd;
}

// The folders whose way was walked and found to be one no other user can change, each with the
// folder it reached and the entries met in folders others may write into. While the name still
// reaches that folder, and those entries are still there (a name the user gives up in such a
// folder, another user can take), the way is the same: only the user and the super-user could
// have changed the rest. Then a few looks by name check it again.
struct Walk {
  dev_t device;
  ino_t inode;
  std::vector<folder_walk::SharedEntry> shared;
};
struct Walked {
  std::mutex lock;
  std::map<std::string, Walk> ways;
};

// Each library that includes this header has its own, gone when the library is unloaded or
// the process ends; null from then on (a look that comes at exit walks again, keeping nothing).
// Its end waits for a look that holds its lock, and says it is gone to the other threads.
struct WalkedStore {
  Walked walked;
  std::atomic<bool>* gone;
  ~WalkedStore() {
    std::lock_guard<std::mutex> hold(walked.lock);
    *gone = true;
  }
};
inline Walked* WalkedWays() {
  static std::atomic<bool> gone{false};  // trivially destroyed: readable once the store is gone
  static_assert(std::is_trivially_destructible_v<std::atomic<bool>>);
  static WalkedStore store{{}, &gone};
  return gone ? nullptr : &store.walked;
}

inline bool StillThere(const std::vector<folder_walk::SharedEntry>& entries) {
  for (const folder_walk::SharedEntry& entry : entries) {
    struct stat st;
    if (lstat(entry.path.c_str(), &st) != 0 || st.st_dev != entry.device ||
        st.st_ino != entry.inode || st.st_uid != entry.owner)
      return false;
  }
  return true;
}

// The folder the path reaches (links followed) and its status, on a way no other user can
// change: true, or false with the folder or link at fault in *problem.
inline bool ReachChecked(const std::string& path, struct stat* st, std::string* problem) {
  constexpr size_t kMostKept = 64;
  Walked* walked = WalkedWays();
  if (walked != nullptr && stat(path.c_str(), st) == 0 && S_ISDIR(st->st_mode)) {
    std::lock_guard<std::mutex> hold(walked->lock);
    const auto known = walked->ways.find(path);
    if (known != walked->ways.end() && known->second.device == st->st_dev &&
        known->second.inode == st->st_ino && StillThere(known->second.shared))
      return true;
  }
  Walk walk{};
  folder_walk::Refusal why;
  const int fd = folder_walk::OpenWay(path, false, &why, &walk.shared);
  if (fd < 0) {
    *problem = why.path;
    return false;
  }
  const bool folder = fstat(fd, st) == 0 && S_ISDIR(st->st_mode);
  close(fd);
  if (!folder) {
    *problem = path;
    return false;
  }
  walk.device = st->st_dev;
  walk.inode = st->st_ino;
  if (walked == nullptr) return true;
  std::lock_guard<std::mutex> hold(walked->lock);
  if (walked->ways.size() >= kMostKept) walked->ways.clear();
  walked->ways[path] = std::move(walk);
  return true;
}

}  // namespace detail

// A real folder (not a link) of the user that nobody else may enter, reached where no other
// user can change a name on the way.
inline bool IsPrivateFolder(const std::string& path) {
  struct stat st, named;
  std::string problem;
  if (!detail::ReachChecked(path, &st, &problem)) return false;
  // The name is not a link: it names that very folder.
  return st.st_uid == geteuid() && (st.st_mode & 077) == 0 && lstat(path.c_str(), &named) == 0 &&
         named.st_dev == st.st_dev && named.st_ino == st.st_ino;
}

// Makes the folder (0700, whatever the umask) unless something is at its name: true when it is
// there now, false with errno otherwise (EACCES when the folder that would hold it is one that
// another user could change, or its way is; the look's errno when what is at the name could not
// be looked at: EACCES, ELOOP, ENOTDIR, ...). It is made through the descriptor of the folder
// that holds it, reached on a way no other user can change.
inline bool MakePrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return true;
  if (errno != ENOENT) return false;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) {
    errno = EINVAL;
    return false;
  }
  folder_walk::Refusal why;
  const int parent = folder_walk::OpenWay(slash == 0 ? "/" : path.substr(0, slash), false, &why);
  if (parent < 0) {
    errno = folder_walk::IsRefusal(why.fault) ? EACCES : why.error != 0 ? why.error : ENOENT;
    return false;
  }
  bool made = fstat(parent, &st) == 0;
  if (made && !folder_walk::Unchangeable(parent, st, geteuid())) {
    made = false;
    errno = EACCES;
  } else if (made) {
    made = folder_walk::MakeFolder(parent, path.c_str() + slash + 1, 0700) == 0 || errno == EEXIST;
  }
  const int error = errno;
  close(parent);
  errno = error;
  return made;
}

// Makes the folder (MakePrivateFolder) unless it exists, then checks it.
inline bool EnsurePrivateFolder(const std::string& path) {
  return MakePrivateFolder(path) && IsPrivateFolder(path);
}

// "" when the folder is one of the user's that nobody else may write into, reached where no
// other user can change a name on the way (links followed when the user's or the
// super-user's: the session names the folder); else the folder or link at fault.
inline std::string WhyNotUsersOwnFolder(const std::string& path) {
  struct stat st;
  std::string problem;
  if (!detail::ReachChecked(path, &st, &problem)) return problem;
  if (st.st_uid != geteuid()) return path;
  // Who may write into it is read on the folder the path reaches now (its ACL with its mode).
  const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat now;
  const bool own = fd >= 0 && fstat(fd, &now) == 0 && now.st_dev == st.st_dev &&
                   now.st_ino == st.st_ino && now.st_uid == geteuid() &&
                   folder_walk::WritersOf(fd, now) == folder_walk::Writers::kOwner;
  if (fd >= 0) close(fd);
  return own ? "" : path;
}

inline bool IsUsersOwnFolder(const std::string& path) { return WhyNotUsersOwnFolder(path).empty(); }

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

// The folder the record names (in the open data folder), when the record is a link of ours to
// a private folder of ours.
inline std::string RecordedFolder(int data) {
  struct stat st;
  std::string folder;
  if (fstatat(data, kRecordName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode) ||
      st.st_uid != geteuid() || folder_walk::ReadLinkTarget(data, kRecordName, &folder) != 0 ||
      folder[0] != '/')
    return "";
  return IsPrivateFolder(folder) ? folder : "";
}

// Makes a new folder of the user's alone (0700, whatever the umask) with a fresh random name in
// the open folder, which no other user can change: true with its name, false with errno.
inline bool MakeFreshFolder(int folder, std::string* name) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char random[kFreshFolderLetters];
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return false;
    std::string candidate = kFreshFolderPrefix;
    for (const unsigned char byte : random) candidate += kLetters[byte % (sizeof kLetters - 1)];
    if (folder_walk::MakeFolder(folder, candidate.c_str(), 0700) == 0) {
      *name = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The recorded folder, made and recorded first when there is none to be used. Under a lock,
// so that processes starting together agree on one. The data folder and its missing parents
// are made (0700) on the way there.
inline Choice ChooseRecorded(const std::string& dataHome, const std::string& tmp) {
  Choice c;
  if (dataHome.empty()) {
    c.problem = "~/.local/share";
    return c;
  }
  // The record is checked when read (a link of ours to a private folder of ours), so a data
  // folder shared with the user's group does no harm; one open to every user is refused.
  struct stat st;
  const int data = OpenChecked(dataHome, true, &st, &c.problem);
  if (data < 0) return c;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closeData{data};
  if (st.st_uid != geteuid() || (st.st_mode & 002) != 0) {
    c.problem = dataHome;
    return c;
  }
  c.folder = RecordedFolder(data);
  if (!c.folder.empty()) return c;
  // Held by another process of the user for a moment only, while it records a folder: one that
  // keeps it longer is stuck.
  lock_file::Refusal refused;
  const int lock =
      lock_file::Take(data, kRecordLockName, lock_file::NowMs() + kRecordLockWaitMs, &refused);
  if (lock < 0) {
    c.problem = dataHome;
    return c;
  }
  c.folder = RecordedFolder(data);  // made meanwhile by another process
  if (c.folder.empty()) {
    // The fresh folder's name must stay the user's: the temporary folder is one where only its
    // owner (the user or the super-user) can rename what others made.
    // Named as the walk reached it, without links: the record then leads there through as
    // few links as can be, whatever led to the temporary folder.
    folder_walk::Refusal tmpRefusal;
    std::string reached;
    folder_walk::Way way;
    way.reached = &reached;
    const int tmpFolder = folder_walk::Open(tmp, way, &tmpRefusal);
    struct stat tmpStatus;
    std::string name;
    const std::string link = std::string(kRecordName) + ".new" + std::to_string(getpid());
    unlinkat(data, link.c_str(), 0);
    if (tmpFolder < 0) {
      c.problem = tmpRefusal.path;
    } else if (fstat(tmpFolder, &tmpStatus) != 0 ||
               !folder_walk::Unchangeable(tmpFolder, tmpStatus, geteuid()) ||
               !MakeFreshFolder(tmpFolder, &name)) {
      c.problem = tmp;
    } else if (const std::string fresh = (reached == "/" ? "" : reached) + "/" + name;
               symlinkat(fresh.c_str(), data, link.c_str()) != 0 ||
               renameat(data, link.c_str(), data, kRecordName) != 0) {
      unlinkat(data, link.c_str(), 0);
      unlinkat(tmpFolder, name.c_str(), AT_REMOVEDIR);
      c.problem = dataHome;
    } else {
      c.folder = fresh;
    }
    if (tmpFolder >= 0) close(tmpFolder);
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
    c.problem = WhyNotUsersOwnFolder(runtime);
    if (c.problem.empty()) c.folder = runtime;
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
