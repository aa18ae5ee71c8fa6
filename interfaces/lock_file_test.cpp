// Lock files of the user's: the replacement of one that others could open never displaces the
// fresh one that another process of the user put in place first.
#include "interfaces/lock_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "standins/testenv/private_folders.h"

namespace {

namespace fs = std::filesystem;

const auto* const g_folders = brev_testing::InstallPrivateFolders();

struct stat StatOf(const fs::path& p) {
  struct stat st {};
  lstat(p.c_str(), &st);
  return st;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// Two processes of the user found the same lock file open to others and both replace it: the one
// that comes second finds, in place, not the file it examined but the other's fresh one, which
// it puts back and leaves locked by the other; it then starts again. The first one's own
// replacement takes the file examined out of the way and keeps its fresh one, locked.
TEST(LockFile, ASecondReplacementPutsTheFirstOnesFreshFileBack) {
  const fs::path folder = fs::path(g_folders->root()) / "locks";
  fs::create_directories(folder);
  const fs::path lock = folder / "the.lock";
  close(open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  chmod(lock.c_str(), 0644);
  const struct stat examined = StatOf(lock);
  const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);

  bool retry = true;
  lock_file::Refusal why;
  const int first = lock_file::detail::ReplaceOpenable(dir, "the.lock", examined, &retry, &why);
  ASSERT_GE(first, 0);
  EXPECT_FALSE(retry);
  const struct stat placed = StatOf(lock);
  EXPECT_NE(placed.st_ino, examined.st_ino);
  EXPECT_EQ(placed.st_mode & 07777, 0600u);

  // The second had examined the same old file.
  const int second = lock_file::detail::ReplaceOpenable(dir, "the.lock", examined, &retry, &why);
  EXPECT_EQ(second, -1);
  EXPECT_TRUE(retry);
  EXPECT_EQ(StatOf(lock).st_ino, placed.st_ino);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"the.lock"});
  // The first still holds the lock of the file in place.
  const int again = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_NE(flock(again, LOCK_EX | LOCK_NB), 0);
  close(again);
  close(first);
  close(dir);
}

}  // namespace
