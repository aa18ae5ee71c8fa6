// The engine stand-in's call log as a file: how it is opened by everyone who writes or reads it
// (the stand-in's log writer and reader, and check-demo, which finds out before a check whether
// the engine can write the log it is given). A log may be named in a folder that others can
// write (/tmp, a team folder), so its name is trusted no further than this:
// - its path is walked a folder at a time through descriptors; a link on the way, or at its
//   end, is followed only when it is the user's or the super-user's and lies in a folder that
//   no other user can change (the kernel's own links in /proc, such as /dev/fd/N's target,
//   always are): another user's link, or a link that another user could swap, is refused;
// - a file, FIFO or device of another user (anyone but the user and the super-user, who owns
//   the devices such as /dev/null) is refused, and so is a file with more than one name (a
//   hard link can give one of the user's files a second name in a shared folder);
// - a missing log is made 0600, the user's alone.
// A FIFO that no one reads yet is waited for only once it is known to be the user's own.
// Header-only; any thread.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace engine_standin {

// Why OpenCallLog refused a log, beside what open itself says (as errno).
enum CallLogRefusal : int {
  kLogLink = ELOOP,         // a link not followed: another user's, or in a folder others change
  kLogOtherUsers = EPERM,   // the log belongs to another user
  kLogOtherNames = EMLINK,  // the log is a file with other names (hard links)
};

namespace call_log_detail {

constexpr long kProcFileSystem = 0x9FA0;  // PROC_SUPER_MAGIC
constexpr int kMostLinks = 40;

inline bool TrustedOwner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// Whether a link of `owner` in the folder open at `folder` may be followed: no one but the user
// or the super-user can have put it there or swap it.
inline bool LinkTrusted(int folder, uid_t owner) {
  struct statfs fs {};
  if (::fstatfs(folder, &fs) == 0 && long(fs.f_type) == kProcFileSystem) return true;
  struct stat st {};
  if (!TrustedOwner(owner) || ::fstat(folder, &st) != 0 || !TrustedOwner(st.st_uid)) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// Adds the components of path to `left`, the next one last.
inline void Push(const std::string& path, std::vector<std::string>* left) {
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

// Checks what was opened as the log; the descriptor, or -1 with errno set.
inline int Checked(int fd) {
  struct stat st {};
  int refusal = 0;
  if (::fstat(fd, &st) != 0) {
    refusal = errno;
  } else if (!TrustedOwner(st.st_uid)) {
    refusal = kLogOtherUsers;
  } else if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
    refusal = kLogOtherNames;
  }
  if (refusal != 0) {
    ::close(fd);
    errno = refusal;
    return -1;
  }
  // Opened without waiting for a FIFO's reader; written to as any file is.
  if (!S_ISREG(st.st_mode)) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

// Opens `name` in `folder` as the log; a link there fails (O_NOFOLLOW: ELOOP).
inline int OpenLast(int folder, const char* name, bool append) {
  const int access = append ? O_WRONLY | O_CREAT | O_APPEND : O_RDONLY;
  const int flags = access | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::openat(folder, name, flags | O_NONBLOCK, 0600);
  if (fd < 0 && (errno == ENXIO || errno == EACCES)) {
    // A FIFO without a reader, or a name the system refuses: whose it is decides what is said,
    // and the user's own FIFO is then waited for.
    const int error = errno;
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !TrustedOwner(st.st_uid)) {
      errno = kLogOtherUsers;
      return -1;
    }
    if (error != ENXIO) {
      errno = error;
      return -1;
    }
    fd = ::openat(folder, name, flags, 0600);
  }
  return fd < 0 ? -1 : Checked(fd);
}

}  // namespace call_log_detail

// Where the log lies once its path is walked: the folder that holds it (a descriptor), and its
// name there; or a link of the kernel's to an open file (/proc/self/fd/N), opened as it names.
struct CallLogPlace {
  int folder = -1;
  std::string name;
  bool kernelLink = false;
};

// Walks path to the log's place; false with errno set (kLogLink for a link refused). The
// caller closes place->folder.
inline bool FindCallLog(const char* path, CallLogPlace* place) {
  using namespace call_log_detail;
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return false;
  }
  std::vector<std::string> left;
  Push(path, &left);
  int folder = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  auto fail = [&folder](int error) {
    ::close(folder);
    errno = error;
    return false;
  };
  if (left.empty()) left.push_back(".");  // "/" or "." itself: opening it says what it is
  int links = 0;
  for (;;) {
    std::string name = std::move(left.back());
    left.pop_back();
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      if (!LinkTrusted(folder, st.st_uid) || ++links > kMostLinks) return fail(kLogLink);
      struct statfs fs {};
      if (left.empty() && ::fstatfs(folder, &fs) == 0 && long(fs.f_type) == kProcFileSystem) {
        *place = CallLogPlace{folder, std::move(name), true};
        return true;
      }
      std::string target(4096, '\0');
      const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
      if (n <= 0 || size_t(n) >= target.size()) return fail(n < 0 ? errno : ENAMETOOLONG);
      target.resize(size_t(n));
      if (target[0] == '/') {
        ::close(folder);
        folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return false;
      }
      Push(target, &left);
      if (left.empty()) left.push_back(".");
      continue;
    }
    if (left.empty()) {
      *place = CallLogPlace{folder, std::move(name), false};
      return true;
    }
    const int next = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return fail(errno);
    ::close(folder);
    folder = next;
  }
}

// Opens the log at its place to append to it (append) or to read it: the descriptor (close on
// exec), or -1 with errno set: a CallLogRefusal, or what the system said.
inline int OpenCallLogAt(const CallLogPlace& place, bool append) {
  using namespace call_log_detail;
  if (!place.kernelLink) return OpenLast(place.folder, place.name.c_str(), append);
  // A pipe whose reader has left cannot be opened to write (ENXIO): say so as a write to it
  // would.
  const int fd = ::openat(place.folder, place.name.c_str(),
                          (append ? O_WRONLY | O_APPEND : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENXIO) errno = EPIPE;
  return fd < 0 ? -1 : Checked(fd);
}

// The two steps at once.
inline int OpenCallLog(const char* path, bool append) {
  CallLogPlace place;
  if (!FindCallLog(path, &place)) return -1;
  const int fd = OpenCallLogAt(place, append);
  const int error = errno;
  ::close(place.folder);
  errno = error;
  return fd;
}

}  // namespace engine_standin
