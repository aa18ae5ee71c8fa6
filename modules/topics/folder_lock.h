// The lock with which processes of a user that put files into one folder take turns (the help
// demo's runs that keep their pages in one folder): a whole-file lock (flock) on the folder
// itself, on a descriptor of it opened for reading. No name in the folder is involved, so
// nothing that another user may make in it (a file, a FIFO, a link, a folder at some name)
// stands in the way; a process that holds the lock is the one thing waited for.
//
// The wait for a held lock
//   - takes its turn as the lock passes from one process to the next: it is woken by every close
//     of the folder (inotify; a holder lets go by closing it), else looks again every kPollMs;
//   - ends at once when the stop descriptor becomes readable (a stop signal came);
//   - gives up once the lock has stayed `quiet` ms with no process of the user taking it over:
//     runs of the user that take their turns are waited for however many they are, while one
//     that holds it without end (stopped, hung) or a process of another user that holds it is
//     waited for `quiet` ms at most. Who holds the lock is read from /proc/locks; where it is
//     not to be read there, the wait gives up `quiet` ms after it began.
//
// Any thread; the descriptors are the caller's.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace folder_lock {

// How often a held lock is looked at again when no close woke the wait.
inline constexpr int64_t kPollMs = 10;

// A process that holds the lock of a file.
struct Holder {
  pid_t pid = 0;          // 0: not known
  uid_t uid = uid_t(-1);  // its user, uid_t(-1) when not known
};

enum class Outcome {
  kTaken,
  kStopped,     // the stop descriptor became readable first
  kStillHeld,   // held still, with no process of the user taking it over for `quiet` ms
  kCannotLock,  // the folder could not be opened for reading or locked (error)
};

struct Result {
  Outcome outcome = Outcome::kCannotLock;
  int fd = -1;    // with kTaken: the folder, open and locked; closing it lets go of the lock
  int error = 0;  // with kCannotLock
  Holder holder;  // with kStillHeld: the last holder seen
};

// Takes the exclusive lock of the folder (any descriptor of it, O_PATH too), waiting as above;
// stop is a descriptor that is readable once the caller is to stop (-1: none). `waiting` is
// called once when the wait begins.
Result Take(int folder, int64_t quietMs, int stop, const std::function<void()>& waiting = {});

// The process that holds a whole-file lock (flock) on the file whose status is `file`, as
// /proc/locks lists it; pid 0 when none is listed or it cannot be read.
Holder HolderOf(const struct stat& file);

}  // namespace folder_lock
