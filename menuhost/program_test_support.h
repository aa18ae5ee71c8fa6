// Helpers shared by the tests that start the suite's programs from a private copy of the sample
// installation: starting programs and ending those still running, waiting for a condition or a
// child's exit, asking whether the menu host answers, reading and searching a log, and ending
// every process started from the copy. Test code only.
#pragma once
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "standins/ipcpeer/ipc_peer.h"

extern char** environ;

namespace program_testing {

// The menu host's server.
inline constexpr char kMenuServer[] = "_BrevMenuServer_";

// True once done answers true, false when seconds have passed first.
inline bool WaitFor(const std::function<bool()>& done, int seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The whole file, empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// How many times what occurs in text (overlaps counted).
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The exit status of a child (128 + the signal for one killed), or -1 when it has not ended
// in time.
inline int WaitExit(pid_t pid, int seconds = 30) {
  int status = 0;
  if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// True when the menu host's server answers its version.
inline bool MenuServerAnswers() {
  ipc_peer::Record request, reply;
  request.Text("_msgName", "getVersion");
  return ipc_peer::Call(kMenuServer, request, &reply) == 0 && reply.Find("version") != nullptr;
}

// True when the menu host's server names its hook library copy: what an adapter asks for once
// as it opens. The server answers before the hook is installed, and refuses this until then.
inline bool MenuHookReady() {
  ipc_peer::Record request, reply;
  request.Text("_msgName", "getHookPath");
  return ipc_peer::Call(kMenuServer, request, &reply) == 0 && reply.Find("path") != nullptr;
}

// The programs a test started (args[0] is the program's path, the test's environment is
// theirs): EndAll kills those still running; a program whose exit was seen is no longer
// tracked, so its number, should it be reused, is never killed.
class StartedPrograms {
 public:
  pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0) << args[0];
    if (pid != 0) pids_.push_back(pid);
    return pid;
  }

  // WaitExit's answer; the program is forgotten once it has ended.
  int WaitExit(pid_t pid, int seconds = 30) {
    const int status = program_testing::WaitExit(pid, seconds);
    if (status >= 0) Forget(pid);
    return status;
  }

  // For a test that saw the program's exit itself.
  void Forget(pid_t pid) { pids_.erase(std::remove(pids_.begin(), pids_.end(), pid), pids_.end()); }

  void EndAll() {
    for (pid_t p : pids_) {
      if (waitpid(p, nullptr, WNOHANG) == 0) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
      }
    }
    pids_.clear();
  }

 private:
  std::vector<pid_t> pids_;
};

// The processes whose program lies under the folder copy (a canonical path).
inline std::vector<pid_t> ProcessesOfCopy(const std::filesystem::path& copy) {
  std::vector<pid_t> out;
  DIR* d = opendir("/proc");
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::error_code ec;
    const std::filesystem::path exe =
        std::filesystem::read_symlink(std::filesystem::path("/proc") / e->d_name / "exe", ec);
    if (!ec && exe.string().rfind(copy.string() + "/", 0) == 0) out.push_back(pid);
  }
  closedir(d);
  return out;
}

// Kills every process started from the copy, again while new ones appear (a program may start
// another as it ends), for about a second at most.
inline void EndProcessesOfCopy(const std::filesystem::path& copy) {
  const std::filesystem::path canonical = std::filesystem::canonical(copy);
  for (int round = 0; round < 50; ++round) {
    const std::vector<pid_t> found = ProcessesOfCopy(canonical);
    if (found.empty()) break;
    for (pid_t p : found) kill(p, SIGKILL);
    for (pid_t p : found) waitpid(p, nullptr, WNOHANG);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Whether every thread of the process has stopped (SIGSTOP, as a debugger stops it): none of
// them answers then.
inline bool AllThreadsStopped(pid_t pid) {
  std::error_code ec;
  bool any = false;
  for (const auto& task :
       std::filesystem::directory_iterator(std::filesystem::path("/proc") / std::to_string(pid) /
                                               "task",
                                           ec)) {
    if (ReadFile(task.path() / "stat").find(") T") == std::string::npos) return false;
    any = true;
  }
  return any;
}

// Stops a process (SIGSTOP) and waits until none of its threads runs.
inline bool StopAndWait(pid_t pid) {
  return kill(pid, SIGSTOP) == 0 && WaitFor([&] { return AllThreadsStopped(pid); });
}

}  // namespace program_testing
