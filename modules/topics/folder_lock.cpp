#include "modules/topics/folder_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace folder_lock {

namespace {

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A descriptor that is closed when it goes.
struct Owned {
  int fd = -1;
  ~Owned() {
    if (fd >= 0) close(fd);
  }
};

// Watches the folder for closes (the holder lets go so); -1 when it cannot be watched.
int WatchCloses(int folder) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const std::string path = "/proc/self/fd/" + std::to_string(folder);
  if (watch >= 0 && inotify_add_watch(watch, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
    close(watch);
    return -1;
  }
  return watch;
}

}  // namespace

Holder HolderOf(const struct stat& file) {
  // Lines as "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953137 0 EOF"; a process that waits in a
  // blocking flock is listed as "1: -> FLOCK ...", and is no holder.
  std::ifstream locks("/proc/locks");
  Holder holder;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, where;
    pid_t pid = 0;
    if (!(fields >> number >> kind >> advisory >> access >> pid >> where) || kind != "FLOCK")
      continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (major != ::major(file.st_dev) || minor != ::minor(file.st_dev) ||
        inode != static_cast<unsigned long long>(file.st_ino) || pid <= 0)
      continue;
    holder.pid = pid;
    struct stat process;
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &process) == 0) holder.uid = process.st_uid;
    break;
  }
  return holder;
}

Result Take(int folder, int64_t quietMs, int stop, const std::function<void()>& waiting) {
  Result result;
  // flock needs a descriptor opened for reading: the folder itself, reopened.
  int fd;
  do {
    fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    result.error = errno;
    if (fd >= 0) close(fd);
    return result;
  }
  Owned closes;
  Holder last;
  int64_t deadline = 0;
  for (bool said = false;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      result.outcome = Outcome::kTaken;
      result.fd = fd;
      return result;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      result.error = errno;
      close(fd);
      return result;
    }
    if (!said) {
      said = true;
      if (waiting) waiting();
      closes.fd = WatchCloses(fd);
      deadline = NowMs() + quietMs;
      continue;  // a close before the watch began is not missed
    }
    // The lock passed to another process of the user: runs are taking their turns.
    const Holder now = HolderOf(st);
    if (now.pid != 0 && now.pid != last.pid) {
      if (last.pid != 0 && now.uid == geteuid()) deadline = NowMs() + quietMs;
      last = now;
    }
    const int64_t left = deadline - NowMs();
    if (left < 0) {
      result.outcome = Outcome::kStillHeld;
      result.holder = last;
      close(fd);
      return result;
    }
    pollfd ready[2] = {{stop, POLLIN, 0}, {closes.fd, POLLIN, 0}};
    if (poll(ready, 2, static_cast<int>(std::clamp<int64_t>(left, 1, kPollMs))) > 0) {
      if ((ready[0].revents & POLLIN) != 0) {
        result.outcome = Outcome::kStopped;
        close(fd);
        return result;
      }
      char events[4096];
      while (closes.fd >= 0 && read(closes.fd, events, sizeof events) > 0) {
      }
    }
  }
}

}  // namespace folder_lock
