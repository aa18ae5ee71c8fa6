#include "platform/system/sys_output_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"

namespace {

namespace fs = std::filesystem;
using brev_testing::kOtherGroup;
using brev_testing::kOtherUser;

const auto* const kFolders = brev_testing::InstallPrivateFolders();

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class OutputFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(kFolders->root()) /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path Folder(const std::string& name, mode_t mode, uid_t owner) {
    const fs::path p = root_ / name;
    EXPECT_EQ(mkdir(p.c_str(), 0700), 0);
    EXPECT_EQ(chown(p.c_str(), owner, owner == 0 ? 0 : kOtherGroup), 0);
    EXPECT_EQ(chmod(p.c_str(), mode), 0);
    return p;
  }
  fs::path Link(const std::string& name, const fs::path& to, uid_t owner) {
    const fs::path p = root_ / name;
    EXPECT_EQ(symlink(to.c_str(), p.c_str()), 0);
    EXPECT_EQ(lchown(p.c_str(), owner, owner == 0 ? 0 : kOtherGroup), 0);
    return p;
  }
  fs::path root_;
};

// The folders a user may be given, and those refused with the reason.
TEST_F(OutputFolderTest, FoldersOfAnotherUserOrOpenToOthersAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folders";
  const fs::path own = Folder("own", 0755, 0);
  const struct {
    const char* what;
    fs::path path;
    const char* refusal;  // "" when accepted
  } cases[] = {
      {"own", own, ""},
      {"own, made", root_ / "new" / "deeper", ""},
      {"own, sticky and open", Folder("sticky", 01777, 0), ""},
      {"another user's", Folder("theirs", 0755, kOtherUser), "it is another user's folder"},
      {"another user's, sticky", Folder("theirs-sticky", 01777, kOtherUser),
       "it is another user's folder"},
      {"open to all", Folder("open", 0777, 0), "others may write into it and it has no sticky bit"},
      {"open to the group", Folder("group", 0775, 0),
       "others may write into it and it has no sticky bit"},
      {"another user's link to an own folder", Link("their-link", own, kOtherUser),
       "it is another user's link"},
      {"an own link to another user's folder", Link("own-link", root_ / "theirs", 0),
       "it is another user's folder"},
      {"an own link to an own folder", Link("own-link-own", own, 0), ""},
  };
  for (const auto& c : cases) {
    OutputFolder folder;
    std::string why;
    const bool opened = folder.Open(c.path.string(), 0700, &why);
    EXPECT_EQ(opened, c.refusal[0] == '\0') << c.what;
    EXPECT_EQ(why, c.refusal) << c.what;
    if (opened) {
      EXPECT_TRUE(folder.Write("page.html", "page", &why)) << c.what << ": " << why;
    }
  }
  // A folder made is the user's alone when asked so.
  struct stat st;
  ASSERT_EQ(stat((root_ / "new" / "deeper").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ReadAll(root_ / "new" / "deeper" / "page.html"), "page");
}

// Another user who may write in the folder (sticky) puts a link, or a file of theirs, where a
// file is written: the link is not followed, the new file is the writer's.
TEST_F(OutputFolderTest, WhatAnotherUserPutsAtANameIsReplacedNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fs::path shared = Folder("shared", 01777, 0);
  const fs::path victim = root_ / "victim";
  std::ofstream(victim) << "mine";
  ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  const fs::path elsewhere = Folder("elsewhere", 0755, 0);
  brev_testing::PassageTo passage(shared);
  ASSERT_EQ(brev_testing::AsOtherUser([&] {
              return symlink(victim.c_str(), (shared / "page.html").c_str()) == 0 &&
                     symlink(elsewhere.c_str(), (shared / "css").c_str()) == 0 &&
                     (std::ofstream(shared / "theirs.html") << "theirs").good() &&
                     chmod((shared / "theirs.html").c_str(), 0666) == 0;
            }),
            brev_testing::kStepTrue);
  OutputFolder folder;
  std::string why;
  ASSERT_TRUE(folder.Open(shared.string(), 0700, &why)) << why;
  for (const char* name : {"page.html", "theirs.html"}) {
    ASSERT_TRUE(folder.Write(name, "the page", &why)) << name << ": " << why;
    struct stat st;
    ASSERT_EQ(lstat((shared / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_uid, geteuid()) << name;
    EXPECT_EQ(st.st_mode & 0022, 0u) << name;
    EXPECT_EQ(ReadAll(shared / name), "the page") << name;
  }
  EXPECT_EQ(ReadAll(victim), "mine");
  struct stat st;
  ASSERT_EQ(stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // A folder of the path that is their link is not entered.
  EXPECT_FALSE(folder.Write("css/style.css", "css", &why));
  EXPECT_EQ(why, "css: not a folder");
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Once open, the folder is the one written into, whatever its name comes to point to.
TEST_F(OutputFolderTest, FilesGoIntoTheFolderOpenedWhateverItsNameBecomes) {
  const fs::path own = root_ / "pages";
  OutputFolder folder;
  std::string why;
  ASSERT_TRUE(folder.Open(own.string(), 0700, &why)) << why;
  const fs::path other = root_ / "other";
  fs::create_directories(other);
  fs::rename(own, root_ / "moved");
  fs::create_directory_symlink(other, own);
  ASSERT_TRUE(folder.Write("sub/page.html", "page", &why)) << why;
  EXPECT_EQ(ReadAll(root_ / "moved" / "sub" / "page.html"), "page");
  EXPECT_TRUE(fs::is_empty(other));
  for (const char* name : {"", "../x", "a/../../x", "sub/"}) {
    EXPECT_FALSE(folder.Write(name, "x", &why)) << name;
  }
  EXPECT_TRUE(fs::is_empty(other));
  EXPECT_FALSE(fs::exists(root_ / "x"));
}

}  // namespace
