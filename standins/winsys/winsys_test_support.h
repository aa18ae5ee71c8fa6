// Helpers of the window-system tests: a private runtime folder per test process, an event
// log that window procedures write to, and a thread that runs its own message loop.
#pragma once
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_shell.h"
#include "standins/winsys/winsys_test.h"

namespace winsys_testing {

// Points the window system's per-user folder at a new folder of this test process.
// The folder is removed when the process ends.
inline void UsePrivateRuntimeFolder() {
  static bool done = [] {
    static char tmpl[] = "/tmp/winsys-test-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (dir) {
      setenv("XDG_RUNTIME_DIR", dir, 1);
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(tmpl, ec);
      });
    }
    return true;
  }();
  (void)done;
}

class Log {
 public:
  void Add(std::string s) {
    std::lock_guard<std::mutex> hold(mu_);
    events_.push_back(std::move(s));
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(mu_);
    std::vector<std::string> out;
    out.swap(events_);
    return out;
  }
  std::vector<std::string> Peek() {
    std::lock_guard<std::mutex> hold(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> events_;
};

// A thread with its own message loop; setup runs on it before the loop starts.
class UiThread {
 public:
  explicit UiThread(std::function<void()> setup) {
    std::promise<uint32_t> ready;
    auto f = ready.get_future();
    thread_ = std::thread([setup, &ready] {
      winsys::Msg m;
      winsys::PeekMessage(&m, 0, 0, 0, winsys::PM_NOREMOVE);  // makes the queue
      setup();
      ready.set_value(winsys::GetCurrentThreadId());
      while (winsys::GetMessage(&m, 0, 0, 0) > 0) {
        winsys::TranslateMessage(&m);
        winsys::DispatchMessage(&m);
      }
    });
    tid_ = f.get();
  }
  ~UiThread() { Stop(); }
  void Stop() {
    if (thread_.joinable()) {
      winsys::PostThreadMessage(tid_, winsys::WM_QUIT, 0, 0);
      thread_.join();
    }
  }
  uint32_t tid() const { return tid_; }

 private:
  std::thread thread_;
  uint32_t tid_ = 0;
};

// Handles everything the calling thread has queued (sent, posted, due timers).
inline void Pump() {
  winsys::Msg m;
  while (winsys::PeekMessage(&m, 0, 0, 0, winsys::PM_REMOVE)) {
    winsys::TranslateMessage(&m);
    winsys::DispatchMessage(&m);
  }
}

inline std::string Hex(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

class WinsysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateRuntimeFolder();
    winsys::test::TakeOverClock();
  }
};

// Starts the peer program at `program` as a child process, writing its log to `out` and
// naming its window class `windowClass`: answers its pid, or 0 (with a test failure) when it
// does not start. The caller ends it (WM_CLOSE to its window, then waitpid).
inline pid_t StartPeer(const char* program, const std::string& out, const char* windowClass) {
  const char* args[] = {program, out.c_str(), windowClass, nullptr};
  pid_t child = 0;
  int spawned = posix_spawn(&child, program, nullptr, nullptr, const_cast<char**>(args), environ);
  EXPECT_EQ(spawned, 0) << "could not start " << program;
  return spawned == 0 ? child : 0;
}

// The peer's window of class `windowClass` once it is published with the title "ready"
// (bounded wait for the peer's start on a loaded machine); 0 when it never shows, at once
// (with the peer's exit status in a test failure) when the peer `child` has ended.
inline winsys::Window WaitForReadyWindow(const char* windowClass, pid_t child = 0) {
  winsys::Window peer = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (peer == 0 && std::chrono::steady_clock::now() < deadline) {
    peer = winsys::FindWindow(windowClass, "ready");
    if (peer) break;
    int status = 0;
    if (child > 0 && waitpid(child, &status, WNOHANG) == child) {
      ADD_FAILURE() << "the peer ended before its window was ready, status " << status;
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return peer;
}

}  // namespace winsys_testing
