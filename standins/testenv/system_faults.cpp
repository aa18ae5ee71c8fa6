/*
 * Stands in for the C library's file and random calls. Each exported function first asks Check
 * whether a fault armed by Arm or read from the environment strikes it. A fault fails the call
 * with its errno, kills the process or sends SIGINT; otherwise the call passes to the next
 * definition that dlsym finds. Armed faults, waiting actions and the log live in one State behind
 * one mutex, and gActive lets every call skip the lock when nothing is armed or logged. Successful
 * renames then go to RunAfter, and a load-time constructor arms a preloaded program from its
 * environment.
 */
#include "standins/testenv/system_faults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "standins/standin_export.h"

namespace system_faults {
namespace {

// One kind for each family of calls: rename, renameat and renameat2 share kRename, unlink and
// unlinkat share kUnlink, and fsync and fdatasync share kFsync.
enum class Kind { kRename, kUnlink, kFsync, kWrite, kRead, kFstat, kRandom, kSetAttribute };

// error is an errno value, kKill or kInterrupt; skip counts the matching calls still to let
// through. A struck fault stays listed and matches nothing more until Disarm clears it.
struct Fault {
  Kind kind;
  std::string pathPart;
  int error;
  int skip;
  bool struck = false;
};

// A callback waiting for a successful call of kind whose path contains pathPart; it is erased when
// it runs.
struct Action {
  Kind kind;
  std::string pathPart;
  std::function<void()> run;
};

struct State {
  std::mutex lock;
  std::vector<Fault> faults;
  std::vector<Action> actions;
  std::vector<std::string> log;
  bool logging = false;
  std::string logFile;  // from the environment: lines go there instead
};

// Never destroyed: calls keep coming while the process ends.
State& S() {
  static State* state = new State;
  return *state;
}
// Read without the lock by every intercepted call, and stored only by UpdateActive.
std::atomic<bool> gActive{false};  // faults armed or a log kept: the slow path

// Maps a call name from Arm, AfterCall or the environment to its Kind; any other name gives false
// and leaves *kind untouched.
bool KindOf(const std::string& name, Kind* kind) {
  static const std::pair<const char*, Kind> kKinds[] = {
      {"rename", Kind::kRename},   {"unlink", Kind::kUnlink}, {"fsync", Kind::kFsync},
      {"write", Kind::kWrite},     {"read", Kind::kRead},     {"fstat", Kind::kFstat},
      {"getrandom", Kind::kRandom}, {"fsetxattr", Kind::kSetAttribute}};
  for (const auto& [text, value] : kKinds) {
    if (name != text) continue;
    *kind = value;
    return true;
  }
  return false;
}

// Maps an errno name, or "kill" and "SIGINT", to the value a Fault stores; an unknown name gives
// 0, and ReadEnvironment skips such items.
int ErrorOf(const std::string& name) {
  struct Named {
    const char* name;
    int value;
  };
  static const Named kErrors[] = {{"EIO", EIO},     {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
                                  {"EPERM", EPERM}, {"EXDEV", EXDEV},   {"EROFS", EROFS},
                                  {"EFBIG", EFBIG}, {"ENOTSUP", ENOTSUP}, {"kill", kKill},
                                  {"SIGINT", kInterrupt}};
  for (const Named& e : kErrors)
    if (name == e.name) return e.value;
  return 0;
}

// Callers hold the lock, except the load-time constructor. The path stays slow while logging,
// while a log file is named, while any fault is unstruck or while any action waits; once the last
// fault strikes with none of these left, later calls take the fast path again.
void UpdateActive() {
  State& s = S();
  bool active = s.logging || !s.logFile.empty();
  for (const Fault& f : s.faults) active = active || !f.struck;
  active = active || !s.actions.empty();
  gActive.store(active);
}

// The C library's function of that name (looked up once by each caller).
template <typename F>
F* Real(const char* name) {
  // RTLD_NEXT finds the next definition after this library's own, so the lookup reaches the C
  // library and not the wrappers below.
  return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}
// Each expansion has its own lambda and so its own static pointer, looked up on its first use.
#define REAL(type, name)                     \
  ([] {                                      \
    using Fn = type;                         \
    static Fn* const real = Real<Fn>(#name); \
    return real;                             \
  }())

std::string PathOfDescriptor(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // readlink does not end the name with a null, so the string is built from its length. A
  // descriptor with no link gives an empty path, which only an empty path part matches.
  ssize_t n = REAL(ssize_t(const char*, char*, size_t), readlink)(link, target, sizeof target);
  return n > 0 ? std::string(target, size_t(n)) : std::string();
}

void WriteLogLine(const std::string& file, const std::string& line) {
  // Opened anew for each line with O_APPEND, so each line goes to the end of the file; if the file
  // cannot be opened, the line is lost without a word.
  int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  // The real write, so a log line is never checked against write faults and cannot use one up.
  REAL(ssize_t(int, const void*, size_t), write)(fd, text.data(), text.size());
  close(fd);
}

// Whether calls of the kind are logged: those that change names or put data on disk.
bool Logged(Kind kind) {
  return kind == Kind::kRename || kind == Kind::kUnlink || kind == Kind::kFsync;
}

// Logs the call and answers the fault that strikes it: 0 none (also after kInterrupt, once the
// signal is sent), an errno value, or kKill.
int Check(Kind kind, const std::string& path, const std::string& logLine) {
  // With nothing armed or logged, the call costs one atomic load.
  if (!gActive.load()) return 0;
  State& s = S();
  std::string logFile;
  int answer = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (Logged(kind)) {
      if (s.logging) s.log.push_back(logLine);
      // Copied so that the line can be written after the lock is released.
      logFile = s.logFile;
    }
    // Faults are tried in the order armed, and at most one strikes per call. With skip 1, the
    // first matching call only lowers skip to 0 and passes, and the second strikes. An empty
    // pathPart matches every path.
    for (Fault& f : s.faults) {
      if (f.struck || f.kind != kind || path.find(f.pathPart) == std::string::npos) continue;
      if (f.skip > 0) {
        --f.skip;
        continue;
      }
      f.struck = true;
      answer = f.error;
      break;
    }
    // The fault that just struck may have been the last one armed, which turns the fast path back
    // on.
    UpdateActive();
  }
  if (!logFile.empty() && Logged(kind)) WriteLogLine(logFile, logLine);
  if (answer == kKill) {
    if (!logFile.empty()) WriteLogLine(logFile, "killed before " + logLine);
    // SIGKILL cannot be caught, so nothing after this runs; the log line above is the last trace
    // of the call.
    raise(SIGKILL);
  }
  // The lock is already released, so a handler that makes an intercepted call can take it.
  // Returning 0 lets the call itself go ahead.
  if (answer == kInterrupt) {
    kill(getpid(), SIGINT);  // to the process, as a terminal's Ctrl+C is, not to this thread
    return 0;
  }
  return answer;
}

// Runs the first action waiting for a call of that kind on that path, once.
void RunAfter(Kind kind, const std::string& path) {
  if (!gActive.load()) return;
  State& s = S();
  std::function<void()> run;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // Only the first matching action is taken, and it is erased before it runs, so it runs once
    // even if it renames again.
    for (auto a = s.actions.begin(); a != s.actions.end(); ++a) {
      if (a->kind != kind || path.find(a->pathPart) == std::string::npos) continue;
      run = std::move(a->run);
      s.actions.erase(a);
      break;
    }
    UpdateActive();
  }
  // Run outside the lock, because the action may make intercepted calls that take it.
  if (run) run();
}

// Faults and log file from the environment of a program the library was preloaded into.
__attribute__((constructor)) void ReadEnvironment() {
  State& s = S();
  const char* log = std::getenv("BREVORAN_FAULTS_LOG");
  // An empty variable names no log file.
  if (log != nullptr && log[0] != '\0') s.logFile = log;
  const char* faults = std::getenv("BREVORAN_FAULTS");
  std::string text = faults != nullptr ? faults : "";
  // For "rename:EIO:/a:b;fsync:kill:", the first item arms rename with EIO on the part "/a:b",
  // since only the first two colons split it. The second item kills at any fsync, because its part
  // is empty. Items without two colons, or with an unknown call or error, are skipped, and every
  // fault read here has skip 0.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    const size_t a = item.find(':');
    const size_t b = a == std::string::npos ? a : item.find(':', a + 1);
    if (b == std::string::npos) continue;
    Kind kind;
    const int error = ErrorOf(item.substr(a + 1, b - a - 1));
    if (!KindOf(item.substr(0, a), &kind) || error == 0) continue;
    s.faults.push_back({kind, item.substr(b + 1), error, 0});
  }
  UpdateActive();
}

}  // namespace

