// Whole-file locks (flock) that serialise the processes of one user, on a file in a folder of
// the user's. A lock file is trusted only when it is a regular file of the user's alone, with
// one name, that no one else could open: a process of another user that opened it while it was
// open to others could hold its lock for ever, and a process id never says who holds a lock
// (the one that took it may have ended and its id gone to a process of the user). A lock file
// that others could open is therefore never locked, but replaced by a fresh one first; anything
// else (a link, a pipe, another user's file) is refused. The wait for a lock that another
// process holds has a deadline. A lock needs no right to write: the file is opened for reading
// only, so a lock file of the user's in a folder the user may not write into still serves; only
// a missing one that cannot be made there is a refusal of its own.
//
// Used by the menu host and the session folder (header-only, nothing to link). Any thread.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace lock_file {

// How often a held lock is tried again.
inline constexpr int64_t kPollMs = 10;
// Opens of a lock file that another process of the user replaced before it could be locked:
// more than a few only when something replaces it over and over.
inline constexpr int kMostAttempts = 8;

enum class Fault {
  kNone,
  kCannotOpen,        // the name could not be opened (error)
  kCannotMake,        // nothing stood there, and the file could not be made (error)
  kNotTheUsersAlone,  // what stands there (`there`) is no regular file of the user's with one name
  kCannotMakeFresh,   // the fresh file to replace one others could open could not be made (error)
  kCannotLock,        // flock failed (error)
  kStillLocked,       // another process still held it at the deadline
  kReplacedOverAndOver,
};

struct Refusal {
  Fault fault = Fault::kNone;
  int error = 0;
  struct stat there {};
};

// CLOCK_MONOTONIC in milliseconds: the clock of the deadlines here.
inline int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

namespace detail {

inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Replaces the lock file `name`, examined as it was open, by a fresh one of the user's alone. The
// fresh one is made new under a name of this process (never through a link), locked before
// anyone else can see it, and swapped with the old one in one step; when the name no longer held
// the file examined (another process of the user replaced it first), the swap is undone. The
// locked descriptor of the file now in place; -1 with *retry when another process came first;
// or -1 and why.
inline int ReplaceOpenable(int folder, const char* name, const struct stat& examined, bool* retry,
                           Refusal* why) {
  *retry = false;
  const std::string fresh = std::string(name) + ".new" + std::to_string(getpid());
  unlinkat(folder, fresh.c_str(), 0);  // left by an earlier process of this id
  const int fd = openat(folder, fresh.c_str(),
                        O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat made;
  if (fd < 0 || fchmod(fd, 0600) != 0 || fstat(fd, &made) != 0 ||
      flock(fd, LOCK_EX | LOCK_NB) != 0) {
    why->fault = Fault::kCannotMakeFresh;
    why->error = errno;
    if (fd >= 0) close(fd);
    unlinkat(folder, fresh.c_str(), 0);
    return -1;
  }
  if (renameat2(folder, fresh.c_str(), folder, name, RENAME_EXCHANGE) != 0) {
    const int number = errno;
    close(fd);
    unlinkat(folder, fresh.c_str(), 0);
    *retry = number == ENOENT;  // the old one was removed meanwhile: start again
    if (!*retry) *why = Refusal{Fault::kCannotMakeFresh, number};
    return -1;
  }
  // The fresh name now holds what was in place: the file examined, or one of the user's alone
  // that another process put there first, which is put back.
  struct stat displaced;
  if (fstatat(folder, fresh.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) == 0 &&
      !SameFile(displaced, examined) && (displaced.st_mode & 077) == 0) {
    renameat2(folder, fresh.c_str(), folder, name, RENAME_EXCHANGE);
    close(fd);
    unlinkat(folder, fresh.c_str(), 0);
    *retry = true;
    return -1;
  }
  unlinkat(folder, fresh.c_str(), 0);
  return fd;
}

}  // namespace detail

// For a file that is a lock and holds data too (so that it cannot be replaced by an empty one),
// opened by the caller, such as the stand-ins' named objects and the engine's block files: whether
// its status is that of a file a lock may be trusted on, a regular file of the user's alone, with
// one name, that no one else could open.
inline bool UsersAlone(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
         (st.st_mode & 077) == 0;
}

// The lock `operation` (LOCK_EX or LOCK_SH) taken on such a file, open, waiting while another
// process holds one that conflicts, but not past the deadline (NowMs); `waiting` is called once
// when the wait begins. kNone, kStillLocked, or kCannotLock (error). A holder lets go of its lock
// as a rule by closing the file: the wait is woken by every close of the file (inotify), so
// that it takes its turn among processes that lock and unlock the file over and over, as a
// blocking flock would; else it looks again every kPollMs.
inline Fault LockOpen(int fd, int operation, int64_t deadline, int* error,
                      const std::function<void()>& waiting = {}) {
  struct Watch {
    int fd = -1;
    ~Watch() {
      if (fd >= 0) close(fd);
    }
  } closes;
  for (bool said = false;;) {
    if (flock(fd, operation | LOCK_NB) == 0) return Fault::kNone;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      *error = errno;
      return Fault::kCannotLock;
    }
    if (!said) {
      if (waiting) waiting();
      said = true;
      closes.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      const std::string file = "/proc/self/fd/" + std::to_string(fd);
      if (closes.fd >= 0 &&
          inotify_add_watch(closes.fd, file.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        close(closes.fd);
        closes.fd = -1;
      }
      continue;  // a close before the watch began is not missed
    }
    const int64_t left = deadline - NowMs();
    if (left < 0) return Fault::kStillLocked;
    const int64_t slice = std::clamp<int64_t>(left, 1, kPollMs);
    if (closes.fd < 0) {
      usleep(static_cast<useconds_t>(slice * 1000));
      continue;
    }
    pollfd ready{closes.fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(slice)) > 0) {
      char events[4096];
      while (read(closes.fd, events, sizeof events) > 0) {
      }
    }
  }
}

