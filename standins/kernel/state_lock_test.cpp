// The locks of the kernel stand-in's state (the registry's store, the named objects): a process
// that holds one past the bound fails the call as its API does instead of stopping it for good,
// a lock file of another user is refused, and one that others could open is never waited for.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "standins/debugout/debugout_test.h"
#include "standins/kernel/kernel.h"
#include "standins/kernel/kernel_test.h"
#include "standins/kernel/kernel_test_env.h"
#include "standins/testenv/lock_holder.h"
#include "standins/testenv/other_user.h"

using namespace kernel;
using brev_testing::LockHolder;

namespace {

[[maybe_unused]] auto* g_env = kernel_testing::Runtime();

constexpr int64_t kBoundMs = 200;

// The bound of the test, given back when the scope ends.
struct ShortBound {
  ShortBound() { test::SetLockWaitMs(kBoundMs); }
  ~ShortBound() { test::SetLockWaitMs(0); }
};

std::string StateFolder() {
  return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/brevoran-kernel";
}

// The last error of a handle's making: kErrSuccess when made (and closed again).
uint32_t Made(Handle h) {
  if (h == 0) return GetLastError();
  CloseHandle(h);
  return kErrSuccess;
}

struct Step {
  const char* label;
  const char* lockFile;  // in the state folder
  std::function<void()> whileHeld;
  std::function<void()> afterwards;
};

// Each lock held by another process past the bound: the call fails with kErrTimeout (a wait
// for the event with kWaitFailed), the debug trace names the lock; once the holder has gone the
// same call goes through.
TEST(KernelLocks, ALockHeldPastTheBoundFailsTheCallAsItsApiDoes) {
  const ShortBound bound;
  ASSERT_TRUE(test::SetRegistryString(kHKeyLocalMachine, "Software\\Held", "v", "1"));
  RegKey opened = 0;
  ASSERT_EQ(RegOpenKeyEx(kHKeyLocalMachine, "Software\\Held", 0, 0, &opened), kErrSuccess);
  const Handle event = CreateEvent(true, false, "held-event");
  ASSERT_NE(event, 0u);
  char value[8];
  uint32_t size = sizeof value;
  const Step steps[] = {
      {"opening a key", "registry.lock",
       [] {
         RegKey key = 0;
         EXPECT_EQ(RegOpenKeyEx(kHKeyLocalMachine, "Software\\Held", 0, 0, &key), kErrTimeout);
       },
       [] {
         RegKey key = 0;
         EXPECT_EQ(RegOpenKeyEx(kHKeyLocalMachine, "Software\\Held", 0, 0, &key), kErrSuccess);
         RegCloseKey(key);
       }},
      {"reading a value", "registry.lock",
       [&] {
         size = sizeof value;
         EXPECT_EQ(RegQueryValueEx(opened, "v", nullptr, nullptr, reinterpret_cast<uint8_t*>(value),
                                   &size),
                   kErrTimeout);
         EXPECT_FALSE(test::SetRegistryString(kHKeyLocalMachine, "Software\\Held", "v", "2"));
       },
       [&] {
         size = sizeof value;
         EXPECT_EQ(RegQueryValueEx(opened, "v", nullptr, nullptr, reinterpret_cast<uint8_t*>(value),
                                   &size),
                   kErrSuccess);
         EXPECT_STREQ(value, "1");
       }},
      {"making a named mutex", "kernel.lock",
       [] { EXPECT_EQ(Made(CreateMutex(false, "held-mutex")), kErrTimeout); },
       [] { EXPECT_EQ(Made(CreateMutex(false, "held-mutex")), kErrSuccess); }},
      {"opening a named event", "kernel.lock",
       [] { EXPECT_EQ(Made(OpenEvent("nobody-has-it")), kErrTimeout); },
       [] { EXPECT_EQ(Made(OpenEvent("nobody-has-it")), kErrFileNotFound); }},
      {"setting an event", "held-event.evt",
       [&] {
         EXPECT_FALSE(SetEvent(event));
         EXPECT_EQ(GetLastError(), kErrTimeout);
       },
       [&] { EXPECT_TRUE(SetEvent(event)); }},
      {"waiting for an event", "held-event.evt",
       [&] {
         EXPECT_EQ(WaitForSingleObject(event, kInfinite), kWaitFailed);
         EXPECT_EQ(GetLastError(), kErrTimeout);
       },
       [&] { EXPECT_EQ(WaitForSingleObject(event, kInfinite), kWaitObject0); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    const std::string lock = StateFolder() + "/" + step.lockFile;
    LockHolder holder(lock);
    ASSERT_TRUE(holder.holding()) << lock;
    debugout::test::StartCapture();
    step.whileHeld();
    const std::vector<std::string> said = debugout::test::StopCapture();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said[0], "[Kernel] the lock " + lock +
                           " is held by another process for more than 200 ms: given up\n");
    holder.End();
    step.afterwards();
  }
  RegCloseKey(opened);
  CloseHandle(event);
}

// A lock file of another user in place is refused at once (kErrAccessDenied), and so is an
// object's file of another user; a lock file that others could open, which another user holds,
// is replaced by one of the user's alone and never waited for.
TEST(KernelLocks, AnotherUsersLockFileIsRefusedAndOneOthersCouldOpenIsReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to put another user's file in place";
  const ShortBound bound;
  ASSERT_TRUE(test::SetRegistryString(kHKeyLocalMachine, "Software\\Theirs", "v", "1"));
  const std::string folder = StateFolder();
  // Another user's file at the name.
  auto plant = [](const std::string& path) {
    unlink(path.c_str());
    std::ofstream(path) << "x";
    return chmod(path.c_str(), 0600) == 0 &&
           chown(path.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup) == 0;
  };
  ASSERT_TRUE(plant(folder + "/kernel.lock"));
  debugout::test::StartCapture();
  EXPECT_EQ(Made(CreateMutex(false, "their-lock")), kErrAccessDenied);
  EXPECT_EQ(debugout::test::StopCapture(),
            std::vector<std::string>{"[Kernel] the lock " + folder +
                                     "/kernel.lock is refused: it is not a file of the user's "
                                     "alone\n"});
  ASSERT_EQ(unlink((folder + "/kernel.lock").c_str()), 0);
  EXPECT_EQ(Made(CreateMutex(false, "their-lock")), kErrSuccess);

  ASSERT_TRUE(plant(folder + "/their-event.evt.ref"));
  EXPECT_EQ(Made(CreateEvent(true, false, "their-event")), kErrAccessDenied);

  // The store's lock, open to others, held by another user who opened it then.
  const std::string lock = folder + "/registry.lock";
  ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
  std::unique_ptr<LockHolder> holder;
  {
    brev_testing::PassageTo passage(folder);
    holder = std::make_unique<LockHolder>(lock, LOCK_EX, LockHolder::As::kOtherUser);
  }
  if (holder->noOtherUser()) GTEST_SKIP() << "this machine does not let a process change its user";
  ASSERT_TRUE(holder->holding());
  RegKey key = 0;
  EXPECT_EQ(RegOpenKeyEx(kHKeyLocalMachine, "Software\\Theirs", 0, 0, &key), kErrSuccess);
  RegCloseKey(key);
  struct stat st;
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
