/*
 * Exercises the kernel's mutexes and events within one thread, across threads, and against a
 * spawned peer process. Peer starts KERNEL_PEER_PATH with a kind and a name, its standard input
 * and output wired to pipes: each test reads "ready" before acting, sends one-word commands as
 * lines, and reads "done" as the acknowledgement. Several tests loop over a name and "" so that
 * named and unnamed objects go through the same steps.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "standins/kernel/kernel.h"
#include "standins/kernel/kernel_test_env.h"

// Handed to posix_spawn so that the peer runs with the test's own environment.
extern char** environ;

using namespace kernel;

namespace {

// Runs at static initialisation, so before any test.
[[maybe_unused]] auto* g_env = kernel_testing::Runtime();

// A kernel_peer process with a pipe to its input and one from its output.
class Peer {
 public:
  Peer(const char* kind, const char* name) {
    int in[2], out[2];
    // Both pipes are close-on-exec, so the peer keeps only the ends that dup2 places at 0 and 1,
    // which do not inherit the flag.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    const char* args[] = {KERNEL_PEER_PATH, kind, name, nullptr};
    EXPECT_EQ(posix_spawn(&pid_, KERNEL_PEER_PATH, &fa, nullptr, const_cast<char**>(args), environ),
              0);
    posix_spawn_file_actions_destroy(&fa);
    // Once the child's ends are closed here, the peer sees end of input when to_ is closed, and
    // from_ reaches end of file when the peer exits.
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  ~Peer() {
    if (to_ != nullptr) std::fclose(to_);
    if (from_ != nullptr) std::fclose(from_);
    // Wait sets pid_ to 0, so a peer already reaped is not killed or waited for again.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string ReadLine() {
    char line[64] = {};
    // An empty string means end of file; a line longer than 63 bytes arrives in pieces.
    if (std::fgets(line, sizeof line, from_) == nullptr) return "";
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void Say(const char* line) {
    std::fprintf(to_, "%s\n", line);
    std::fflush(to_);
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return status;
  }

 private:
  pid_t pid_ = 0;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

TEST(MutexTest, NamesAreExactBytesAndExistWhileAHandleIsOpen) {
  // The two names differ only in their bytes, and names are encoded byte by byte, so c is a
  // separate new object.
  const char* utf8 = "Int\xC3\xA9gScribane-Evt_start";
  const char* latin = "Int\xE9gScribane-Evt_start";
  Handle a = CreateMutex(false, utf8);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(GetLastError(), kErrSuccess);
  Handle b = CreateMutex(false, utf8);
  EXPECT_EQ(GetLastError(), kErrAlreadyExists);
  Handle c = CreateMutex(false, latin);
  EXPECT_EQ(GetLastError(), kErrSuccess);
  // Differs from utf8 only in letter case, and no such object exists.
  EXPECT_EQ(OpenMutex("int\xC3\xA9gscribane-evt_start"), 0u);
  EXPECT_EQ(GetLastError(), kErrFileNotFound);
  // One name space for mutexes and events.
  EXPECT_EQ(CreateEvent(true, false, utf8), 0u);
  EXPECT_EQ(GetLastError(), kErrInvalidHandle);
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
  EXPECT_TRUE(CloseHandle(c));
  // With every handle closed, nothing keeps the name alive.
  EXPECT_EQ(OpenMutex(utf8), 0u);
  EXPECT_FALSE(CloseHandle(a));
  EXPECT_EQ(GetLastError(), kErrInvalidHandle);
}

TEST(MutexTest, OwnedByOneThreadAtATimeAndTakenAgainByIt) {
  for (const char* name : {"LogWrite_Brev", ""}) {
    SCOPED_TRACE(name);
    // Created owned, so the wait below makes it a second take by the same thread, with a count of
    // 2.
    Handle m = CreateMutex(true, name);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(WaitForSingleObject(m, 0), kWaitObject0);  // taken twice now
    std::thread([m] {
      EXPECT_EQ(WaitForSingleObject(m, 20), kWaitTimeout);
      EXPECT_FALSE(ReleaseMutex(m));
      EXPECT_EQ(GetLastError(), kErrNotOwner);
    }).join();
    // The count falls to 1, so the other thread still times out; the second release frees it and a
    // third fails.
    EXPECT_TRUE(ReleaseMutex(m));
    std::thread([m] { EXPECT_EQ(WaitForSingleObject(m, 20), kWaitTimeout); }).join();
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    std::atomic<bool> got{false};
    std::thread([m, &got] {
      got = WaitForSingleObject(m, kInfinite) == kWaitObject0;
      ReleaseMutex(m);
    }).join();
    EXPECT_TRUE(got);
    EXPECT_TRUE(CloseHandle(m));
  }
}

TEST(MutexTest, AThreadThatEndsHoldingItAbandonsIt) {
  Handle m = CreateMutex(false, "abandoned-by-thread");
  // The thread ends without releasing, so the next waiter finds its owner dead.
  std::thread([m] { EXPECT_EQ(WaitForSingleObject(m, kInfinite), kWaitObject0); }).join();
  EXPECT_EQ(WaitForSingleObject(m, 1000), kWaitAbandoned);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), kWaitObject0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(MutexTest, AnotherProcessHoldsItUntilItReleasesOrDies) {
  // Once the peer says "ready", it holds the mutex, so OpenMutex finds the name and a short wait
  // times out.
  Peer peer("mutex", "LogWrite_Brev");
  ASSERT_EQ(peer.ReadLine(), "ready");
  Handle m = OpenMutex("LogWrite_Brev");
  ASSERT_NE(m, 0u);
  EXPECT_EQ(WaitForSingleObject(m, 30), kWaitTimeout);
  peer.Say("release");
  ASSERT_EQ(peer.ReadLine(), "done");
  // A generous bound: another process's release is noticed only through polling.
  EXPECT_EQ(WaitForSingleObject(m, 5000), kWaitObject0);
  EXPECT_TRUE(ReleaseMutex(m));

  // The peer takes it again and dies holding it.
  Peer second("mutex", "LogWrite_Brev");
  ASSERT_EQ(second.ReadLine(), "ready");
  EXPECT_EQ(WaitForSingleObject(m, 30), kWaitTimeout);
  second.Say("die");
  // Reaped first, so the peer's lock is gone while its held byte stays '1', which the next taker
  // reports as abandoned.
  second.Wait();
  EXPECT_EQ(WaitForSingleObject(m, 5000), kWaitAbandoned);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(CloseHandle(m));
}

TEST(EventTest, ManualAndAutoReset) {
  for (const char* name : {"", "Brev-event"}) {
    SCOPED_TRACE(name);
    Handle manual = CreateEvent(true, true, name);
    EXPECT_EQ(WaitForSingleObject(manual, 0), kWaitObject0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), kWaitObject0);
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 10), kWaitTimeout);
    CloseHandle(manual);

    Handle automatic = CreateEvent(false, false, name);
    std::thread setter([automatic] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      SetEvent(automatic);
    });
    // The auto-reset event is consumed by this wait, so the next one times out.
    EXPECT_EQ(WaitForSingleObject(automatic, 5000), kWaitObject0);
    EXPECT_EQ(WaitForSingleObject(automatic, 10), kWaitTimeout);
    setter.join();
    CloseHandle(automatic);
  }
  // Handles start at 0x104 and step by 4, and 0x12345 - 0x104 is not a multiple of 4, so it is
  // never issued.
  EXPECT_FALSE(SetEvent(0x12345));
  EXPECT_EQ(WaitForSingleObject(0x12345, 0), kWaitFailed);
}

TEST(EventTest, AnEventOfAnotherProcessExistsWhileItIsOpen) {
  const char* name = "Int\xC3\xA9gScribane-Evt_start";
  {
    Peer peer("event", name);
    ASSERT_EQ(peer.ReadLine(), "ready");
    Handle e = OpenEvent(name);
    ASSERT_NE(e, 0u);
    // Mutexes and events share one name space, and the peer has this name open as an event.
    EXPECT_EQ(OpenMutex(name), 0u);
    EXPECT_EQ(WaitForSingleObject(e, 20), kWaitTimeout);
    peer.Say("set");
    ASSERT_EQ(peer.ReadLine(), "done");
    EXPECT_EQ(WaitForSingleObject(e, 5000), kWaitObject0);
    EXPECT_TRUE(CloseHandle(e));
    peer.Say("exit");
    peer.Wait();
  }
  // The peer has exited and our handle is closed, so no process has the event open.
  EXPECT_EQ(OpenEvent(name), 0u);
  EXPECT_EQ(GetLastError(), kErrFileNotFound);
  // Made anew, it starts in its new state.
  Handle e = CreateEvent(true, false, name);
  EXPECT_EQ(GetLastError(), kErrSuccess);
  EXPECT_EQ(WaitForSingleObject(e, 0), kWaitTimeout);
  CloseHandle(e);
}

}  // namespace
