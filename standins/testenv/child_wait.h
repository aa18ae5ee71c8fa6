// For tests: waits for a forked child's end within a time, so that a step that hangs fails the
// test instead of hanging it. Header-only; the test's thread.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace brev_testing {

// Waits at most `seconds` for child to end and gives its wait status; a child still running
// then is killed and reaped, and the answer is false.
inline bool WaitForChild(pid_t child, int seconds, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (waitpid(child, status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace brev_testing