// Appends, so several faults can be armed at once, and struck ones stay listed until Disarm.
void Arm(const std::string& call, const std::string& pathPart, int error, int skip) {
  Kind kind;
  if (!KindOf(call, &kind)) std::abort();  // a test's typo
  std::lock_guard<std::mutex> hold(S().lock);
  S().faults.push_back({kind, pathPart, error, skip});
  UpdateActive();
}

void AfterCall(const std::string& call, const std::string& pathPart, std::function<void()> action) {
  Kind kind;
  // Only renames are accepted, since only the rename wrappers call RunAfter.
  if (!KindOf(call, &kind) || kind != Kind::kRename) std::abort();  // a test's typo
  std::lock_guard<std::mutex> hold(S().lock);
  S().actions.push_back({kind, pathPart, std::move(action)});
  UpdateActive();
}

// Struck faults are cleared too, so AllStruck is true afterwards.
void Disarm() {
  std::lock_guard<std::mutex> hold(S().lock);
  S().faults.clear();
  S().actions.clear();
  UpdateActive();
}

// Also true when no fault is armed.
bool AllStruck() {
  std::lock_guard<std::mutex> hold(S().lock);
  for (const Fault& f : S().faults)
    if (!f.struck) return false;
  return true;
}

// Each start begins with an empty log; only rename, unlink and fsync lines are kept.
void StartLog() {
  std::lock_guard<std::mutex> hold(S().lock);
  S().log.clear();
  S().logging = true;
  UpdateActive();
}

