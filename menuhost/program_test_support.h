// Helpers shared by the tests that start the suite's programs from a private copy of the sample
// installation: waiting for a condition or a child's exit, reading and searching a log, and
// ending every process started from the copy. Test code only.
#pragma once
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace program_testing {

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

}  // namespace program_testing
