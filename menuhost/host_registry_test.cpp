/*
 * Tests the host registry against real child processes. Live children wait in pause until killed,
 * and dead ones are forked and reaped at once, so kill(pid, 0) tells them apart. Each test frees
 * the registry afterwards because its state is process-wide.
 */
#include "menuhost/host_registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// A child that ended (and was collected): its pid no longer names a process.
int64_t DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

class LiveChildren {
 public:
  // The child sleeps in pause until a signal arrives, so it stays alive until Kill or the
  // destructor sends SIGKILL.
  int64_t Add() {
    pid_t pid = fork();
    if (pid == 0) {
      pause();
      _exit(0);
    }
    pids_.push_back(pid);
    return pid;
  }
  void Kill(int64_t pid) {
    kill(static_cast<pid_t>(pid), SIGKILL);
    // Reaping matters: until the killed child is collected, its pid still names a zombie that
    // kill(pid, 0) finds.
    waitpid(static_cast<pid_t>(pid), nullptr, 0);
  }
  ~LiveChildren() {
    for (pid_t p : pids_) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, WNOHANG);
    }
  }

 private:
  std::vector<pid_t> pids_;
};

class HostRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override { HOST_FreeAll(); }
};

TEST_F(HostRegistryTest, EmptyListHoldsTheMenuHost) {
  int64_t ids[1] = {};
  EXPECT_EQ(HOST_List(nullptr), 1);
  EXPECT_EQ(HOST_List(ids), 1);
  EXPECT_EQ(ids[0], kMenuHostId);
  EXPECT_EQ(HOST_ListAll(), std::vector<int64_t>{kMenuHostId});
}

TEST_F(HostRegistryTest, RegistrationsAndTheirOrder) {
  LiveChildren children;
  int64_t a = children.Add(), b = children.Add();
  EXPECT_EQ(HOST_Register(a), kHostOk);
  EXPECT_EQ(HOST_Register(b), kHostOk);
  EXPECT_EQ(HOST_Register(a), kHostOk);  // once only
  EXPECT_EQ(HOST_Register(kMenuHostId), kHostOk);
  EXPECT_EQ(HOST_ListAll(), (std::vector<int64_t>{kMenuHostId, a, b}));
  // Positions count stored ids only. The menu host is never stored, so b sits at index 1 and the
  // menu host is not found.
  EXPECT_EQ(HOST_Find(b), 1);
  EXPECT_EQ(HOST_Find(kMenuHostId), -1);
  EXPECT_EQ(HOST_Unregister(a), kHostOk);
  EXPECT_EQ(HOST_Unregister(a), kHostNotRegistered);
  EXPECT_FALSE(HOST_IsRegistered(a));
  EXPECT_TRUE(HOST_IsRegistered(b));
}

TEST_F(HostRegistryTest, EndedProcessesAreDroppedBeforeARegistration) {
  LiveChildren children;
  int64_t a = children.Add(), b = children.Add();
  ASSERT_EQ(HOST_Register(a), kHostOk);
  children.Kill(a);
  // Pruning runs inside HOST_Register, not on listing, so the ended child is still listed here.
  EXPECT_EQ(HOST_ListAll(), (std::vector<int64_t>{kMenuHostId, a}));  // not yet pruned
  ASSERT_EQ(HOST_Register(b), kHostOk);
  EXPECT_EQ(HOST_ListAll(), (std::vector<int64_t>{kMenuHostId, b}));
  EXPECT_FALSE(HOST_IsAlive(DeadPid()));
  EXPECT_TRUE(HOST_IsAlive(kMenuHostId));
  EXPECT_TRUE(HOST_IsAlive(getpid()));
  EXPECT_FALSE(HOST_IsAlive(0));
}

TEST_F(HostRegistryTest, GrowsByTenAndShrinksAfterPruning) {
  LiveChildren children;
  std::vector<int64_t> live;
  for (int i = 0; i < 25; ++i) {
    int64_t id = children.Add();
    ASSERT_EQ(HOST_Register(id), kHostOk);
    // Keeps every fifth child alive: i = 0, 5, 10, 15 and 20.
    if (i % 5 == 0) live.push_back(id);
  }
  EXPECT_EQ(HOST_Capacity(), 30);
  // 20 of the 25 end; the next registration leaves the 5 and the new one in capacity 15.
  std::vector<int64_t> all = HOST_ListAll();
  // Starts at 1 to skip the menu host, which HOST_ListAll puts first when no editor is registered.
  for (size_t i = 1; i < all.size(); ++i) {
    bool keep = false;
    for (int64_t l : live) keep = keep || l == all[i];
    if (!keep) children.Kill(all[i]);
  }
  int64_t extra = children.Add();
  ASSERT_EQ(HOST_Register(extra), kHostOk);
  EXPECT_EQ(HOST_List(nullptr), 7);  // the menu host and 6 ids
  EXPECT_EQ(HOST_Capacity(), 15);
}

}  // namespace
