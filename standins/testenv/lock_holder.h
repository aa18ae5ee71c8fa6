// For tests: another process that holds a whole-file lock (flock) on a file or a folder until
// the end of the scope, as a process of the user stopped or hung while it holds one would, or,
// as another user (65534, root only), as an attack on a file that user could open would. The
// file is opened for reading only (flock needs no more) and never made. The process is ended (SIGKILL)
// and waited for when the scope ends. Header-only; the test's thread.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "standins/testenv/other_user.h"

namespace brev_testing {

class LockHolder {
 public:
  enum class As { kTheUser, kOtherUser };

  // Holds the lock `operation` (LOCK_EX or LOCK_SH) on the file at path; holding() says whether
  // it does, noOtherUser() whether the other user could not be taken.
  explicit LockHolder(const std::string& path, int operation = LOCK_EX, As as = As::kTheUser) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      char said = 'n';
      if (as == As::kOtherUser &&
          (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0)) {
        said = 'u';
      } else {
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && flock(fd, operation | LOCK_NB) == 0) said = 'y';
      }
      if (write(ready[1], &said, 1) != 1 || said != 'y') _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    char said = 0;
    if (pid_ > 0 && poll(&p, 1, 60000) == 1 && read(ready[0], &said, 1) == 1) {
      holding_ = said == 'y';
      noOtherUser_ = said == 'u';
    }
    close(ready[0]);
  }
  ~LockHolder() { End(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool holding() const { return holding_; }
  bool noOtherUser() const { return noOtherUser_; }
  pid_t pid() const { return pid_; }

  // Ends the process, which lets go of the lock.
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    holding_ = false;
  }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
  bool noOtherUser_ = false;
};

}  // namespace brev_testing
