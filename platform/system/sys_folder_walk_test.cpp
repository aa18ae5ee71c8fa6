#include "platform/system/sys_folder_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"

namespace {

namespace fs = std::filesystem;

const auto* const kFolders = brev_testing::InstallPrivateFolders();

class FolderWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(kFolders->root()) /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(root_);
    root_ = fs::canonical(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // The walk's end: the folder reached (by its device and node), or the fault.
  struct End {
    bool reached = false;
    fs::path folder;  // the one reached, when it is one of the test's
    SysFolderRefusal why;
  };
  End WalkTo(const std::string& path, const SysFolderWalk& how = {}) {
    End end;
    const int fd = SYS_OpenFolderWalked(path, how, &end.why);
    if (fd < 0) return end;
    end.reached = true;
    struct stat got;
    EXPECT_EQ(fstat(fd, &got), 0);
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
      struct stat st;
      if (lstat(e.path().c_str(), &st) == 0 && st.st_dev == got.st_dev && st.st_ino == got.st_ino)
        end.folder = e.path();
    }
    close(fd);
    return end;
  }
  fs::path root_;
};

// Links of the user's are followed by their text, from the folder they lie in or from the
// root, ".." going back along what was walked; a loop ends the walk.
TEST_F(FolderWalkTest, TheUsersLinksAreFollowedAsTheSystemFollowsThem) {
  fs::create_directories(root_ / "a" / "b");
  fs::create_directories(root_ / "c");
  fs::create_directory_symlink("../c", root_ / "a" / "to-c");       // relative
  fs::create_directory_symlink(root_ / "a" / "b", root_ / "to-b");  // absolute
  fs::create_symlink("loop2", root_ / "loop1");
  fs::create_symlink("loop1", root_ / "loop2");
  const struct {
    const char* what;
    std::string path;
    fs::path reached;  // empty when the walk stops
    SysFolderFault fault;
  } cases[] = {
      {"a relative link", (root_ / "a" / "to-c").string(), root_ / "c", SysFolderFault::kNone},
      {"an absolute link, then ..", (root_ / "to-b" / "..").string(), root_ / "a",
       SysFolderFault::kNone},
      {"a relative link, then ..", (root_ / "a" / "to-c" / ".." / "a" / "b").string(),
       root_ / "a" / "b", SysFolderFault::kNone},
      {"dots and double slashes", (root_ / "a" / "." / "b").string() + "//", root_ / "a" / "b",
       SysFolderFault::kNone},
      {"a loop", (root_ / "loop1" / "x").string(), {}, SysFolderFault::kTooManyLinks},
      {"a missing folder, not to be made",
       (root_ / "a" / "none" / "x").string(),
       {},
       SysFolderFault::kMissing},
      {"an empty path", "", {}, SysFolderFault::kMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const End end = WalkTo(c.path);
    EXPECT_EQ(end.reached, c.fault == SysFolderFault::kNone);
    EXPECT_EQ(end.folder, c.reached);
    EXPECT_EQ(end.why.fault, c.fault);
  }
  const End missing = WalkTo((root_ / "a" / "none" / "x").string());
  EXPECT_EQ(missing.why.path, (root_ / "a" / "none").string());
  EXPECT_TRUE(missing.why.onTheWay);
  EXPECT_FALSE(fs::exists(root_ / "a" / "none"));
}

// A relative path starts from the current folder, whose own way is checked too; folders are made
// when asked, with the mode given.
TEST_F(FolderWalkTest, RelativePathsStartFromTheCurrentFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(root_);
  SysFolderWalk how;
  how.make = true;
  how.mode = 0750;
  const End end = WalkTo("made/deeper", how);
  fs::current_path(before);
  EXPECT_TRUE(end.reached);
  EXPECT_EQ(end.folder, root_ / "made" / "deeper");
  struct stat st;
  ASSERT_EQ(stat((root_ / "made").c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0750u & ~mask);
}

// As a normal user: a folder of root's that others may write into with the sticky bit (as
// /tmp) is good on the way, and as the folder asked for when the user's own is not required.
TEST_F(FolderWalkTest, RootsStickyFolderIsTheUsersOnlyOnTheWay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fs::path sticky = root_ / "sticky";
  fs::create_directories(sticky / "mine");
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  ASSERT_EQ(chown((sticky / "mine").c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup),
            0);
  brev_testing::PassageTo passage(sticky);
  EXPECT_EQ(brev_testing::AsOtherUser([&] {
              SysFolderRefusal why;
              SysFolderWalk own, any;
              any.ownFolder = false;
              const int mine = SYS_OpenFolderWalked((sticky / "mine").string(), own, &why);
              const int anyone = SYS_OpenFolderWalked(sticky.string(), any, &why);
              const int asOwn = SYS_OpenFolderWalked(sticky.string(), own, &why);
              return mine >= 0 && anyone >= 0 && asOwn < 0 &&
                     why.fault == SysFolderFault::kOtherUsersFolder && !why.onTheWay &&
                     why.path == sticky.string();
            }),
            brev_testing::kStepTrue);
}

}  // namespace
