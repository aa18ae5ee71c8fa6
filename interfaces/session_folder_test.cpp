// The session's private folder as the stand-ins and the menu host ask for it: what could not be
// looked at is never taken as made, and a folder whose access ACL lets another user write
// into it is not the user's own, said with the entry.
#include "interfaces/session_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "standins/private_folder.h"
#include "standins/testenv/access_acls.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"

namespace {

namespace fs = std::filesystem;

const auto* const g_folders = brev_testing::InstallPrivateFolders();

class SessionFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    root_ = fs::path(g_folders->root()) / ("session" + std::to_string(++n));
    fs::create_directories(root_);
    chmod(root_.c_str(), 0755);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    runtime_ = runtime != nullptr ? runtime : "";
    hadRuntime_ = runtime != nullptr;
  }
  void TearDown() override {
    if (hadRuntime_) {
      setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // MakePrivateFolder's answer: "made" (and the folder is there), or the errno's name.
  static std::string Made(const fs::path& path) {
    errno = 0;
    if (!session_folder::MakePrivateFolder(path.string())) return strerrorname_np(errno);
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "made" : "made, yet missing";
  }
  fs::path root_;
  std::string runtime_;
  bool hadRuntime_ = false;
};

// A name that could not be looked at is no folder made: the look's errno is the answer.
TEST_F(SessionFolder, MakingAPrivateFolderFailsWhereItsNameCannotBeLookedAt) {
  std::ofstream(root_ / "file") << "x";
  fs::create_symlink("loop", root_ / "loop");
  fs::create_directories(root_ / "closed");
  ASSERT_EQ(chmod((root_ / "closed").c_str(), 0700), 0);
  EXPECT_EQ(Made(root_ / "fresh"), "made");
  EXPECT_EQ(Made(root_ / "fresh"), "made");  // already there
  EXPECT_EQ(Made(root_ / "file" / "in"), "ENOTDIR");
  EXPECT_EQ(Made(root_ / "loop" / "in"), "ELOOP");
  // Another user may not look into the super-user's closed folder.
  const std::string said = brev_testing::StepSaying(
      [](const std::function<bool()>& step) { return brev_testing::AsOtherUser(step); },
      [&] { return Made(root_ / "closed" / "in"); });
  if (said == "ended with " + std::to_string(brev_testing::kNoOtherUser))
    GTEST_SKIP() << "acting as another user needs root";
  EXPECT_EQ(said, "EACCES");
  EXPECT_FALSE(fs::exists(root_ / "closed" / "in"));
}

// XDG_RUNTIME_DIR naming a folder of the user's whose access ACL lets another user or a group
// write into it (its mode shows only the mask) is refused, and the reason names the entry.
TEST_F(SessionFolder, ARuntimeFolderOthersMayWriteIntoThroughItsAclIsRefusedAndSaysWhy) {
  if (!brev_testing::KeepsAcls(root_.string()))
    GTEST_SKIP() << "the file system of " << root_ << " keeps no ACLs";
  struct Case {
    const char* acl;
    std::string why;  // "" when the folder is the user's own
  };
  const passwd* other = getpwuid(brev_testing::kOtherUser);
  const Case cases[] = {
      {"u::rwx,g::---,o::---", ""},
      {"u::rwx,u:65534:rwx,g::---,m::rwx,o::---",
       "may be written into by others: its access ACL lets user:" +
           (other ? std::string(other->pw_name) : std::to_string(brev_testing::kOtherUser)) +
           " write into it"},
      {"u::rwx,g::---,g:65534:rwx,m::rwx,o::---",
       "may be written into by others: its access ACL lets group:nogroup write into it"},
      {"u::rwx,u:65534:rwx,g::---,m::r-x,o::---", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path runtime = root_ / ("run" + std::to_string(++n));
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(brev_testing::SetAcl(runtime.string(), c.acl), 0);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(session_folder::WhyNotUsersOwnFolder(runtime.string()),
              c.why.empty() ? "" : runtime.string())
        << c.acl;
    EXPECT_EQ(standin_folder::WhyNoSessionFolder(),
              c.why.empty()
                  ? ""
                  : "the runtime folder " + runtime.string() + " (XDG_RUNTIME_DIR) " + c.why)
        << c.acl;
  }
}

}  // namespace