// A copy taken under the lock.
std::vector<std::string> Log() {
  std::lock_guard<std::mutex> hold(S().lock);
  return S().log;
}

void StopLog() {
  std::lock_guard<std::mutex> hold(S().lock);
  S().logging = false;
  S().log.clear();
  UpdateActive();
}

}  // namespace system_faults

using system_faults::Check;
using system_faults::Kind;

namespace {

// The C library lets bad pointers fail with EFAULT; the log must not fail before it.
std::string Text(const char* p) { return p != nullptr ? p : ""; }

// Faults match the destination as written: a renameat with a relative name is matched on that
// name, not on a path resolved from its directory.
int CheckRename(const char* from, const char* to) {
  if (!system_faults::gActive.load()) return 0;
  return Check(Kind::kRename, Text(to), "rename " + Text(from) + " " + Text(to));
}

// The end of a rename: the action waiting for it, when it succeeded.
int AfterRename(int result, const char* to) {
  // A rename that failed neither runs nor uses up a waiting action.
  if (result == 0) system_faults::RunAfter(Kind::kRename, Text(to));
  return result;
}

int CheckUnlink(const char* path) {
  if (!system_faults::gActive.load()) return 0;
  return Check(Kind::kUnlink, Text(path), "unlink " + Text(path));
}

}  // namespace
using system_faults::Real;
using RenameAt2 = int(int, const char*, int, const char*, unsigned int);

