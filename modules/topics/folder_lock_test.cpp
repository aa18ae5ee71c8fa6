// The lock of a folder, against processes that hold it: the user's runs that take their turns
// are waited for however long they take; one that keeps it, or another user's process, for the
// quiet time only, and named; a stop ends the wait at once.
#include "modules/topics/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "standins/testenv/lock_holder.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"

namespace {

namespace fs = std::filesystem;
using folder_lock::Outcome;

const auto* const kFolders = brev_testing::InstallPrivateFolders();

// A process that holds the folder's lock (operation) until it is ended, as the user or as the
// other user (root only).
struct Holder : brev_testing::LockHolder {
  Holder(const fs::path& folder, int operation, bool otherUser = false)
      : LockHolder(folder, operation, otherUser ? As::kOtherUser : As::kTheUser) {}
};

class FolderLock : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(std::getenv("TMPDIR")) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
    fd_ = open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }
  // Whether a process other than the holder of the descriptor could lock the folder now.
  bool Free() const {
    const int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    return free;
  }
  struct stat Status() const {
    struct stat st {};
    EXPECT_EQ(stat(folder_.c_str(), &st), 0);
    return st;
  }

  fs::path folder_;
  int fd_ = -1;
};

TEST_F(FolderLock, AFreeLockIsTakenAtOnceAndHeldUntilClosed) {
  int waits = 0;
  const folder_lock::Result r = folder_lock::Take(fd_, 1000, -1, [&] { ++waits; });
  ASSERT_EQ(r.outcome, Outcome::kTaken);
  EXPECT_EQ(waits, 0);
  EXPECT_FALSE(Free());
  EXPECT_EQ(folder_lock::HolderOf(Status()).pid, getpid());
  close(r.fd);
  EXPECT_TRUE(Free());
  EXPECT_EQ(folder_lock::HolderOf(Status()).pid, 0);
  // Nothing was made in the folder.
  EXPECT_TRUE(fs::is_empty(folder_));
}

// A process that keeps the lock is waited for the quiet time, then named with its user: the
// user's own, or another user's.
TEST_F(FolderLock, AHolderThatKeepsItIsWaitedForTheQuietTimeAndNamed) {
  const bool root = geteuid() == 0;
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other ? "another user's process" : "a process of the user");
    if (other && !root) continue;  // needs root to act as another user
    brev_testing::PassageTo passage(folder_);
    if (other) fs::permissions(folder_, fs::perms::others_read, fs::perm_options::add);
    Holder holder(folder_, LOCK_EX, other);
    ASSERT_TRUE(holder.holding());
    int waits = 0;
    const folder_lock::Result r = folder_lock::Take(fd_, 300, -1, [&] { ++waits; });
    EXPECT_EQ(r.outcome, Outcome::kStillHeld);
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(r.holder.pid, holder.pid());
    EXPECT_EQ(r.holder.uid, other ? brev_testing::kOtherUser : geteuid());
  }
}

// Processes that pass the lock from one to the next, never letting it go, for longer than the
// quiet time: the user's are waited for until the last lets go; another user's are not.
TEST_F(FolderLock, RunsOfTheUserThatTakeTheirTurnsAreWaitedForHoweverLong) {
  constexpr int64_t kQuietMs = 1500;
  constexpr auto kEach = std::chrono::milliseconds(150);
  constexpr int kTurns = 16;  // 2.4 s in all
  const bool root = geteuid() == 0;
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other ? "another user's processes" : "processes of the user");
    if (other && !root) continue;
    brev_testing::PassageTo passage(folder_);
    if (other) fs::permissions(folder_, fs::perms::others_read, fs::perm_options::add);
    // Shared locks, so that the next holds it before the last lets go: the folder's exclusive
    // lock is never free until the relay ends.
    std::deque<std::unique_ptr<Holder>> relay;
    relay.push_back(std::make_unique<Holder>(folder_, LOCK_SH, other));
    ASSERT_TRUE(relay.back()->holding());
    folder_lock::Result r;
    std::atomic<bool> done{false};
    std::thread waiter([&] {
      r = folder_lock::Take(fd_, kQuietMs, -1);
      done = true;
    });
    for (int turn = 1; turn < kTurns && !done; ++turn) {
      std::this_thread::sleep_for(kEach);
      relay.push_back(std::make_unique<Holder>(folder_, LOCK_SH, other));
      EXPECT_TRUE(relay.back()->holding());
      relay.pop_front();
    }
    const bool endedBeforeTheRelay = done;
    relay.clear();
    waiter.join();
    if (other) {
      EXPECT_EQ(r.outcome, Outcome::kStillHeld);
      EXPECT_TRUE(endedBeforeTheRelay);
      EXPECT_EQ(r.holder.uid, brev_testing::kOtherUser);
    } else {
      EXPECT_EQ(r.outcome, Outcome::kTaken);
      EXPECT_FALSE(endedBeforeTheRelay);
    }
    if (r.fd >= 0) close(r.fd);
  }
}

// A stop ends the wait at once, whether it came before the wait or while it waits.
TEST_F(FolderLock, AStopEndsTheWait) {
  Holder holder(folder_, LOCK_EX);
  ASSERT_TRUE(holder.holding());
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "before the wait" : "while it waits");
    int stop[2];
    ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
    if (before) {
      ASSERT_EQ(write(stop[1], "s", 1), 1);
    }
    // A quiet time the test never waits for: only the stop ends the wait.
    const folder_lock::Result r = folder_lock::Take(fd_, 600000, stop[0], [&] {
      if (!before) {
        EXPECT_EQ(write(stop[1], "s", 1), 1);
      }
    });
    EXPECT_EQ(r.outcome, Outcome::kStopped);
    EXPECT_EQ(r.fd, -1);
    close(stop[0]);
    close(stop[1]);
  }
}

// A folder that cannot be opened to be locked says why.
TEST_F(FolderLock, AFolderThatCannotBeReadCannotBeLocked) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  fs::permissions(folder_, fs::perms::owner_write | fs::perms::owner_exec);
  const folder_lock::Result r = folder_lock::Take(fd_, 300, -1);
  fs::permissions(folder_, fs::perms::owner_all);
  EXPECT_EQ(r.outcome, Outcome::kCannotLock);
  EXPECT_EQ(r.error, EACCES);
}

}  // namespace
