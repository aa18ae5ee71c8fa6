// The locks of the window system's per-user state (atom tables, hot keys, the answers queued
// for menus and boxes): a process that holds one past the bound fails the call as its API does
// instead of stopping it for good, a lock file of another user is refused, and one that others
// could open is never waited for. The desktop itself is reached by the first call that needs it:
// one held up past the bound fails, and the next one reaches it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// A process's first call that needs the desktop, while another process holds the desktop's
// blocks lock past the bound, fails as its API does and says why on the debug trace; once the
// lock is free, the next call reaches the desktop, in the same handle block as the windows made
// meanwhile. Each case runs in a process of its own (this program again), which has not reached
// the desktop yet.
class WinsysFirstReach : public winsys_testing::WinsysTest {};

struct FirstReach {
  const char* label;
  // Held up: answers what went wrong, "" when the call failed as it should, or went through
  // where only the desktop's files could not be written.
  std::function<std::string()> heldUp;
  std::function<std::string()> next;  // the lock free: "" when the call went through
};

Window g_shown = 0;

// "" when the window is in its block's list of windows, a block of this process.
std::string Published(Window w) {
  std::ifstream top(UserStateFolder() + "/desk-" + std::to_string(w >> 16) + ".top");
  const std::string text((std::istreambuf_iterator<char>(top)), {});
  if (("\n" + text).find("\n" + std::to_string(w) + "\t") == std::string::npos)
    return "not published: \"" + text + "\"";
  std::ifstream pid(UserStateFolder() + "/desk-" + std::to_string(w >> 16) + ".pid");
  uint32_t owner = 0;
  pid >> owner;
  return owner == static_cast<uint32_t>(getpid()) ? "" : "the window's block is another's";
}

const FirstReach kFirstReaches[] = {
    {"registering a hot key",
     []() -> std::string {
       return RegisterHotKey(0, 94, MOD_CONTROL | MOD_ALT, VK_F1 + 10) ? "registered" : "";
     },
     []() -> std::string {
       return RegisterHotKey(0, 94, MOD_CONTROL | MOD_ALT, VK_F1 + 10) ? "" : "not registered";
     }},
    {"showing a window",
     []() -> std::string {
       WndClass wc;
       wc.proc = DefWindowProc;
       wc.className = "FirstReach";
       if (!RegisterClass(wc)) return "no class";
       g_shown = CreateWindow(0, "FirstReach", "held up", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              10, 10, 0, 0, nullptr, nullptr);
       return g_shown != 0 ? "" : "no window";
     },
     []() -> std::string {
       if (!SetWindowText(g_shown, "reached")) return "no title";
       return Published(g_shown);
     }},
    {"showing an icon",
     []() -> std::string {
       WndClass wc;
       wc.proc = DefWindowProc;
       wc.className = "FirstReachIcon";
       if (!RegisterClass(wc)) return "no class";
       g_shown =
           CreateWindow(0, "FirstReachIcon", "", WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
       NotifyIconData d;
       d.window = g_shown;
       d.id = 3;
       d.flags = NIF_TIP;
       std::snprintf(d.tip, sizeof d.tip, "held up");
       if (!ShellNotifyIcon(NIM_ADD, &d)) return "no icon";
       return desk::Icons().empty() ? "" : "an icon was published";
     },
     []() -> std::string {
       NotifyIconData d;
       d.window = g_shown;
       d.id = 3;
       d.flags = NIF_TIP;
       std::snprintf(d.tip, sizeof d.tip, "reached");
       if (!ShellNotifyIcon(NIM_MODIFY, &d)) return "not modified";
       const auto icons = desk::Icons();
       return icons.size() == 1 && icons[0].tip == "reached" ? "" : "not published";
     }},
};

// Runs heldUp as the first call of the process that needs the desktop, while another process
// holds the desktop's blocks lock: what went wrong, "" when it failed as it should and the debug
// trace said why. The lock is free again when it returns.
std::string HeldUpPastTheBound(const std::function<std::string()>& heldUp) {
  test::SetLockWaitMs(200);
  const std::string lock = UserStateFolder() + "/desk-blocks.lock";
  close(open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));  // as the lock makes it
  LockHolder holder(lock);
  if (!holder.holding()) return "the lock is not held";
  debugout::test::StartCapture();
  std::string wrong = heldUp();
  const std::vector<std::string> said = debugout::test::StopCapture();
  const std::string given =
      "[Winsys] the lock " + lock + " is held by another process for more than 200 ms: given up\n";
  if (wrong.empty() && said.empty()) wrong = "nothing said";
  for (const std::string& line : said)
    if (wrong.empty() && line != given) wrong = "said: " + line;
  return wrong;
}

// Ends this process of a death test: 0 when nothing went wrong, else 1 with what did.
[[noreturn]] void EndSaying(const char* label, const std::string& wrong) {
  if (!wrong.empty()) std::fprintf(stderr, "%s: %s\n", label, wrong.c_str());
  std::exit(wrong.empty() ? 0 : 1);
}

TEST_F(WinsysFirstReach, TheDesktopHeldUpPastTheBoundIsReachedByTheNextCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const FirstReach& c : kFirstReaches) {
    EXPECT_EXIT(
        {
          std::string wrong = HeldUpPastTheBound(c.heldUp);
          if (wrong.empty()) wrong = c.next();
          EndSaying(c.label, wrong);
        },
        ::testing::ExitedWithCode(0), "")
        << c.label;
  }
}

// Windows made before the desktop was reached keep their handles' block: while another live
// process has that block, the desktop is not reached and the trace says why; once the block is
// free, it is reached with it.
TEST_F(WinsysFirstReach, WindowsMadeBeforeTheDesktopKeepTheirBlock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string wrong = HeldUpPastTheBound(kFirstReaches[1].heldUp);  // a window shown
        const uint32_t block = g_shown >> 16;
        const std::string owner = UserStateFolder() + "/desk-" + std::to_string(block) + ".pid";
        std::ofstream(owner) << getppid() << " 0\n";  // the test's process: a live one
        debugout::test::StartCapture();
        if (wrong.empty() && !SetWindowText(g_shown, "taken")) wrong = "no title";
        const std::vector<std::string> said = debugout::test::StopCapture();
        if (wrong.empty() &&
            (said.empty() || said[0] != "[Winsys] the handle block " + std::to_string(block) +
                                            " of this process's windows is "
                                            "another process's: no desktop\n"))
          wrong = "said: " + ::testing::PrintToString(said);
        for (const auto& e : std::filesystem::directory_iterator(UserStateFolder()))
          if (wrong.empty() && e.path().extension() == ".top")
            wrong = "published in " + e.path().string();
        unlink(owner.c_str());
        if (wrong.empty() && !SetWindowText(g_shown, "free")) wrong = "no title";
        if (wrong.empty()) wrong = Published(g_shown);
        EndSaying("a window shown", wrong);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