extern "C" {

// On a fault, each wrapper returns -1 with errno set, as the C library would, and never makes the
// call.
STANDIN_API int rename(const char* from, const char* to) {
  if (int e = CheckRename(from, to)) {
    errno = e;
    return -1;
  }
  return AfterRename(REAL(int(const char*, const char*), rename)(from, to), to);
}

STANDIN_API int renameat(int fromDir, const char* from, int toDir, const char* to) {
  if (int e = CheckRename(from, to)) {
    errno = e;
    return -1;
  }
  return AfterRename(
      REAL(int(int, const char*, int, const char*), renameat)(fromDir, from, toDir, to), to);
}

STANDIN_API int renameat2(int fromDir, const char* from, int toDir, const char* to,
                          unsigned int flags) {
  if (int e = CheckRename(from, to)) {
    errno = e;
    return -1;
  }
  return AfterRename(REAL(RenameAt2, renameat2)(fromDir, from, toDir, to, flags), to);
}

STANDIN_API int unlink(const char* path) {
  if (int e = CheckUnlink(path)) {
    errno = e;
    return -1;
  }
  return REAL(int(const char*), unlink)(path);
}

STANDIN_API int unlinkat(int dir, const char* path, int flags) {
  if (int e = CheckUnlink(path)) {
    errno = e;
    return -1;
  }
  return REAL(int(int, const char*, int), unlinkat)(dir, path, flags);
}

STANDIN_API int fsync(int fd) {
  if (system_faults::gActive.load()) {
    // The path is looked up only when active, since it costs a readlink on each call.
    const std::string path = system_faults::PathOfDescriptor(fd);
    if (int e = Check(Kind::kFsync, path, "fsync " + path)) {
      errno = e;
      return -1;
    }
  }
  return REAL(int(int), fsync)(fd);
}

STANDIN_API int fdatasync(int fd) {
  if (system_faults::gActive.load()) {
    const std::string path = system_faults::PathOfDescriptor(fd);
    // fdatasync is armed and logged under the same name as fsync.
    if (int e = Check(Kind::kFsync, path, "fsync " + path)) {
      errno = e;
      return -1;
    }
  }
  return REAL(int(int), fdatasync)(fd);
}

STANDIN_API ssize_t write(int fd, const void* bytes, size_t count) {
  if (system_faults::gActive.load()) {
    const std::string path = system_faults::PathOfDescriptor(fd);
    // An empty log line: writes are never logged, so only faults are checked.
    if (int e = Check(Kind::kWrite, path, std::string())) {
      errno = e;
      return -1;
    }
  }
  return REAL(ssize_t(int, const void*, size_t), write)(fd, bytes, count);
}

STANDIN_API ssize_t read(int fd, void* bytes, size_t count) {
  if (system_faults::gActive.load()) {
    const std::string path = system_faults::PathOfDescriptor(fd);
    if (int e = Check(Kind::kRead, path, std::string())) {
      errno = e;
      return -1;
    }
  }
  return REAL(ssize_t(int, void*, size_t), read)(fd, bytes, count);
}

STANDIN_API int fstat(int fd, struct stat* status) {
  if (system_faults::gActive.load()) {
    const std::string path = system_faults::PathOfDescriptor(fd);
    if (int e = Check(Kind::kFstat, path, std::string())) {
      errno = e;
      return -1;
    }
  }
  return REAL(int(int, struct stat*), fstat)(fd, status);
}

STANDIN_API int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  if (system_faults::gActive.load()) {
    const std::string path = system_faults::PathOfDescriptor(fd);
    if (int e = Check(Kind::kSetAttribute, path, std::string())) {
      errno = e;
      return -1;
    }
  }
  return REAL(int(int, const char*, const void*, size_t, int), fsetxattr)(fd, name, value, size,
                                                                          flags);
}

STANDIN_API ssize_t getrandom(void* bytes, size_t count, unsigned int flags) {
  if (system_faults::gActive.load()) {
    // getrandom has no path, so only a fault armed with an empty part matches it.
    if (int e = Check(Kind::kRandom, std::string(), std::string())) {
      errno = e;
      return -1;
    }
  }
  return REAL(ssize_t(void*, size_t, unsigned int), getrandom)(bytes, count, flags);
}

}  // extern "C"
