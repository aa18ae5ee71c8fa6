// The locks of the window system's per-user state (atom tables, hot keys, the answers queued
// for menus and boxes): a process that holds one past the bound fails the call as its API does
// instead of stopping it for good, a lock file of another user is refused, and one that others
// could open is never waited for.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "standins/debugout/debugout_test.h"
#include "standins/testenv/lock_holder.h"
#include "standins/testenv/other_user.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys_desk.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using brev_testing::LockHolder;

namespace {

class WinsysLocks : public winsys_testing::WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    test::SetLockWaitMs(200);
    folder_ = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/brevoran-winsys";
    // The desktop is reached once, before any lock is held.
    ASSERT_NE(GlobalAddAtom(u"WinsysLocksReady"), 0);
    ASSERT_TRUE(RegisterHotKey(0, 90, MOD_CONTROL | MOD_ALT, VK_F1 + 8));
    ASSERT_TRUE(UnregisterHotKey(0, 90));
  }
  void TearDown() override { test::SetLockWaitMs(0); }
  std::string folder_;
};

struct Step {
  const char* label;
  const char* lockFile;  // in the window system's folder
  std::function<bool()> call;
  std::function<void()> undo;  // what a call that went through did
};

uint64_t g_ticket = 0;  // the answer queued by the step below

const Step kSteps[] = {
    {"adding a global atom", "global-atoms.lock", [] { return GlobalAddAtom(u"HeldAtom") != 0; },
     [] { GlobalDeleteAtom(GlobalFindAtom(u"HeldAtom")); }},
    {"registering a hot key", "desk-hotkeys.lock",
     [] { return RegisterHotKey(0, 91, MOD_CONTROL | MOD_ALT, VK_F1 + 9); },
     [] { UnregisterHotKey(0, 91); }},
    {"queueing a menu's answer", "desk-answers.lock",
     [] { return desk::QueueAnswer(0, desk::AnswerKind::kPopup, "Held", &g_ticket); },
     [] { desk::WithdrawAnswer(g_ticket); }},
};

// Each lock held by another process past the bound: the call fails as its API does, and the
// debug trace names the lock; once the holder has gone the same call goes through.
TEST_F(WinsysLocks, ALockHeldPastTheBoundFailsTheCallAsItsApiDoes) {
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.label);
    const std::string lock = folder_ + "/" + step.lockFile;
    close(open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));  // as the lock makes it
    LockHolder holder(lock);
    ASSERT_TRUE(holder.holding()) << lock;
    debugout::test::StartCapture();
    EXPECT_FALSE(step.call());
    EXPECT_EQ(debugout::test::StopCapture(),
              std::vector<std::string>{"[Winsys] the lock " + lock +
                                       " is held by another process for more than 200 ms: given "
                                       "up\n"});
    holder.End();
    EXPECT_TRUE(step.call());
    step.undo();
  }
}

// A lock file of another user in place is refused at once; a lock file that others could open,
// which another user holds, is replaced by one of the user's alone and never waited for.
TEST_F(WinsysLocks, AnotherUsersLockFileIsRefusedAndOneOthersCouldOpenIsReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to put another user's file in place";
  const std::string theirs = folder_ + "/global-atoms.lock";
  unlink(theirs.c_str());
  std::ofstream{theirs};
  ASSERT_EQ(chown(theirs.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
  debugout::test::StartCapture();
  EXPECT_EQ(GlobalAddAtom(u"TheirAtom"), 0);
  EXPECT_EQ(debugout::test::StopCapture(),
            std::vector<std::string>{"[Winsys] the lock " + theirs +
                                     " is refused: it is not a file of the user's alone\n"});
  ASSERT_EQ(unlink(theirs.c_str()), 0);
  EXPECT_NE(GlobalAddAtom(u"TheirAtom"), 0);

  const std::string open = folder_ + "/desk-hotkeys.lock";
  std::ofstream{open, std::ios::app};
  ASSERT_EQ(chmod(open.c_str(), 0644), 0);
  std::unique_ptr<LockHolder> holder;
  {
    brev_testing::PassageTo passage(folder_);
    holder = std::make_unique<LockHolder>(open, LOCK_EX, LockHolder::As::kOtherUser);
  }
  if (holder->noOtherUser()) GTEST_SKIP() << "this machine does not let a process change its user";
  ASSERT_TRUE(holder->holding());
  EXPECT_TRUE(RegisterHotKey(0, 93, MOD_CONTROL | MOD_ALT, VK_F12));
  EXPECT_TRUE(UnregisterHotKey(0, 93));
  struct stat st;
  ASSERT_EQ(stat(open.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
