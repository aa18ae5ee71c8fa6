// Folders reached so that no other user can steer the way there: the path is opened one name
// after the other from the root, through descriptors, never by a name checked first and used
// again. Every folder crossed is the user's or the super-user's, and one that others may write
// into keeps the sticky bit (so that only its owner, the user or the super-user can rename or
// replace what lies in it); a symbolic link met on the way is followed only when it is the
// user's or the super-user's, since its owner chooses where it leads, and only when its whole
// target could be read. A path so checked names the same folder for as long as only the user
// or the super-user changes it, also when it is used again by name (a socket's address).
//
// The folder itself is not checked here: what it must be (the user's alone, closed to others)
// is the caller's to say, on the descriptor. Missing folders on the way can be made (0700),
// each relative to its parent's descriptor, so that nothing is ever made where another user's
// link points.
//
// Used by the platform library, the menu host and the stand-ins alike (header-only, nothing to
// link). Any thread; nothing is kept.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

namespace folder_walk {

// The most links one walk follows, as the system's own lookup allows.
inline constexpr int kMostLinks = 40;

enum class Fault {
  kNone,
  kNotAbsolute,       // the path does not start at the root (path: as given)
  kMissing,           // nothing of that name (path: the first name missing)
  kOtherUsersFolder,  // a folder crossed belongs to another user
  kOpenToOthers,      // a folder crossed that others may write into, without the sticky bit
  kOtherUsersLink,    // a link on the way belongs to another user
  kLinkCutShort,      // a link whose target is longer than can be read whole
  kTooManyLinks,      // more than kMostLinks links
  kCannotMake,        // a missing folder could not be made (error)
  kCannotOpen,        // the name could not be opened as a folder: what stands there is in
                      // `there` when `found` (error: the open's errno), else it vanished or
                      // could not be looked at (error: the look's errno)
};

struct Refusal {
  std::string path;  // the folder, link or name at fault
  Fault fault = Fault::kNone;
  int error = 0;       // the errno of the call that failed, 0 when none did
  bool found = false;  // kCannotOpen: `there` holds what stands at the name (lstat)
  struct stat there {};
};

namespace detail {

// The components of a path, the first one last (so that the next one is at the back).
inline void PushComponents(const std::string& path, std::vector<std::string>* left) {
  std::vector<std::string> parts;
  for (size_t from = 0; from <= path.size();) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(from, slash - from);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    from = slash + 1;
  }
  left->insert(left->end(), parts.rbegin(), parts.rend());
}

}  // namespace detail

