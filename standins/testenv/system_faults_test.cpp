/*
 * Tests the fault library from inside the test process. Each test arms faults, actions or the log,
 * makes real calls on files in a fresh temporary folder, and checks results, errno and what is
 * left on disk. Faults that kill or interrupt are armed only in forked children, which the parent
 * waits for. The fixture disarms and stops the log after every test, since the library's state is
 * shared by the whole process.
 */
#include "standins/testenv/system_faults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class SystemFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the Xs in place, giving each test its own folder.
    char pattern[] = "/tmp/faults-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // Otherwise, faults and actions left unstruck would strike the next test's calls.
    system_faults::Disarm();
    system_faults::StopLog();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string Make(const std::string& name, const std::string& text) {
    const std::string path = (root_ / name).string();
    std::ofstream(path) << text;
    return path;
  }
  fs::path root_;
};

// A fault strikes the first matching call once, whatever the call's spelling; other paths
// and later calls go through.
TEST_F(SystemFaultsTest, FaultStrikesTheFirstMatchingCallOnce) {
  const std::string a = Make("a", "A"), b = Make("b", "B");
  system_faults::Arm("rename", "/target", EIO);
  EXPECT_FALSE(system_faults::AllStruck());
  // The destination b does not contain "/target", so the fault keeps waiting.
  EXPECT_EQ(rename(a.c_str(), b.c_str()), 0);  // another destination
  const std::string target = (root_ / "target").string();
  errno = 0;
  EXPECT_EQ(renameat2(AT_FDCWD, b.c_str(), AT_FDCWD, target.c_str(), 0), -1);
  EXPECT_EQ(errno, EIO);
  // The failed rename never reached the C library, so b is still there.
  EXPECT_TRUE(fs::exists(b));
  EXPECT_TRUE(system_faults::AllStruck());
  // Once struck, the fault lets the same rename through.
  EXPECT_EQ(rename(b.c_str(), target.c_str()), 0);

  system_faults::Arm("fsync", "/target", ENOSPC, 1);  // the second fsync of the file
  int fd = open(target.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The first matching fsync lowers skip from 1 to 0 and passes.
  EXPECT_EQ(fsync(fd), 0);
  EXPECT_EQ(fsync(fd), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(fsync(fd), 0);
  close(fd);

  system_faults::Arm("write", "/target", EFBIG);
  fd = open(target.c_str(), O_WRONLY);
  EXPECT_EQ(write(fd, "x", 1), -1);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(write(fd, "x", 1), 1);
  close(fd);

  system_faults::Arm("read", "/target", EIO);
  fd = open(target.c_str(), O_RDONLY);
  char c = 0;
  EXPECT_EQ(read(fd, &c, 1), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(read(fd, &c, 1), 1);
  close(fd);

  system_faults::Arm("fstat", "/target", EIO);
  fd = open(target.c_str(), O_RDONLY);
  struct stat st;
  EXPECT_EQ(fstat(fd, &st), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(fstat(fd, &st), 0);
  close(fd);

  // A file system that keeps no ACL: the attribute refused once.
  system_faults::Arm("fsetxattr", "/target", ENOTSUP);
  fd = open(target.c_str(), O_WRONLY);
  const char attribute[] = "user.brevoran";
  EXPECT_EQ(fsetxattr(fd, attribute, "x", 1, 0), -1);
  EXPECT_EQ(errno, ENOTSUP);
  // Every fault armed so far has now struck: the rename, fsync, write, read, fstat and fsetxattr
  // ones.
  EXPECT_TRUE(system_faults::AllStruck());
  close(fd);

  system_faults::Arm("getrandom", "", EIO);  // it has no path
  EXPECT_EQ(getrandom(&c, 1, 0), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(getrandom(&c, 1, 0), 1);

  system_faults::Arm("unlink", "/target", EACCES);
  EXPECT_EQ(unlink(target.c_str()), -1);
  EXPECT_TRUE(fs::exists(target));
  // After Disarm the unlink goes through.
  system_faults::Disarm();
  EXPECT_EQ(unlink(target.c_str()), 0);
}

// An action runs once, just after the first matching rename that succeeded, and sees its
// result on disk.
TEST_F(SystemFaultsTest, ActionRunsOnceRightAfterAMatchingRename) {
  const std::string target = (root_ / "target").string();
  const std::string a = Make("a", "A"), b = Make("b", "B");
  int runs = 0;
  bool sawTheNewFile = false;
  system_faults::AfterCall("rename", "/target", [&] {
    ++runs;
    sawTheNewFile = fs::exists(target) && !fs::exists(a);
  });
  // A rename that fails neither runs the action nor uses it up.
  EXPECT_EQ(rename((root_ / "absent").c_str(), target.c_str()), -1);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(rename(a.c_str(), target.c_str()), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(sawTheNewFile);
  // The action was erased when it ran, so a second matching rename leaves runs at 1.
  EXPECT_EQ(renameat(AT_FDCWD, b.c_str(), AT_FDCWD, target.c_str()), 0);
  EXPECT_EQ(runs, 1);
}

TEST_F(SystemFaultsTest, KillEndsTheProcessBeforeTheCall) {
  const std::string a = Make("a", "A");
  const std::string target = (root_ / "target").string();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Armed only in the child, so the kill cannot end the test process.
    system_faults::Arm("rename", "/target", system_faults::kKill);
    rename(a.c_str(), target.c_str());
    // Reached only if the fault did not strike; the parent would then see exit 3 and not SIGKILL.
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(fs::exists(target));
}

// SIGINT reaches the process's handler before the call, as a user's Ctrl+C at that moment
// would, and the call is then made.
TEST_F(SystemFaultsTest, InterruptSignalsTheProcessBeforeTheCallWhichThenRuns) {
  const std::string a = Make("a", "A");
  // Static so that the handler, a lambda without captures that converts to a plain function
  // pointer, can read it.
  static std::string target;
  target = (root_ / "target").string();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static volatile sig_atomic_t before = 0;  // 1: the handler ran before the rename
    signal(SIGINT, [](int) { before = access(target.c_str(), F_OK) != 0 ? 1 : 2; });
    system_faults::Arm("rename", "/target", system_faults::kInterrupt);
    const bool renamed = rename(a.c_str(), target.c_str()) == 0;
    // Exits 0 only when the rename succeeded and the handler found no target yet. Otherwise 10
    // plus before tells what happened: 10 means no handler ran, 12 means it ran after the rename,
    // and 11 means the rename failed.
    _exit(renamed && before == 1 ? 0 : 10 + before);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(target));
}

// CrashDuring tells a child killed at the fault from one whose step ended without it and from
// one that hung.
TEST_F(SystemFaultsTest, CrashDuringTellsHowTheChildEnded) {
  const std::string a = Make("a", "A");
  const std::string target = (root_ / "target").string();
  auto move = [&] { rename(a.c_str(), target.c_str()); };
  // No rename has "/elsewhere" in its destination, so the child's step returns and the child exits
  // 0.
  EXPECT_EQ(system_faults::CrashDuring("rename", "/elsewhere", 0, move), 0);
  EXPECT_TRUE(fs::exists(target));  // the child's rename went through
  EXPECT_EQ(rename(target.c_str(), a.c_str()), 0);
  EXPECT_EQ(system_faults::CrashDuring("rename", "/target", 0, move),
            system_faults::kKilledAtTheFault);
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(fs::exists(target));
  // pause never returns, so after one second the child is killed and -1 comes back.
  EXPECT_EQ(system_faults::CrashDuring("rename", "/target", 0, [] { pause(); }, 1), -1);
  EXPECT_TRUE(system_faults::AllStruck()) << "nothing was armed in this process";
}

TEST_F(SystemFaultsTest, LogKeepsTheCallsInOrder) {
  const std::string a = Make("a", "A");
  const std::string target = (root_ / "target").string();
  system_faults::StartLog();
  // open and close are not intercepted, so they leave no line.
  int fd = open(a.c_str(), O_RDONLY);
  fsync(fd);
  close(fd);
  rename(a.c_str(), target.c_str());
  unlink(target.c_str());
  EXPECT_EQ(
      system_faults::Log(),
      (std::vector<std::string>{"fsync " + a, "rename " + a + " " + target, "unlink " + target}));
  system_faults::StopLog();
  // StopLog also clears what was logged.
  EXPECT_TRUE(system_faults::Log().empty());
}

}  // namespace
