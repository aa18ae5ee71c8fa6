// For tests: faults injected into the system calls that save files, so that a test can show
// what a save leaves behind when the disk fails or the process dies half-way.
//
// The library defines rename, renameat, renameat2, unlink, unlinkat, fsync, fdatasync, write,
// read, fstat, fsetxattr and getrandom. Linked into a test program, its definitions come before
// the C library's and take the calls of every library of the process, modules loaded later
// included; preloaded into a program a test starts (LD_PRELOAD), it is armed from the
// environment (BREVORAN_FAULTS). Disarmed, every call goes straight to the C library.
//
// A fault names a call, a part of a path and what happens: the first call of that kind whose
// path holds the part (the destination for a rename, the file for the others, "" for getrandom,
// which has none) fails with the errno given, or the process kills itself with SIGKILL just
// before it, as a crash between two steps of a save would, or sends itself SIGINT just before
// it and then makes the call, as a user's Ctrl+C at that moment would. A fault strikes once.
// The calls seen but writes, reads, fstat and getrandom can also be logged, in order.
//
// BREVORAN_FAULTS: faults separated by ';', each "<call>:<what>:<path part>", <what> being an
// errno name (EIO, ENOSPC, EACCES, EPERM, EXDEV, EROFS, EFBIG, ENOTSUP), "kill" or "SIGINT";
// <call> is "rename" (any of the three), "unlink" (either), "fsync" (or fdatasync), "write",
// "read", "fstat", "fsetxattr" (a file system that refuses the attribute: ENOTSUP) or
// "getrandom".
// BREVORAN_FAULTS_LOG: a file that receives one line per call seen.
//
// Any thread; arming is meant for one thread of a test at a time.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "standins/standin_export.h"
#include "standins/testenv/child_wait.h"

namespace system_faults {

inline constexpr int kKill = -1;       // `error` value: the process dies before the call
inline constexpr int kInterrupt = -2;  // `error` value: SIGINT to the process, then the call

// Arms a fault: the first `call` whose path contains pathPart fails with error (an errno
// value), kills the process (kKill) or interrupts it (kInterrupt); `skip` matching calls pass
// first.
STANDIN_API void Arm(const std::string& call, const std::string& pathPart, int error, int skip = 0);
// Runs action just after the first successful `call` whose path contains pathPart has
// returned, as another process acting at that moment would (a rename only). Disarm drops it.
STANDIN_API void AfterCall(const std::string& call, const std::string& pathPart,
                           std::function<void()> action);
// Drops every fault not struck yet.
STANDIN_API void Disarm();
// Whether every armed fault has struck.
STANDIN_API bool AllStruck();

// Starts a fresh log of the calls seen but writes and reads ("rename <from> <to>", "fsync <path>",
// "unlink <path>"; paths of descriptors as the system names them).
STANDIN_API void StartLog();
STANDIN_API std::vector<std::string> Log();
STANDIN_API void StopLog();

// The end of CrashDuring's child when the fault struck.
inline constexpr int kKilledAtTheFault = 128 + SIGKILL;

// Runs step in a child process (fork) in which the call is armed to kill it, as
// Arm(call, pathPart, kKill, skip) would, and waits for the child's end: kKilledAtTheFault when
// the fault struck, 0 when step returned without it, 128 + the signal or the exit status of
// another end, -1 when the child could not start or still ran after `seconds` (it is killed
// then). What the test checks afterwards is what the crash left on disk. The test's thread.
inline int CrashDuring(const std::string& call, const std::string& pathPart, int skip,
                       const std::function<void()>& step, int seconds = 20) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    Arm(call, pathPart, kKill, skip);
    step();
    _exit(0);
  }
  int status = 0;
  if (!brev_testing::WaitForChild(child, seconds, &status)) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The LD_PRELOAD entry that preloads the library at `library` into a program a test starts. A
// sanitizer run time the test links as a library of its own (gcc's) must come first in every
// program it is preloaded into, so it is named before the library when this process has it.
inline std::string PreloadEntry(const std::string& library) {
  std::string entry = "LD_PRELOAD=";
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.find('/');
    if (slash == std::string::npos || line.find("/libasan.so", slash) == std::string::npos) continue;
    entry += line.substr(slash) + ":";
    break;
  }
  return entry + library;
}

}  // namespace system_faults