// Whether names in the folder (its status) can be changed by the user and the super-user only:
// the user's or the super-user's, and open to writing by others only with the sticky bit.
inline bool Unchangeable(const struct stat& st, uid_t user) {
  if (st.st_uid != 0 && st.st_uid != user) return false;
  return (st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// The target of the link `name` in the folder: 0, or -1 with errno set; ENAMETOOLONG when it
// fills the buffer it is read into (the system cuts a longer target short without a word).
inline int ReadLinkTarget(int folder, const char* name, std::string* target) {
  char buffer[PATH_MAX];
  const ssize_t n = readlinkat(folder, name, buffer, sizeof buffer);
  if (n < 0) return -1;
  if (static_cast<size_t>(n) >= sizeof buffer) {
    errno = ENAMETOOLONG;
    return -1;
  }
  if (n == 0) {
    errno = ENOENT;
    return -1;
  }
  target->assign(buffer, static_cast<size_t>(n));
  return 0;
}

// An entry met on the way in a folder that others may write into (with the sticky bit): there
// a name that the user gives up can be taken by another user, so a check made again later, by
// name, looks at these (the others only the user or the super-user can change).
struct SharedEntry {
  std::string path;
  dev_t device;
  ino_t inode;
  uid_t owner;
};

// Opens the folder (O_PATH | O_DIRECTORY, close-on-exec) so that no other user can change a
// name on the way (see above); with makeMissing, folders missing on the way and the folder
// itself are made (0700). A descriptor, or -1 and why. With `shared`, the entries met in folders
// others may write into are added to it.
inline int OpenWay(const std::string& folder, bool makeMissing, Refusal* why,
                   std::vector<SharedEntry>* shared = nullptr) {
  *why = Refusal{};
  auto refuse = [why](Fault fault, const std::string& path, int error = 0) {
    why->fault = fault;
    why->path = path.empty() ? "/" : path;
    why->error = error;
    return -1;
  };
  if (folder.empty() || folder[0] != '/') {
    why->fault = Fault::kNotAbsolute;
    why->path = folder;
    return -1;
  }
  const uid_t user = geteuid();
  std::vector<std::string> left;
  detail::PushComponents(folder, &left);
  // The folders open from the root down to the current one. Folders are opened for their path
  // only: the user may pass through one without being allowed to list it.
  struct Walked {
    int fd;
    std::string path;
    bool openToOthers;  // others may write into it (it has the sticky bit)
  };
  std::vector<Walked> walked;
  struct Closer {
    std::vector<Walked>* walked;
    ~Closer() {
      for (const Walked& entry : *walked) close(entry.fd);
    }
  } closer{&walked};
  const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return refuse(Fault::kCannotOpen, "/", errno);
  walked.push_back({root, "", false});
  int links = 0, made = 0;
  bool crossedChecked = false;  // the current folder was checked as one to cross
  while (!left.empty()) {
    const int fd = walked.back().fd;
    const std::string path = walked.back().path;
    if (!crossedChecked) {
      struct stat st;
      if (fstat(fd, &st) != 0) return refuse(Fault::kCannotOpen, path, errno);
      if (st.st_uid != 0 && st.st_uid != user) return refuse(Fault::kOtherUsersFolder, path);
      if (!Unchangeable(st, user)) return refuse(Fault::kOpenToOthers, path);
      walked.back().openToOthers = (st.st_mode & 022) != 0;
      crossedChecked = true;
    }
    const bool inShared = shared != nullptr && walked.back().openToOthers;
    const std::string name = left.back();
    left.pop_back();
    if (name == "..") {
      if (walked.size() > 1) {
        close(walked.back().fd);
        walked.pop_back();
      }
      continue;  // a folder already checked
    }
    const std::string next = path + "/" + name;
    const int child = openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) {
      walked.push_back({child, next, false});
      crossedChecked = false;
      struct stat st;
      if (inShared) {
        if (fstat(child, &st) != 0) return refuse(Fault::kCannotOpen, next, errno);
        shared->push_back({next, st.st_dev, st.st_ino, st.st_uid});
      }
      continue;
    }
    const int number = errno;
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int lookError = errno;
      if (number == ENOENT && lookError == ENOENT && makeMissing) {
        // Made, then removed again before it could be opened, more often than names fit in a path.
        if (++made > PATH_MAX / 2) return refuse(Fault::kCannotMake, next, ENOENT);
        if (mkdirat(fd, name.c_str(), 0700) != 0 && errno != EEXIST)
          return refuse(Fault::kCannotMake, next, errno);
        left.push_back(name);  // opened, and checked, as any other
        continue;
      }
      if (number == ENOENT && lookError == ENOENT) return refuse(Fault::kMissing, next);
      return refuse(Fault::kCannotOpen, next, lookError);  // why it could not be looked at
    }
    if (!S_ISLNK(st.st_mode)) {
      refuse(Fault::kCannotOpen, next, number);
      why->found = true;
      why->there = st;
      return -1;
    }
    // Its owner may point it anywhere at any time, the user's own folders included.
    if (st.st_uid != 0 && st.st_uid != user) return refuse(Fault::kOtherUsersLink, next);
    if (++links > kMostLinks) return refuse(Fault::kTooManyLinks, next);
    std::string target;
    if (ReadLinkTarget(fd, name.c_str(), &target) != 0) {
      const int error = errno;
      return refuse(error == ENAMETOOLONG ? Fault::kLinkCutShort : Fault::kCannotOpen, next, error);
    }
    if (inShared) shared->push_back({next, st.st_dev, st.st_ino, st.st_uid});
    if (target[0] == '/') {
      while (walked.size() > 1) {
        close(walked.back().fd);
        walked.pop_back();
      }
    }
    detail::PushComponents(target, &left);
  }
  const int found = walked.back().fd;
  walked.pop_back();
  return found;
}

}  // namespace folder_walk