// Opens the lock file `name` in the folder (a descriptor of a folder of the user's) for reading,
// made 0600 when missing, and takes its exclusive lock by the deadline (NowMs); `waiting` is called
// once when another process holds it and the wait begins. The locked descriptor (close-on-exec; the
// lock goes with it), or -1 and why. The lock counts once the name still holds the locked file.
inline int Take(int folder, const char* name, int64_t deadline, Refusal* why,
                const std::function<void()>& waiting = {}) {
  *why = Refusal{};
  for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
    // For reading only, without following a link, without waiting for a pipe's writer, and
    // without a terminal becoming ours; made new (never through a link) when nothing stands there.
    int fd;
    do {
      fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOENT) {
      do {
        fd = openat(folder, name, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    0600);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0 && errno == EEXIST) continue;  // made meanwhile by another process
      if (fd < 0) {
        *why = Refusal{Fault::kCannotMake, errno};
        return -1;
      }
    } else if (fd < 0) {
      *why = Refusal{Fault::kCannotOpen, errno};
      return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
      *why = Refusal{Fault::kCannotOpen, errno};
      close(fd);
      return -1;
    }
    if (S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 0) {
      close(fd);  // replaced between the open and the look: what is there now counts
      continue;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
      *why = Refusal{Fault::kNotTheUsersAlone, 0, st};
      close(fd);
      return -1;
    }
    if ((st.st_mode & 077) != 0) {
      bool retry = false;
      const int fresh = detail::ReplaceOpenable(folder, name, st, &retry, why);
      close(fd);
      if (fresh < 0 && retry) continue;
      if (fresh < 0) return -1;
      fd = fresh;
    }
    if (const Fault fault = LockOpen(fd, LOCK_EX, deadline, &why->error, waiting);
        fault != Fault::kNone) {
      why->fault = fault;
      close(fd);
      return -1;
    }
    struct stat named;
    if (fstat(fd, &st) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        detail::SameFile(st, named))
      return fd;
    close(fd);  // replaced meanwhile: the lock of what is there now counts
  }
  why->fault = Fault::kReplacedOverAndOver;
  return -1;
}

}  // namespace lock_file
