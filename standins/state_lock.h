// The locks that the stand-ins of OS services take on their state in the session's private
// folder (the window system's desktop registry and atom tables, the kernel's registry and named
// objects). Each lock file is taken by the lock helper's rule (interfaces/lock_file.h): it must be
// a regular file of the user's alone, with one name, that no one else could open (one others
// could open is replaced by a fresh one first; anything else is refused), and the wait for a
// process that holds it has a bound (kWaitMs, which tests may shorten). A lock that is refused,
// or still held at the bound, is not taken: the caller then fails as its API does, and a line on
// the debug trace ("[<who>] ...") says which lock and why. A process stopped or hung while it
// holds one so never stops every other process of the session for good.
//
// Header-only; each stand-in library that includes it has its own bound. Any thread.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "interfaces/lock_file.h"
#include "standins/debugout/debugout.h"

namespace standin_lock {

// The longest wait for a lock: its holders keep it while they read or replace a small file.
inline constexpr int64_t kWaitMs = 5000;

// The bound in force in this library (kWaitMs unless a test set another).
inline std::atomic<int64_t>& WaitMs() {
  static std::atomic<int64_t> ms{kWaitMs};
  return ms;
}

// Says on the debug trace why a lock was not taken.
inline void SayNotTaken(const char* who, const std::string& path, const lock_file::Refusal& why) {
  std::string line = std::string("[") + who + "] the lock " + path + " ";
  switch (why.fault) {
    case lock_file::Fault::kStillLocked:
      line += "is held by another process for more than " + std::to_string(WaitMs().load()) +
              " ms: given up";
      break;
    case lock_file::Fault::kNotTheUsersAlone:
      line += "is refused: it is not a file of the user's alone";
      break;
    case lock_file::Fault::kReplacedOverAndOver: line += "keeps being replaced"; break;
    default: line += std::string("cannot be taken: ") + std::strerror(why.error); break;
  }
  debugout::Write((line + "\n").c_str());
}

// The lock file `name` in the folder, held exclusively for the life of the object when held().
class Held {
 public:
  Held(const std::string& folder, const char* name, const char* who) {
    const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
      why_ = lock_file::Refusal{lock_file::Fault::kCannotOpen, errno};
    } else {
      fd_ = lock_file::Take(dir, name, lock_file::NowMs() + WaitMs().load(), &why_);
      close(dir);
    }
    if (fd_ < 0) SayNotTaken(who, folder + "/" + name, why_);
  }
  ~Held() {
    if (fd_ >= 0) close(fd_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  bool held() const { return fd_ >= 0; }
  // Why it is not held.
  const lock_file::Refusal& why() const { return why_; }

 private:
  int fd_ = -1;
  lock_file::Refusal why_;
};

}  // namespace standin_lock
