// The engine stand-in's call log as a file: how it is opened by everyone who writes or reads it
// (the stand-in's log writer and reader, and check-demo, which finds out before a check whether
// the engine can write the log it is given). A log may be named in a folder that others can
// write (/tmp, a team folder), so its name is trusted no further than this:
// - its place is found by the folder walk (interfaces/folder_walk.h): every folder on the way
//   is the user's or the super-user's and closed to others' writing unless it has the sticky
//   bit, and a link on the way, or at its end, is followed only when it is the user's or the
//   super-user's and lies in a folder that no other user can change; a link of the kernel's at
//   its end (/dev/stderr's, which leads to an open file in /proc) is opened as the kernel
//   resolves it;
// - the folder that holds the log may be open to others: the log itself is opened there without
//   following a link, and a file, FIFO or device of another user (anyone but the user and the
//   super-user, who owns the devices such as /dev/null) is refused, and so is a file with more
//   than one name (a hard link can give one of the user's files a second name in a shared
//   folder);
// - a missing log is made 0600, the user's alone.
// A FIFO that no one reads is waited for only when the opener asks (check-demo, before its run
// begins), and only once it is known to be the user's own; the engine's writer never waits for
// a reader: a FIFO without one fails as a pipe whose reader has gone does (EPIPE).
// Header-only; any thread.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "interfaces/folder_walk.h"

namespace engine_standin {

// Why OpenCallLog refused a log, beside what open itself says (as errno).
enum CallLogRefusal : int {
  kLogLink = ELOOP,         // a link not followed: another user's, or in a folder others change
  kLogOtherUsers = EPERM,   // the log belongs to another user
  kLogOtherNames = EMLINK,  // the log is a file with other names (hard links)
  kLogWay = EXDEV,          // a folder on the way that another user owns or others may change
};

namespace call_log_detail {

inline bool TrustedOwner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// What stopped the walk to the log's place, as an errno value (a CallLogRefusal, or what the
// system said).
inline int ErrorOf(const folder_walk::Refusal& r) {
  using folder_walk::Fault;
  switch (r.fault) {
    case Fault::kOtherUsersLink:
    case Fault::kReplaceableLink:
    case Fault::kTooManyLinks: return kLogLink;
    case Fault::kOtherUsersFolder:
    case Fault::kOpenToOthers:
    case Fault::kOpenToGroup:
    case Fault::kOpenByAcl: return kLogWay;
    case Fault::kLinkCutShort: return ENAMETOOLONG;
    case Fault::kKeepsChanging: return EAGAIN;
    case Fault::kCannotOpen:
      if (r.found && !S_ISDIR(r.there.st_mode)) return ENOTDIR;
      return r.error != 0 ? r.error : ENOENT;
    case Fault::kCannotMake: return r.error != 0 ? r.error : ENOENT;
    case Fault::kNone:
    case Fault::kNotAbsolute:
    case Fault::kMissing: break;
  }
  return ENOENT;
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
inline int OpenLast(int folder, const char* name, bool append, bool waitForReader) {
  const int access = append ? O_WRONLY | O_CREAT | O_APPEND : O_RDONLY;
  const int flags = access | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::openat(folder, name, flags | O_NONBLOCK, 0600);
  if (fd < 0 && (errno == ENXIO || errno == EACCES)) {
    // A FIFO without a reader, or a name the system refuses: whose it is decides what is said,
    // and the user's own FIFO is then waited for when the opener asked.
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
    if (!waitForReader) {
      errno = EPIPE;
      return -1;
    }
    fd = ::openat(folder, name, flags, 0600);
  }
  return fd < 0 ? -1 : Checked(fd);
}

}  // namespace call_log_detail

// Where the log lies once its path is walked: the folder that holds it (a descriptor), and its
// name there; or a link of the kernel's to an open file (/proc/self/fd/N), opened as it names.
using CallLogPlace = folder_walk::Place;

// Walks path (a relative one from the working folder) to the log's place; false with errno set
// (a CallLogRefusal for a link or folder refused). The caller closes place->folder.
inline bool FindCallLog(const char* path, CallLogPlace* place) {
  folder_walk::Way how;
  how.fromWorkingFolder = true;
  how.kernelLinks = true;
  folder_walk::Refusal why;
  if (folder_walk::OpenHolder(path == nullptr ? "" : path, how, place, &why) >= 0) return true;
  errno = call_log_detail::ErrorOf(why);
  return false;
}

// Opens the log at its place to append to it (append) or to read it: the descriptor (close on
// exec), or -1 with errno set: a CallLogRefusal, or what the system said. A FIFO of the user's
// that no one reads is waited for with waitForReader (the wait ends with EINTR when a signal
// whose handler does not restart calls comes), else it fails at once with EPIPE.
inline int OpenCallLogAt(const CallLogPlace& place, bool append, bool waitForReader = false) {
  using namespace call_log_detail;
  if (!place.kernelLink) return OpenLast(place.folder, place.name.c_str(), append, waitForReader);
  // A pipe whose reader has left cannot be opened to write (ENXIO): say so as a write to it
  // would.
  const int fd = ::openat(place.folder, place.name.c_str(),
                          (append ? O_WRONLY | O_APPEND : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENXIO) errno = EPIPE;
  return fd < 0 ? -1 : Checked(fd);
}

// The two steps at once.
inline int OpenCallLog(const char* path, bool append, bool waitForReader = false) {
  CallLogPlace place;
  if (!FindCallLog(path, &place)) return -1;
  const int fd = OpenCallLogAt(place, append, waitForReader);
  const int error = errno;
  ::close(place.folder);
  errno = error;
  return fd;
}

}  // namespace engine_standin
