#include "platform/system/sys_output_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/folder_walk.h"
#include "standins/testenv/access_acls.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/system_faults.h"

namespace {

namespace fs = std::filesystem;
using brev_testing::kOtherGroup;
using brev_testing::kOtherUser;

const auto* const kFolders = brev_testing::InstallPrivateFolders();

constexpr auto kOpen = OutputFolderOpen::kOpen;
constexpr auto kRefused = OutputFolderOpen::kRefused;
constexpr auto kFailed = OutputFolderOpen::kFailed;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// Runs step as the other user; what it answers, or why it could not run.
std::string AsOtherUserSaying(const std::function<std::string()>& step) {
  return brev_testing::StepSaying(
      [](const std::function<bool()>& s) { return brev_testing::AsOtherUser(s); }, step);
}

class OutputFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(kFolders->root()) /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(root_);
    root_ = fs::canonical(root_);  // as a walk names what it meets
  }
  void TearDown() override {
    system_faults::Disarm();
    system_faults::StopLog();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // A folder of the owner's, in the owner's group (root's for root), or in the group given.
  fs::path Folder(const std::string& name, mode_t mode, uid_t owner, gid_t group = gid_t(-1)) {
    const fs::path p = root_ / name;
    EXPECT_EQ(mkdir(p.c_str(), 0700), 0);
    EXPECT_EQ(chown(p.c_str(), owner,
                    group != gid_t(-1) ? group
                    : owner == 0       ? 0
                                       : kOtherGroup),
              0);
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

// The folders a user may be given, and those refused with the reason: the folder itself, and
// every folder and link on its way, whatever another user could change.
TEST_F(OutputFolderTest, FoldersAnotherUserCouldChangeAreRefusedAndSoIsTheirWay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folders";
  const fs::path own = Folder("own", 0755, 0);
  const fs::path victim = Folder("victim", 0700, 0);
  const fs::path theirs = Folder("theirs", 0755, kOtherUser);
  const fs::path theirsSticky = Folder("theirs-sticky", 01777, kOtherUser);
  const fs::path open = Folder("open", 0777, 0);
  const fs::path theirLink = Link("their-link", victim, kOtherUser);
  const fs::path file = root_ / "a-file";
  std::ofstream(file) << "x";
  const std::string openWay =
      "others may write into " + open.string() + " on its way and it has no sticky bit";
  // Root's group, root, has no member but root; nogroup has user 65534.
  const fs::path groups = Folder("groups", 0775, 0, kOtherGroup);
  const fs::path ownGroup = Folder("own-group", 0775, 0);
  const struct {
    const char* what;
    fs::path path;
    OutputFolderOpen result;
    std::string why;  // "" when opened
  } cases[] = {
      {"own", own, kOpen, ""},
      {"own, made", root_ / "new" / "deeper", kOpen, ""},
      {"own, sticky and open", Folder("sticky", 01777, 0), kOpen, ""},
      {"made in a sticky folder", root_ / "sticky" / "made", kOpen, ""},
      {"an own link to an own folder", Link("own-link-own", own, 0), kOpen, ""},
      {"made through an own link", root_ / "own-link-own" / "made", kOpen, ""},
      {"another user's", theirs, kRefused, "it is another user's folder"},
      {"another user's, sticky", theirsSticky, kRefused, "it is another user's folder"},
      {"open to all", open, kRefused, "others may write into it and it has no sticky bit"},
      {"open to a group with another member", groups, kRefused,
       "others in its group may write into it (chmod g-w mends that)"},
      {"made in a folder open to a group with another member", groups / "made", kRefused,
       "others in its group may write into " + groups.string() + " on its way (chmod g-w " +
           groups.string() + " mends that)"},
      {"open to the user's own group", ownGroup, kOpen, ""},
      {"made in a folder open to the user's own group", ownGroup / "made" / "deeper", kOpen, ""},
      {"another user's link to an own folder", theirLink, kRefused, "it is another user's link"},
      {"an own link to another user's folder", Link("own-link", theirs, 0), kRefused,
       "it is another user's folder"},
      {"inside another user's folder", theirs / "inside", kRefused,
       theirs.string() + " on its way is another user's folder"},
      {"inside another user's sticky folder", theirsSticky / "inside", kRefused,
       theirsSticky.string() + " on its way is another user's folder"},
      {"made inside a folder open to all", open / "new", kRefused, openWay},
      {"deep inside a folder open to all", open / "a" / "b", kRefused, openWay},
      {"through another user's link", theirLink / "deeper", kRefused,
       theirLink.string() + " on its way is another user's link"},
      {"through an own link to another user's folder", root_ / "own-link" / "x", kRefused,
       theirs.string() + " on its way is another user's folder"},
      {"a file", file, kFailed, "is not a folder"},
      {"through a file", file / "out", kFailed,
       "cannot be reached: " + file.string() + " is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OutputFolder folder;
    std::string why;
    const OutputFolderOpen opened = folder.Open(c.path.string(), 0700, &why);
    EXPECT_EQ(opened, c.result);
    EXPECT_EQ(opened == kOpen ? "" : why, c.why);
    EXPECT_EQ(folder.IsOpen(), opened == kOpen);
    if (opened == kOpen) {
      EXPECT_TRUE(folder.Write("page.html", "page", &why)) << why;
      EXPECT_EQ(ReadAll(c.path / "page.html"), "page");
    }
  }
  // Nothing was made where another user could have led it.
  EXPECT_TRUE(fs::is_empty(victim));
  EXPECT_TRUE(fs::is_empty(theirs));
  EXPECT_TRUE(fs::is_empty(theirsSticky));
  EXPECT_TRUE(fs::is_empty(open));
  EXPECT_TRUE(fs::is_empty(groups));
  // A folder made is the user's alone when asked so.
  struct stat st;
  ASSERT_EQ(stat((root_ / "new" / "deeper").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ReadAll(own / "made" / "page.html"), "page");
}

// Under an access ACL the group bits show only its mask: a folder of the user's whose ACL lets
// another user or a group write into it is refused, itself or on the way, for a folder given
// and for a folder made for the run, and the reason names the entry (the user's or group's
// name) and how to close it.
TEST_F(OutputFolderTest, AFolderWhoseAccessAclLetsOthersWriteIsRefusedNamingTheEntry) {
  if (!brev_testing::KeepsAcls(root_.string()))
    GTEST_SKIP() << "the file system of " << root_ << " keeps no ACLs";
  // The user's own folders, as a normal user makes them.
  auto own = [&](const char* name, mode_t mode) {
    const fs::path p = root_ / name;
    EXPECT_EQ(mkdir(p.c_str(), 0700), 0);
    EXPECT_EQ(chmod(p.c_str(), mode), 0);
    return p;
  };
  const fs::path named = own("named-user", 0700);
  ASSERT_EQ(brev_testing::SetAcl(named, "u::rwx,u:65534:rwx,g::---,m::rwx,o::---"), 0);
  const fs::path group = own("named-group", 0700);
  ASSERT_EQ(brev_testing::SetAcl(group, "u::rwx,g::---,g:65534:rwx,m::rwx,o::---"), 0);
  const fs::path masked = own("masked", 0700);
  ASSERT_EQ(brev_testing::SetAcl(masked, "u::rwx,u:65534:rwx,g::---,m::r-x,o::---"), 0);
  const fs::path sticky = own("sticky", 01700);
  ASSERT_EQ(brev_testing::SetAcl(sticky, "u::rwx,u:65534:rwx,g::---,m::rwx,o::---"), 0);
  const passwd* other = getpwuid(brev_testing::kOtherUser);
  const std::string entry =
      "user:" + (other ? std::string(other->pw_name) : std::to_string(brev_testing::kOtherUser));
  const std::string user = "its access ACL lets " + entry + " write into it (setfacl -x " + entry +
                           " or setfacl -b mends that)";
  const struct {
    const char* what;
    fs::path path;
    OutputFolderOpen result;
    std::string why;  // "" when opened
  } cases[] = {
      {"a named user may write", named, kRefused, user},
      {"a named group may write", group, kRefused,
       "its access ACL lets group:nogroup write into it (setfacl -x group:nogroup or setfacl -b "
       "mends that)"},
      {"made in a folder a named user may write", named / "made", kRefused,
       named.string() + " on its way: " + user},
      {"the mask bars the named user", masked, kOpen, ""},
      {"sticky", sticky, kOpen, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OutputFolder folder;
    std::string why;
    const OutputFolderOpen opened = folder.Open(c.path.string(), 0700, &why);
    EXPECT_EQ(opened, c.result);
    EXPECT_EQ(opened == kOpen ? "" : why, c.why);
  }
  EXPECT_FALSE(fs::exists(named / "made"));
  // A folder for the run is never made where another user could rename it away.
  OutputFolder run;
  std::string why;
  EXPECT_EQ(run.OpenNew(named.string(), "run-", &why), kRefused);
  EXPECT_EQ(why, user);
  EXPECT_TRUE(fs::is_empty(named));
}

// As a normal user, a folder that cannot be made or reached is said to be so, not refused.
TEST_F(OutputFolderTest, FoldersThatCannotBeMadeOrOpenedSaySoWithoutARefusal) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fs::path roots = Folder("roots", 0755, 0);
  const fs::path closed = Folder("closed", 0700, 0);
  brev_testing::PassageTo passage(root_);
  const struct {
    const char* what;
    fs::path path;
    std::string said;
  } cases[] = {
      {"in a folder the user may not write into", roots / "new",
       "failed: could not be made: " + std::string(strerror(EACCES))},
      {"deeper in it", roots / "new" / "deeper",
       "failed: could not be made: " + (roots / "new").string() + ": " + strerror(EACCES)},
      {"in a folder the user may not enter", closed / "new",
       "failed: cannot be opened: " + std::string(strerror(EACCES))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AsOtherUserSaying([&] {
                OutputFolder folder;
                std::string why;
                const OutputFolderOpen opened = folder.Open(c.path.string(), 0700, &why);
                return std::string(opened == kOpen      ? "open"
                                   : opened == kRefused ? "refused: "
                                                        : "failed: ") +
                       why;
              }),
              c.said);
  }
  EXPECT_TRUE(fs::is_empty(roots));
}

// Another user who may write where the folder is made (a sticky folder, as /tmp) acts between
// every two steps of the walk: before a name is looked at, before it is made, and once it is
// made. Their link is refused where they could plant it; where they could not, the folder is
// the user's own. Nothing ever reaches the folder their link points to. A folder open to all
// without the sticky bit is refused before anything in it is looked at.
TEST_F(OutputFolderTest, AnotherUsersLinkPlantedBetweenTwoStepsIsNeverFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fs::path shared = Folder("shared", 01777, 0);
  const fs::path victim = Folder("victim", 0700, 0);
  std::ofstream(victim / "topic.xsl") << "mine";
  brev_testing::PassageTo passage(shared);
  int run = 0;
  for (const folder_walk::Step step :
       {folder_walk::Step::kLook, folder_walk::Step::kMake, folder_walk::Step::kOpenMade}) {
    for (const bool atTheFolder : {false, true}) {
      // The first folder is made by the walk, or is one more folder open to all (sticky) that
      // the last one is made in.
      const fs::path first = shared / ("run" + std::to_string(++run));
      if (atTheFolder) Folder(fs::relative(first, root_), 01777, 0);
      const fs::path target = atTheFolder ? first / "pages" : first;
      SCOPED_TRACE(target.string() + " at step " + std::to_string(int(step)));
      bool struck = false, planted = false;
      folder_walk::Way how;
      how.beforeStep = [&](folder_walk::Step at, const std::string& path) {
        if (at != step || path != target.string() || struck) return;
        struck = true;
        planted = brev_testing::AsOtherUser([&] {
                    rename(path.c_str(), (path + ".away").c_str());  // fails on the user's own
                    return symlink(victim.c_str(), path.c_str()) == 0;
                  }) == brev_testing::kStepTrue;
      };
      OutputFolder folder;
      std::string why;
      const OutputFolderOpen opened = folder.Open((first / "pages").string(), 0700, &why, &how);
      EXPECT_TRUE(struck);
      // Once the user's folder is made there, no one else can take its name.
      EXPECT_EQ(planted, step != folder_walk::Step::kOpenMade);
      if (planted) {
        EXPECT_EQ(opened, kRefused);
        EXPECT_EQ(why, atTheFolder ? "it is another user's link"
                                   : target.string() + " on its way is another user's link");
      } else {
        ASSERT_EQ(opened, kOpen) << why;
        ASSERT_TRUE(folder.Write("topic.xsl", "page", &why)) << why;
        EXPECT_EQ(ReadAll(first / "pages" / "topic.xsl"), "page");
      }
    }
  }
  EXPECT_EQ(Names(victim), std::vector<std::string>{"topic.xsl"});
  EXPECT_EQ(ReadAll(victim / "topic.xsl"), "mine");

  const fs::path open = Folder("open", 0777, 0);
  std::vector<std::string> looked;
  folder_walk::Way how;
  how.beforeStep = [&](folder_walk::Step, const std::string& path) { looked.push_back(path); };
  OutputFolder folder;
  std::string why;
  EXPECT_EQ(folder.Open((open / "pages").string(), 0700, &why, &how), kRefused);
  EXPECT_EQ(why, "others may write into " + open.string() + " on its way and it has no sticky bit");
  ASSERT_FALSE(looked.empty());
  EXPECT_EQ(looked.back(), open.string());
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
  ASSERT_EQ(folder.Open(shared.string(), 0700, &why), kOpen) << why;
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

// Whatever is at a name stays there until the new file takes its place in one step: when that
// step fails, the old entry is still there, as it was; no entry is ever removed first.
TEST_F(OutputFolderTest, TheOldFileIsReplacedInOneStepNeverRemovedFirst) {
  const bool root = geteuid() == 0;
  const fs::path shared = root ? Folder("shared", 01777, 0) : root_ / "shared";
  fs::create_directories(shared);
  const fs::path victim = root_ / "victim";
  std::ofstream(victim) << "mine";
  brev_testing::PassageTo passage(shared);
  const struct {
    const char* what;
    bool asOther;  // made by the other user (root only)
    std::function<bool(const fs::path&)> make;
  } cases[] = {
      {"the user's file", false,
       [](const fs::path& p) { return (std::ofstream(p) << "old").good(); }},
      {"the user's file with a second name", false,
       [](const fs::path& p) {
         return (std::ofstream(p) << "old").good() &&
                link(p.c_str(), (p.string() + "2").c_str()) == 0;
       }},
      {"another user's link to a private file", true,
       [&](const fs::path& p) { return symlink(victim.c_str(), p.c_str()) == 0; }},
      {"another user's file open to all", true,
       [](const fs::path& p) {
         return (std::ofstream(p) << "theirs").good() && chmod(p.c_str(), 0666) == 0;
       }},
  };
  OutputFolder folder;
  std::string why;
  ASSERT_EQ(folder.Open(shared.string(), 0700, &why), kOpen) << why;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asOther && !root) continue;
    const std::string name = "page" + std::to_string(++n) + ".html";
    const fs::path at = shared / name;
    ASSERT_TRUE(c.asOther ? brev_testing::AsOtherUser([&] { return c.make(at); }) ==
                                brev_testing::kStepTrue
                          : c.make(at));
    struct stat before, after;
    ASSERT_EQ(lstat(at.c_str(), &before), 0);
    system_faults::Arm("rename", name, EIO);
    EXPECT_FALSE(folder.Write(name, "new", &why));
    EXPECT_EQ(why, name + ": " + strerror(EIO));
    EXPECT_TRUE(system_faults::AllStruck());
    ASSERT_EQ(lstat(at.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    system_faults::StartLog();
    ASSERT_TRUE(folder.Write(name, "new", &why)) << why;
    for (const std::string& call : system_faults::Log()) EXPECT_NE(call, "unlink " + name);
    system_faults::StopLog();
    ASSERT_EQ(lstat(at.c_str(), &after), 0);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(after.st_uid, geteuid());
    EXPECT_EQ(ReadAll(at), "new");
  }
  EXPECT_EQ(ReadAll(victim), "mine");
  EXPECT_EQ(ReadAll(shared / "page2.html2"), "old");
  for (const std::string& name : Names(shared)) EXPECT_NE(name[0], '.') << "left: " << name;
}

// Once open, the folder is the one written into, whatever its name comes to point to.
TEST_F(OutputFolderTest, FilesGoIntoTheFolderOpenedWhateverItsNameBecomes) {
  const fs::path own = root_ / "pages";
  OutputFolder folder;
  std::string why;
  ASSERT_EQ(folder.Open(own.string(), 0700, &why), kOpen) << why;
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

// Files staged are written in full beside their names, and only put in place when asked, each
// in one step, so that several go in together; one that is not put in place leaves nothing.
TEST_F(OutputFolderTest, StagedFilesGoInPlaceOnlyWhenAskedAndLeaveNothingOtherwise) {
  const fs::path own = root_ / "pages";
  OutputFolder folder;
  std::string why;
  ASSERT_EQ(folder.Open(own.string(), 0700, &why), kOpen) << why;
  std::ofstream(own / "a.html") << "old a";
  OutputFolder::Staged a, b, dropped;
  ASSERT_TRUE(folder.Stage("a.html", "new a", &a, &why)) << why;
  ASSERT_TRUE(folder.Stage("sub/b.html", "new b", &b, &why)) << why;
  ASSERT_TRUE(folder.Stage("c.html", "c", &dropped, &why)) << why;
  EXPECT_EQ(ReadAll(own / "a.html"), "old a");
  EXPECT_FALSE(fs::exists(own / "sub" / "b.html"));
  EXPECT_EQ(Names(own).size(), 4u);  // a.html, sub and two files under fresh names
  OutputFolder::Staged moved = std::move(b);
  ASSERT_TRUE(a.Place(&why)) << why;
  ASSERT_TRUE(moved.Place(&why)) << why;
  EXPECT_FALSE(b.Place(&why));  // moved away: nothing staged there any more
  EXPECT_EQ(ReadAll(own / "a.html"), "new a");
  EXPECT_EQ(ReadAll(own / "sub" / "b.html"), "new b");
  dropped.Discard();
  EXPECT_EQ(Names(own), (std::vector<std::string>{"a.html", "sub"}));
  EXPECT_EQ(Names(own / "sub"), std::vector<std::string>{"b.html"});
  {
    OutputFolder::Staged gone;
    ASSERT_TRUE(folder.Stage("d.html", "d", &gone, &why)) << why;
  }
  EXPECT_EQ(Names(own), (std::vector<std::string>{"a.html", "sub"}));
}

// Every folder made gets its mode, whatever the umask (one that takes from it, one that gives
// the group or others more): the folders on the way and those made inside it the mode asked for
// less others' and the group's write access (so that none of them is refused later), however
// many are missing; a folder made for the run, and what is made in it, the user's alone.
TEST_F(OutputFolderTest, FoldersMadeGetTheirModeWhateverTheUmask) {
  const mode_t was = umask(0);
  for (const mode_t mask : {mode_t(0), mode_t(002), mode_t(022), mode_t(077)}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    umask(mask);
    const fs::path base = root_ / ("umask" + std::to_string(mask));
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    for (const mode_t asked : {mode_t(0777), mode_t(0700)}) {
      std::vector<fs::path> made{base / ("asked" + std::to_string(asked))};
      while (made.size() < folder_walk::kMostChanges + 2) made.push_back(made.back() / "new");
      OutputFolder folder;
      std::string why;
      ASSERT_EQ(folder.Open(made.back().string(), asked, &why), kOpen) << why;
      ASSERT_TRUE(folder.Write("sub/deeper/page.html", "page", &why)) << why;
      made.push_back(made.back() / "sub");
      made.push_back(made.back() / "deeper");
      for (const fs::path& p : made) {
        struct stat st {};
        ASSERT_EQ(stat(p.c_str(), &st), 0) << p;
        EXPECT_EQ(st.st_mode & 07777, asked & 0755) << p;
      }
    }
    OutputFolder forTheRun;
    std::string why;
    ASSERT_EQ(forTheRun.OpenNew(base.string(), "run-", &why), kOpen) << why;
    ASSERT_TRUE(forTheRun.Write("sub/page.html", "page", &why)) << why;
    for (const fs::path& p : {fs::path(forTheRun.path()), forTheRun.path() / fs::path("sub")}) {
      struct stat st {};
      ASSERT_EQ(stat(p.c_str(), &st), 0) << p;
      EXPECT_EQ(st.st_mode & 07777, 0700u) << p;
    }
    EXPECT_TRUE(forTheRun.Remove(&why)) << why;
  }
  umask(was);
}

// A file is read through the folder held open, whatever its name comes to point to: a link at
// its name is never followed, nor is anything but a regular file of the user's read.
TEST_F(OutputFolderTest, AFileIsReadThroughTheFolderHeldOpenNeverThroughALink) {
  OutputFolder folder;
  std::string why, bytes;
  ASSERT_EQ(folder.OpenNew(root_.string(), "run-", &why), kOpen) << why;
  const fs::path made = folder.path();
  ASSERT_TRUE(folder.Write("sub/page.html", "page", &why)) << why;
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere / "sub");
  std::ofstream(elsewhere / "sub" / "page.html") << "elsewhere";
  std::ofstream(elsewhere / "secret") << "secret";
  fs::rename(made, root_ / "moved");
  fs::create_directory_symlink(elsewhere, made);
  EXPECT_TRUE(folder.Read("sub/page.html", &bytes, &why)) << why;
  EXPECT_EQ(bytes, "page");
  fs::create_symlink(elsewhere / "secret", root_ / "moved" / "link");
  fs::create_directory_symlink(elsewhere / "sub", root_ / "moved" / "to-sub");
  const struct {
    const char* name;
    std::string why;
  } refused[] = {
      {"link", "link: not a file"},
      {"to-sub/page.html", "to-sub: not a folder"},
      {"sub", "sub: not a file"},
      {"missing", std::string("missing: ") + strerror(ENOENT)},
      {"../elsewhere/secret", "../elsewhere/secret: not a name inside the folder"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(folder.Read(c.name, &bytes, &why)) << c.name;
    EXPECT_EQ(why, c.why);
  }
  if (geteuid() == 0) {
    std::ofstream(root_ / "moved" / "theirs") << "theirs";
    ASSERT_EQ(chown((root_ / "moved" / "theirs").c_str(), kOtherUser, kOtherGroup), 0);
    EXPECT_FALSE(folder.Read("theirs", &bytes, &why));
    EXPECT_EQ(why, "theirs: another user's file");
  }
  fs::remove(made);
  fs::rename(root_ / "moved", made);
  EXPECT_TRUE(folder.Remove(&why)) << why;
}

// Without random bytes no name is made up: the file or folder is not made, and nothing is left.
TEST_F(OutputFolderTest, WithoutRandomBytesNothingIsMade) {
  OutputFolder folder;
  std::string why;
  ASSERT_EQ(folder.Open((root_ / "pages").string(), 0700, &why), kOpen) << why;
  system_faults::Arm("getrandom", "", EIO);
  EXPECT_FALSE(folder.Write("page.html", "page", &why));
  EXPECT_EQ(why, "page.html: cannot be created (no random bytes for a fresh name)");
  EXPECT_TRUE(system_faults::AllStruck());
  EXPECT_TRUE(fs::is_empty(root_ / "pages"));

  system_faults::Arm("getrandom", "", EIO);
  OutputFolder made;
  EXPECT_EQ(made.OpenNew((root_ / "pages").string(), "run-", &why), kFailed);
  EXPECT_EQ(why, "cannot hold a new folder: no random bytes for its name");
  EXPECT_TRUE(fs::is_empty(root_ / "pages"));
}

// A folder made for the run is private, holds what is written, and goes with all it holds
// through its descriptor: a name swapped for a link never leads the removal elsewhere.
TEST_F(OutputFolderTest, AFolderMadeForTheRunIsRemovedThroughItsDescriptor) {
  const fs::path parent = root_ / "tmp";
  fs::create_directories(parent);
  OutputFolder folder;
  std::string why;
  ASSERT_EQ(folder.OpenNew(parent.string() + "/", "run-", &why), kOpen) << why;
  const fs::path made = folder.path();
  EXPECT_EQ(made.parent_path(), parent);
  EXPECT_TRUE(std::regex_match(made.filename().string(), std::regex("run-[0-9a-f]{8}"))) << made;
  struct stat st;
  ASSERT_EQ(lstat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(folder.Write("a.html", "a", &why)) << why;
  ASSERT_TRUE(folder.Write("sub/deeper/b.css", "b", &why)) << why;
  EXPECT_EQ(ReadAll(made / "sub" / "deeper" / "b.css"), "b");

  const fs::path keep = root_ / "keep";
  fs::create_directories(keep / "sub");
  std::ofstream(keep / "a.html") << "kept";
  fs::rename(made, root_ / "moved");
  fs::create_directory_symlink(keep, made);
  EXPECT_FALSE(folder.Remove(&why));
  EXPECT_EQ(why, made.string() + ": no longer the folder made");
  EXPECT_EQ(ReadAll(keep / "a.html"), "kept");
  EXPECT_TRUE(fs::is_directory(keep / "sub"));
  EXPECT_TRUE(fs::is_empty(root_ / "moved"));  // emptied through its descriptor

  fs::remove(made);
  fs::rename(root_ / "moved", made);
  EXPECT_TRUE(folder.Remove(&why)) << why;
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_TRUE(fs::is_empty(parent));

  OutputFolder named;
  ASSERT_EQ(named.Open(made.string(), 0700, &why), kOpen);
  EXPECT_FALSE(named.Remove(&why));  // only a folder made for the run goes
  EXPECT_TRUE(fs::is_directory(made));
}

// A folder for the run made in a parent reached through links is named by the way to it without
// them: reached through as many links as the system follows in one lookup, what is made in it,
// a link too, is then opened by its path; through one link more, the parent is not reached, and
// the reason says so.
TEST_F(OutputFolderTest, AFolderForTheRunIsNamedWithoutTheLinksThatLedToIt) {
  const fs::path real = root_ / "real";
  fs::create_directories(real);
  fs::create_directories(root_ / "target");
  std::ofstream(root_ / "target" / "file") << "reached";
  // l0 -> l1 -> ... -> l40 -> real: from l1, the 40 links the system follows at most.
  for (int i = 0; i <= 40; ++i) {
    const fs::path next = i < 40 ? fs::path("l" + std::to_string(i + 1)) : fs::path("real");
    fs::create_directory_symlink(next, root_ / ("l" + std::to_string(i)));
  }
  OutputFolder folder;
  std::string why;
  ASSERT_EQ(folder.OpenNew((root_ / "l1").string(), "run-", &why), kOpen) << why;
  EXPECT_EQ(fs::path(folder.path()).parent_path(), real);
  const int held = folder.descriptor();
  ASSERT_EQ(symlinkat((root_ / "target").c_str(), held, "link"), 0);
  EXPECT_EQ(ReadAll(fs::path(folder.path()) / "link" / "file"), "reached");
  EXPECT_TRUE(folder.Remove(&why)) << why;

  OutputFolder beyond;
  EXPECT_EQ(beyond.OpenNew((root_ / "l0").string(), "run-", &why), kFailed);
  EXPECT_EQ(why, "cannot be reached: too many links on its way, up to " + (root_ / "l40").string());
  EXPECT_TRUE(fs::is_empty(real));
}

// A name with a backslash is refused, the folder itself or one on its way, existing or to be
// made, and nothing is made: the suite's Windows-style paths would split it (v\x as v, x) and
// lead to the decoy another user made there.
TEST_F(OutputFolderTest, ANameWithABackslashIsRefusedAndNothingIsMade) {
  fs::create_directories(root_ / "v\\x");
  fs::create_directories(root_ / "v" / "x");
  const std::string given = (root_ / "v\\x").string();
  const struct {
    std::string path;
    bool fresh;  // OpenNew in it, else Open
    std::string why;
  } cases[] = {
      {given, true, "its name holds a backslash"},
      {given + "/", false, "its name holds a backslash"},
      {given + "/pages", false, "the name of " + given + " on its way holds a backslash"},
      {(root_ / "new\\one").string(), false, "its name holds a backslash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    OutputFolder folder;
    std::string why;
    EXPECT_EQ(c.fresh ? folder.OpenNew(c.path, "run-", &why) : folder.Open(c.path, 0700, &why),
              kRefused);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(OutputFolderMessage("the temporary folder", kRefused, why, c.path),
              "the temporary folder is refused: " + c.why + ": " + c.path);
  }
  EXPECT_EQ(Names(root_), (std::vector<std::string>{"v", "v\\x"}));
  EXPECT_TRUE(fs::is_empty(root_ / "v\\x"));
  EXPECT_TRUE(fs::is_empty(root_ / "v" / "x"));
}

// The folder a new one is made in may be root's, as /tmp is, but no other user may change it.
TEST_F(OutputFolderTest, AFolderForTheRunIsMadeOnlyWhereNoOtherUserCanChangeIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folders";
  const struct {
    const char* what;
    fs::path parent;
    OutputFolderOpen result;
    std::string why;
  } cases[] = {
      {"root's, sticky and open", Folder("sticky", 01777, 0), kOpen, ""},
      {"open to all", Folder("open", 0777, 0), kRefused,
       "others may write into it and it has no sticky bit"},
      {"another user's, sticky", Folder("theirs", 01777, kOtherUser), kRefused,
       "it is another user's folder"},
      {"another user's link to a sticky folder", Link("their-link", root_ / "sticky", kOtherUser),
       kRefused, "it is another user's link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OutputFolder folder;
    std::string why;
    EXPECT_EQ(folder.OpenNew(c.parent.string(), "run-", &why), c.result);
    EXPECT_EQ(c.result == kOpen ? "" : why, c.why);
    if (c.result != kOpen) {
      EXPECT_TRUE(fs::is_empty(c.parent));
    } else {
      EXPECT_TRUE(folder.Remove(&why)) << why;
    }
  }
}

// As a normal user: root's folder that others may write into with the sticky bit (as /tmp) is
// good on the way and to make a folder for the run in, but is not the user's to write pages in.
TEST_F(OutputFolderTest, RootsStickyFolderIsTheUsersOnlyOnTheWay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fs::path sticky = Folder("sticky", 01777, 0);
  const fs::path mine = Folder("sticky/mine", 0700, kOtherUser);
  brev_testing::PassageTo passage(sticky);
  EXPECT_EQ(AsOtherUserSaying([&] {
              OutputFolder inMine, inSticky, forTheRun;
              std::string why, said;
              said += inMine.Open(mine.string(), 0700, &why) == kOpen ? "mine open; " : why;
              said +=
                  inSticky.Open(sticky.string(), 0700, &why) == kRefused ? why + "; " : "open; ";
              said += forTheRun.OpenNew(sticky.string(), "run-", &why) == kOpen ? "run open" : why;
              if (forTheRun.IsOpen()) forTheRun.Remove(&why);
              return said;
            }),
            "mine open; it is another user's folder; run open");
}

}  // namespace
