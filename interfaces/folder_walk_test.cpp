// The folder walk: no other user can steer the way to a folder, by a folder of theirs, a folder
// they may change, or a link of theirs; a link's target is followed only when read whole.
#include "interfaces/folder_walk.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "standins/testenv/access_acls.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/user_database.h"

namespace {

namespace fs = std::filesystem;
using folder_walk::Fault;

const auto* const g_folders = brev_testing::InstallPrivateFolders();

// While set, readlinkat answers for a link of this name as a file system whose targets may be
// longer than the buffer does: the buffer filled with the start of g_longTarget.
std::atomic<const char*> g_lengthenedLink{nullptr};
std::string g_longTarget;

}  // namespace

// Takes the calls of the code under test (the walk is compiled into this program).
extern "C" ssize_t readlinkat(int folder, const char* name, char* buffer, size_t size) {
  using Real = ssize_t (*)(int, const char*, char*, size_t);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "readlinkat"));
  const char* lengthened = g_lengthenedLink.load();
  if (lengthened == nullptr || std::strcmp(name, lengthened) != 0)
    return real(folder, name, buffer, size);
  const size_t n = std::min(size, g_longTarget.size());
  std::memcpy(buffer, g_longTarget.data(), n);
  return static_cast<ssize_t>(n);
}

namespace {

class FolderWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    root_ = fs::path(g_folders->root()) / ("walk" + std::to_string(++n));
    fs::create_directories(root_);
    chmod(root_.c_str(), 0755);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // The walk's answer: "" and the folder reached, or "<fault> <path>".
  static std::string Walk(const fs::path& path, bool makeMissing, ino_t* reached = nullptr) {
    folder_walk::Refusal why;
    const int fd = folder_walk::OpenWay(path.string(), makeMissing, &why);
    if (fd < 0) return std::to_string(static_cast<int>(why.fault)) + " " + why.path;
    struct stat st;
    if (reached != nullptr) *reached = fstat(fd, &st) == 0 ? st.st_ino : 0;
    close(fd);
    return "";
  }
  // The walk's answer for `how`: "" and the folder reached, or "<fault> <path>", with " (on
  // the way)" when the fault lies there.
  static std::string WalkAs(const std::string& path, const folder_walk::Way& how,
                            ino_t* reached = nullptr) {
    folder_walk::Refusal why;
    const int fd = folder_walk::Open(path, how, &why);
    if (fd < 0) return Refused(why.fault, why.path) + (why.onTheWay ? " (on the way)" : "");
    struct stat st;
    if (reached != nullptr) *reached = fstat(fd, &st) == 0 ? st.st_ino : 0;
    close(fd);
    return "";
  }
  // Where OpenHolder ends: "<folder's inode> <name>" (and " kernel" for a kernel link), or the
  // fault as WalkAs gives it.
  static std::string PlaceOf(const std::string& path, bool kernelLinks = false) {
    folder_walk::Way how;
    how.kernelLinks = kernelLinks;
    folder_walk::Place place;
    folder_walk::Refusal why;
    if (folder_walk::OpenHolder(path, how, &place, &why) < 0)
      return Refused(why.fault, why.path) + (why.onTheWay ? " (on the way)" : "");
    struct stat st;
    const std::string said = std::to_string(fstat(place.folder, &st) == 0 ? st.st_ino : 0) + " " +
                             place.name + (place.kernelLink ? " kernel" : "");
    close(place.folder);
    return said;
  }
  static std::string Refused(Fault fault, const fs::path& path) {
    return std::to_string(static_cast<int>(fault)) + " " + path.string();
  }
  static ino_t InodeOf(const fs::path& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  fs::path root_;
};

// Links another user put in a folder they may write into (the sticky bit keeps their names
// theirs) are never followed, wherever they lead and wherever they stand on the way; the user's
// own links are. Nothing is made where a refused link points.
TEST_F(FolderWalk, AnotherUsersLinkIsNeverFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const fs::path shared = root_ / "shared", mine = root_ / "mine";
  fs::create_directories(shared);
  fs::create_directories(mine / "deeper");
  chmod(shared.c_str(), 01777);
  chmod(mine.c_str(), 0700);
  const brev_testing::PassageTo passage(shared);
  // The other user's links, to folders of the user's.
  ASSERT_EQ(brev_testing::AsOtherUser([&] {
              return symlink(mine.c_str(), (shared / "theirs").c_str()) == 0 &&
                     symlink("../mine/deeper", (shared / "theirs-relative").c_str()) == 0;
            }),
            brev_testing::kStepTrue);
  ASSERT_EQ(symlink(mine.c_str(), (shared / "own").c_str()), 0);
  ASSERT_EQ(symlink((shared / "theirs").c_str(), (shared / "own-to-theirs").c_str()), 0);
  ASSERT_EQ(symlink("theirs-relative", (shared / "own-to-theirs-relative").c_str()), 0);
  struct Refusal {
    const char* label;
    fs::path path;
    bool makeMissing;
    fs::path link;  // the link refused
  } refusals[] = {
      {"another user's link", shared / "theirs", false, shared / "theirs"},
      {"another user's relative link", shared / "theirs-relative", false,
       shared / "theirs-relative"},
      {"another user's link on the way", shared / "theirs" / "deeper", false, shared / "theirs"},
      {"another user's link on the way to a folder to make", shared / "theirs" / "made", true,
       shared / "theirs"},
      {"the user's link to another user's link", shared / "own-to-theirs", false,
       shared / "theirs"},
      {"the user's link to another user's, by a relative name", shared / "own-to-theirs-relative",
       false, shared / "theirs-relative"},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Walk(c.path, c.makeMissing), Refused(Fault::kOtherUsersLink, c.link));
  }
  for (const fs::path& path : {shared / "own", shared / "own" / "deeper" / ".."}) {
    SCOPED_TRACE(path);
    ino_t reached = 0;
    EXPECT_EQ(Walk(path, false, &reached), "");
    EXPECT_EQ(reached, InodeOf(mine));
  }
  EXPECT_FALSE(fs::exists(mine / "made"));
}

// A folder on the way that another user owns, or that others may write into without the sticky
// bit, stops the walk there; a missing folder is named, or made (0700) when asked.
TEST_F(FolderWalk, FoldersOnTheWayThatOthersCouldChangeStopTheWalk) {
  const fs::path open = root_ / "open", sticky = root_ / "sticky", theirs = root_ / "theirs";
  for (const fs::path& p : {open / "in", sticky / "in", theirs / "in"}) fs::create_directories(p);
  chmod(open.c_str(), 0777);
  chmod(sticky.c_str(), 01777);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(theirs.c_str(), brev_testing::kOtherUser, brev_testing::kOtherUser), 0);
  }
  struct Case {
    const char* label;
    fs::path path;
    bool makeMissing;
    std::string answer;
    bool needsRoot;
  } cases[] = {
      {"through a folder open to all", open / "in", false, Refused(Fault::kOpenToOthers, open),
       false},
      {"to a folder open to all, not checked here", open, false, "", false},
      {"through a folder open to all with the sticky bit", sticky / "in", false, "", false},
      {"through another user's folder", theirs / "in", false,
       Refused(Fault::kOtherUsersFolder, theirs), true},
      {"to a missing folder", root_ / "none" / "deeper", false,
       Refused(Fault::kMissing, root_ / "none"), false},
      {"to missing folders made on the way", root_ / "made" / "deeper", true, "", false},
      {"through a file", root_ / "file" / "in", false, Refused(Fault::kCannotOpen, root_ / "file"),
       false},
      {"not from the root", "relative/path", false, Refused(Fault::kNotAbsolute, "relative/path"),
       false},
  };
  close(creat((root_ / "file").c_str(), 0600));
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Walk(c.path, c.makeMissing), c.answer);
  }
  struct stat st;
  ASSERT_EQ(lstat((root_ / "made" / "deeper").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777 & ~0700u, 0u);
}

// A link's target that fills the buffer it is read into may have been cut short: what was read
// is never followed in part. The longest target the system lets a link have is read whole.
TEST_F(FolderWalk, ALinkTargetCutShortIsNeverFollowed) {
  const fs::path folder = root_ / "folder";
  fs::create_directories(folder);
  std::string longest = folder.string();
  while (longest.size() + 2 <= PATH_MAX - 1) longest += "/.";
  if (longest.size() < PATH_MAX - 1) longest += "/";
  ASSERT_EQ(longest.size(), size_t{PATH_MAX - 1});
  ASSERT_EQ(symlink(longest.c_str(), (root_ / "longest").c_str()), 0);
  ino_t reached = 0;
  EXPECT_EQ(Walk(root_ / "longest", false, &reached), "");
  EXPECT_EQ(reached, InodeOf(folder));
  // On a file system that keeps longer targets, the system hands out their start only: here,
  // one that leads to the folder, while the whole target leads elsewhere.
  ASSERT_EQ(symlink(folder.c_str(), (root_ / "lengthened").c_str()), 0);
  g_longTarget = longest + "/../elsewhere";
  g_lengthenedLink = "lengthened";
  EXPECT_EQ(Walk(root_ / "lengthened", false), Refused(Fault::kLinkCutShort, root_ / "lengthened"));
  g_lengthenedLink = nullptr;
}

// Links of the user's are followed by their text, from the folder they lie in or from the
// root, ".." going back along what was walked; a loop ends the walk, and so does a missing
// folder, named as the first one missing on the way. As many links as the system follows in one
// lookup are followed, and no more. The folder reached is named as the walk reached it, without
// links, "." or "..".
TEST_F(FolderWalk, TheUsersLinksAreFollowedAsTheSystemFollowsThem) {
  const fs::path base = fs::canonical(root_);
  fs::create_directories(root_ / "a" / "b");
  fs::create_directories(root_ / "c");
  fs::create_directory_symlink("../c", root_ / "a" / "to-c");       // relative
  fs::create_directory_symlink(root_ / "a" / "b", root_ / "to-b");  // absolute
  fs::create_symlink("loop2", root_ / "loop1");
  fs::create_symlink("loop1", root_ / "loop2");
  // chain0 -> chain1 -> ... -> chain40 -> c: from chain1, the 40 links the system follows.
  for (int i = 0; i <= 40; ++i) {
    const fs::path next = i < 40 ? fs::path("chain" + std::to_string(i + 1)) : fs::path("c");
    fs::create_directory_symlink(next, root_ / ("chain" + std::to_string(i)));
  }
  const struct {
    const char* what;
    std::string path;
    fs::path reached;    // when the walk ends there
    std::string answer;  // else
  } cases[] = {
      {"a relative link", (root_ / "a" / "to-c").string(), root_ / "c", ""},
      {"an absolute link, then ..", (root_ / "to-b" / "..").string(), root_ / "a", ""},
      {"a relative link, then ..", (root_ / "a" / "to-c" / ".." / "a" / "b").string(),
       root_ / "a" / "b", ""},
      {"dots and double slashes", (root_ / "a" / "." / "b").string() + "//", root_ / "a" / "b", ""},
      {"a loop",
       (root_ / "loop1" / "x").string(),
       {},
       Refused(Fault::kTooManyLinks, root_ / "loop1") + " (on the way)"},
      {"a missing folder, not to be made",
       (root_ / "a" / "none" / "x").string(),
       {},
       Refused(Fault::kMissing, root_ / "a" / "none") + " (on the way)"},
      {"40 links", (base / "chain1").string(), base / "c", ""},
      {"41 links", (base / "chain0").string(), {}, Refused(Fault::kTooManyLinks, base / "chain40")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ino_t reached = 0;
    std::string named;
    folder_walk::Way how;
    how.reached = &named;
    EXPECT_EQ(WalkAs(c.path, how, &reached), c.answer);
    if (c.answer.empty()) {
      EXPECT_EQ(reached, InodeOf(c.reached));
      EXPECT_EQ(named, fs::canonical(c.reached).string());
    }
  }
  EXPECT_FALSE(fs::exists(root_ / "a" / "none"));
}

// A relative path starts at the working folder, whose own way is walked and checked from the
// root, where that is asked for; an empty one names nothing. Folders are made with the mode
// given.
TEST_F(FolderWalk, RelativePathsStartFromTheWorkingFolderWhenAsked) {
  const fs::path open = root_ / "open";
  fs::create_directories(open / "in");
  chmod(open.c_str(), 0777);
  const fs::path before = fs::current_path();
  folder_walk::Way how;
  how.fromWorkingFolder = true;
  how.makeMissing = true;
  how.mode = 0750;
  fs::current_path(root_);
  ino_t reached = 0;
  const std::string made = WalkAs("made/deeper", how, &reached);
  const std::string empty = WalkAs("", how);
  fs::current_path(open / "in");
  const std::string inOpen = WalkAs("here", how);
  fs::current_path(before);
  EXPECT_EQ(made, "");
  EXPECT_EQ(reached, InodeOf(root_ / "made" / "deeper"));
  EXPECT_EQ(empty, Refused(Fault::kMissing, "/"));
  EXPECT_EQ(inOpen, Refused(Fault::kOpenToOthers, open) + " (on the way)");
  EXPECT_FALSE(fs::exists(open / "in" / "here"));
  struct stat st;
  ASSERT_EQ(stat((root_ / "made").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

// Folders the walk makes are no changes of the way: a way of more missing folders than the
// changes a walk takes is made whole, each folder with exactly the mode asked for, whatever the
// umask (one that would take from it, one that would give the group more).
TEST_F(FolderWalk, MissingFoldersAreMadeWithTheModeAskedWhateverTheUmask) {
  folder_walk::Way how;
  how.makeMissing = true;
  how.mode = 0750;
  const mode_t was = umask(0);
  for (const mode_t mask : {mode_t(077), mode_t(002)}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    umask(mask);
    std::vector<fs::path> made{root_ / ("umask" + std::to_string(mask))};
    while (made.size() < folder_walk::kMostChanges + 4) made.push_back(made.back() / "deeper");
    ino_t reached = 0;
    EXPECT_EQ(WalkAs(made.back().string(), how, &reached), "");
    EXPECT_EQ(reached, InodeOf(made.back()));
    for (const fs::path& folder : made) {
      struct stat st;
      ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
      EXPECT_EQ(st.st_mode & 07777, 0750u) << folder;
    }
  }
  umask(was);
}

// A folder its group may write into is crossed only when that group has no member but the
// folder's owner: every user whose primary group it is and every user it lists is the owner (the
// user-private-group rule of desktops, where users have umask 002). A group with another member,
// one without any member, one the database cannot say in full, is refused and named as such; a
// folder open to all stays refused whatever its group, and the sticky bit keeps names as ever.
// As the super-user on the system's database (its group, root, is its alone; nogroup is user
// 65534's), then as user 65534 on a database of the test's own.
TEST_F(FolderWalk, AFolderOpenToItsGroupIsCrossedOnlyWhenTheGroupIsItsOwnersAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "giving folders to users and groups needs root";
  const fs::path base = root_ / "folders";
  fs::create_directories(base);
  int n = 0;
  auto folder = [&](uid_t owner, gid_t group, mode_t mode) {
    const fs::path p = base / std::to_string(++n);
    fs::create_directories(p / "in");
    for (const fs::path& q : {p, p / "in"}) EXPECT_EQ(chown(q.c_str(), owner, group), 0);
    EXPECT_EQ(chmod(p.c_str(), mode), 0);
    return p;
  };
  struct Case {
    const char* label;
    fs::path folder;
    Fault fault;  // kNone: crossed
  };
  auto answers = [](const std::vector<Case>& cases, bool expected) {
    std::string text;
    for (const Case& c : cases) {
      text += std::string(c.label) + ": ";
      if (expected) {
        text += c.fault == Fault::kNone ? "" : Refused(c.fault, c.folder) + " (on the way)";
      } else {
        text += WalkAs((c.folder / "in").string(), {});
      }
      text += "\n";
    }
    return text;
  };
  const std::vector<Case> roots = {
      {"the super-user's group", folder(0, 0, 0775), Fault::kNone},
      {"a group with another member", folder(0, brev_testing::kOtherGroup, 0775),
       Fault::kOpenToGroup},
      {"open to all, in the super-user's group", folder(0, 0, 0777), Fault::kOpenToOthers},
  };
  EXPECT_EQ(answers(roots, false), answers(roots, true));

  const fs::path passwd = root_ / "passwd", group = root_ / "group";
  std::ofstream(passwd) << "root:x:0:0::/root:/bin/sh\n"
                           "nobody:x:65534:65534::/nonexistent:/bin/false\n"
                           "other:x:4242:4343::/nonexistent:/bin/false\n";
  std::ofstream(group) << "root:x:0:\n"
                          "nogroup:x:65534:\n"
                          "listed:x:4000:nobody\n"
                          "team:x:4001:nobody,other\n"
                          "empty:x:4002:\n"
                          "others:x:4343:nobody\n"
                          "ghost:x:4003:nobody,nosuchuser\n";
  for (const fs::path& file : {passwd, group}) ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  const uid_t user = brev_testing::kOtherUser;
  const std::vector<Case> users = {
      {"the user's primary group, no one else's", folder(user, 65534, 0775), Fault::kNone},
      {"a group that lists the user alone", folder(user, 4000, 0775), Fault::kNone},
      {"a group that lists another user too", folder(user, 4001, 0775), Fault::kOpenToGroup},
      {"a group without any member", folder(user, 4002, 0775), Fault::kOpenToGroup},
      {"another user's primary group, listing the user", folder(user, 4343, 0775),
       Fault::kOpenToGroup},
      {"a group that lists a name no user has", folder(user, 4003, 0775), Fault::kOpenToGroup},
      {"the super-user's group", folder(user, 0, 0775), Fault::kOpenToGroup},
      {"a group the database does not know", folder(user, 4999, 0775), Fault::kOpenToGroup},
      {"a group with another member, sticky", folder(user, 4001, 01775), Fault::kNone},
      {"open to all, in the user's own group", folder(user, 65534, 0777), Fault::kOpenToOthers},
  };
  const brev_testing::PassageTo passage(base);
  const std::string said = brev_testing::StepSaying(
      [&](const std::function<bool()>& step) {
        return brev_testing::AsOtherUserWithDatabase(passwd, group, step);
      },
      [&] { return answers(users, false); });
  if (said == "ended with " + std::to_string(brev_testing::kNoOwnDatabase))
    GTEST_SKIP() << "this machine cannot give a process a user database of its own";
  EXPECT_EQ(said, answers(users, true));
}

// Under an access ACL the group bits are only the ACL's mask: a folder of the user's own whose
// ACL lets another user or a group write into it is another user's way in (they may rename and
// make names in it), named by its entry (the user's or group's name); each entry counts as far
// as the mask lets it, the owning group as the group rule says, and a default ACL grants
// nothing on the folder itself.
TEST_F(FolderWalk, AFolderWhoseAccessAclLetsOthersWriteIsAnotherUsersWayIn) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  if (!brev_testing::KeepsAcls(root_.string()))
    GTEST_SKIP() << "the file system of " << root_ << " keeps no ACLs";
  const fs::path base = root_ / "acls";
  fs::create_directories(base);
  const uid_t user = brev_testing::kOtherUser, intruder = 4242;
  const gid_t own = 65534, team = 4001;
  int n = 0;
  // The user's folder with the ACL given (and a default ACL), and a folder in it to reach.
  auto folder = [&](gid_t group, mode_t mode, const std::string& acl,
                    const std::string& defaults = "") {
    const fs::path p = base / std::to_string(++n);
    fs::create_directories(p / "in");
    for (const fs::path& q : {p, p / "in"}) EXPECT_EQ(chown(q.c_str(), user, group), 0);
    EXPECT_EQ(chmod(p.c_str(), mode), 0);
    EXPECT_EQ(acl.empty() ? 0 : brev_testing::SetAcl(p, acl), 0) << p;
    EXPECT_EQ(defaults.empty() ? 0 : brev_testing::SetAcl(p, defaults, true), 0) << p;
    return p;
  };
  struct Case {
    const char* label;
    fs::path folder;
    Fault fault;        // kNone: crossed
    const char* entry;  // the entry named
  };
  const std::vector<Case> cases = {
      {"closed, no ACL", folder(own, 0700, ""), Fault::kNone, ""},
      {"a named user may write", folder(own, 0700, "u::rwx,u:4242:rwx,g::---,m::rwx,o::---"),
       Fault::kOpenByAcl, "user:intruder"},
      {"a named group may write", folder(own, 0700, "u::rwx,g::---,g:4001:rwx,m::rwx,o::---"),
       Fault::kOpenByAcl, "group:team"},
      {"a named user, the mask barring writing",
       folder(own, 0700, "u::rwx,u:4242:rwx,g::---,m::r-x,o::---"), Fault::kNone, ""},
      {"a named user who may only read",
       folder(own, 0700, "u::rwx,u:4242:r-x,g::---,m::rwx,o::---"), Fault::kNone, ""},
      {"the owner named", folder(own, 0700, "u::rwx,u:65534:rwx,g::---,m::rwx,o::---"),
       Fault::kNone, ""},
      {"the owning group, the user's own",
       folder(own, 0700, "u::rwx,u:4242:r-x,g::rwx,m::rwx,o::---"), Fault::kNone, ""},
      {"the owning group, with another member",
       folder(team, 0700, "u::rwx,u:4242:r-x,g::rwx,m::rwx,o::---"), Fault::kOpenToGroup, ""},
      {"others may write", folder(own, 0700, "u::rwx,u:4242:r-x,g::---,m::r-x,o::rwx"),
       Fault::kOpenToOthers, ""},
      {"a default ACL alone", folder(own, 0700, "", "u::rwx,u:4242:rwx,g::---,m::rwx,o::---"),
       Fault::kNone, ""},
      {"a named user may write, sticky",
       folder(own, 01700, "u::rwx,u:4242:rwx,g::---,m::rwx,o::---"), Fault::kNone, ""},
  };
  // The walk's answer through each folder, and who may write into the folder itself.
  auto answers = [&](bool expected) {
    std::string text;
    for (const Case& c : cases) {
      text += std::string(c.label) + ": ";
      if (expected) {
        text += c.fault == Fault::kNone ? "" : Refused(c.fault, c.folder) + " (on the way)";
        text += std::string(" [") + c.entry + "]";
      } else {
        folder_walk::Refusal why;
        const int fd = folder_walk::OpenWay((c.folder / "in").string(), false, &why);
        if (fd >= 0) close(fd);
        text += fd >= 0 ? "" : Refused(why.fault, why.path) + (why.onTheWay ? " (on the way)" : "");
        text += " [" + why.entry + "]";
      }
      text += "\n";
    }
    return text;
  };
  const fs::path passwd = root_ / "passwd", group = root_ / "group";
  std::ofstream(passwd) << "root:x:0:0::/root:/bin/sh\n"
                           "nobody:x:65534:65534::/nonexistent:/bin/false\n"
                           "intruder:x:4242:4343::/nonexistent:/bin/false\n";
  std::ofstream(group) << "root:x:0:\nnogroup:x:65534:\nteam:x:4001:nobody,intruder\n";
  for (const fs::path& file : {passwd, group}) ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  const brev_testing::PassageTo passage(base);
  const std::string said = brev_testing::StepSaying(
      [&](const std::function<bool()>& step) {
        return brev_testing::AsOtherUserWithDatabase(passwd, group, step);
      },
      [&] { return answers(false); });
  if (said == "ended with " + std::to_string(brev_testing::kNoOwnDatabase))
    GTEST_SKIP() << "this machine cannot give a process a user database of its own";
  EXPECT_EQ(said, answers(true));

  // And the way in is real: the intruder makes a name in the user's folder of mode 0700.
  const fs::path taken = cases[1].folder / "taken";
  EXPECT_EQ(brev_testing::InChild([&] {
              return setgroups(0, nullptr) == 0 && setgid(4343) == 0 && setuid(intruder) == 0 &&
                     mkdir(taken.c_str(), 0700) == 0;
            }),
            brev_testing::kStepTrue);
  EXPECT_TRUE(fs::is_directory(taken));
}

// Who may write, said of the folder itself on its descriptor as every caller shows it: the
// ACL's entry by the user's or group's name (its number when it has none), and how to close it.
TEST_F(FolderWalk, WhoMayWriteIntoAFolderIsSaidWithTheAclEntry) {
  if (!brev_testing::KeepsAcls(root_.string()))
    GTEST_SKIP() << "the file system of " << root_ << " keeps no ACLs";
  struct Case {
    const char* acl;
    std::string said;
  };
  auto lets = [](const std::string& entry) {
    return "its access ACL lets " + entry + " write into it (setfacl -x " + entry +
           " or setfacl -b mends that)";
  };
  const passwd* other = getpwuid(brev_testing::kOtherUser);
  const std::string user = lets(
      "user:" + (other ? std::string(other->pw_name) : std::to_string(brev_testing::kOtherUser)));
  const Case cases[] = {
      {"", ""},
      {"u::rwx,u:65534:rwx,g::---,m::rwx,o::---", user},
      {"u::rwx,g::---,g:65534:-wx,m::rwx,o::---", lets("group:nogroup")},
      {"u::rwx,g::---,g:4999:rwx,m::rwx,o::---", lets("group:4999")},
      {"u::rwx,u:4999:rwx,g::---,m::rwx,o::---", lets("user:4999")},
      {"u::rwx,g::---,g:4999:rwx,m::r-x,o::---", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path p = root_ / ("said" + std::to_string(++n));
    ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
    ASSERT_EQ(c.acl[0] == '\0' ? 0 : brev_testing::SetAcl(p, c.acl), 0);
    const int fd = open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    std::string entry;
    const folder_walk::Writers writers = folder_walk::WritersOf(fd, st, &entry);
    EXPECT_EQ(folder_walk::WritersPhrase(writers, entry), c.said) << c.acl;
    close(fd);
  }
  // Where the system reads no attribute through an O_PATH descriptor and /proc is not there,
  // the folder is read again through its descriptor.
  const fs::path p = root_ / "said2";
  const std::string said = brev_testing::StepSaying(
      [](const std::function<bool()>& step) { return brev_testing::InChild(step); },
      [&] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            umount2("/proc", MNT_DETACH) != 0)
          return std::string("no /proc to take away");
        const int fd = open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        std::string entry;
        if (fd < 0 || fstat(fd, &st) != 0) return std::string("no folder");
        return folder_walk::WritersPhrase(folder_walk::WritersOf(fd, st, &entry), entry);
      });
  if (said == "no /proc to take away") GTEST_SKIP() << "this machine cannot take /proc away";
  EXPECT_EQ(said, user);
}

// The attribute's bytes: what is not a valid access ACL is told apart, never read as one.
TEST(AccessAcl, OnlyAWellFormedAclIsRead) {
  using access_acl::Found;
  const auto base = brev_testing::AclEntries("u::rwx,u:4242:rwx,g::r-x,m::rwx,o::---");
  auto with = [&](const std::function<void(std::vector<unsigned char>*)>& change) {
    std::vector<unsigned char> bytes = access_acl::Bytes(base);
    change(&bytes);
    return bytes;
  };
  struct Case {
    const char* label;
    std::vector<unsigned char> bytes;
    Found found;
  };
  const std::vector<Case> cases = {
      {"well formed", with([](auto*) {}), Found::kAcl},
      {"version 1", with([](auto* b) { (*b)[0] = 1; }), Found::kMalformed},
      {"a cut entry", with([](auto* b) { b->pop_back(); }), Found::kMalformed},
      {"the header alone", with([](auto* b) { b->resize(4); }), Found::kMalformed},
      {"too short for a header", with([](auto* b) { b->resize(2); }), Found::kMalformed},
      {"an unknown tag", with([](auto* b) { (*b)[4 + 8] = 0x40; }), Found::kMalformed},
      {"a named user without a mask",
       access_acl::Bytes(brev_testing::AclEntries("u::rwx,u:4242:rwx,g::r-x,o::---")),
       Found::kMalformed},
      {"two masks",
       access_acl::Bytes(brev_testing::AclEntries("u::rwx,g::r-x,m::rwx,m::r-x,o::---")),
       Found::kMalformed},
      {"no other entry", access_acl::Bytes(brev_testing::AclEntries("u::rwx,g::r-x")),
       Found::kMalformed},
      {"the minimal ACL", access_acl::Bytes(brev_testing::AclEntries("u::rwx,g::r-x,o::r-x")),
       Found::kAcl},
  };
  for (const Case& c : cases) {
    std::vector<access_acl::Entry> entries;
    EXPECT_EQ(access_acl::Parse(c.bytes.data(), c.bytes.size(), &entries), c.found) << c.label;
  }
  std::vector<access_acl::Entry> entries;
  const auto bytes = access_acl::Bytes(base);
  ASSERT_EQ(access_acl::Parse(bytes.data(), bytes.size(), &entries), Found::kAcl);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[1].tag, access_acl::kUser);
  EXPECT_EQ(entries[1].id, 4242u);
  EXPECT_EQ(entries[1].perm, 7);
}

// A folder that vanishes each time it is made (another process of the user removing it) ends
// the walk after a few tries, said as such: making it the first time is no change.
TEST_F(FolderWalk, ANameThatKeepsChangingEndsTheWalk) {
  const fs::path made = root_ / "made";
  int tries = 0;
  folder_walk::Way how;
  how.makeMissing = true;
  how.beforeStep = [&](folder_walk::Step step, const std::string& path) {
    if (step != folder_walk::Step::kOpenMade || path != made.string()) return;
    ++tries;
    rmdir(path.c_str());
  };
  EXPECT_EQ(WalkAs((made / "deeper").string(), how),
            Refused(Fault::kKeepsChanging, made) + " (on the way)");
  EXPECT_EQ(tries, folder_walk::kMostChanges + 1);
}

// A file's place: the folder that holds its last name, reached as any folder. A link at that
// name is followed only when it is the user's, in a folder that no other user can change; what
// else is there (a file, nothing, a folder others may write into) is the caller's to open and
// check. Another user's link is named before the folder open to all it lies in.
TEST_F(FolderWalk, AFilesPlaceIsTheFolderThatHoldsItsName) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const fs::path mine = root_ / "mine", team = root_ / "team";
  fs::create_directories(mine / "deeper");
  fs::create_directories(team / "sub");
  chmod(mine.c_str(), 0700);
  chmod(team.c_str(), 0777);
  const brev_testing::PassageTo passage(team);
  ASSERT_EQ(brev_testing::AsOtherUser([&] {
              return symlink((mine / "file").c_str(), (team / "theirs").c_str()) == 0 &&
                     symlink(mine.c_str(), (team / "way").c_str()) == 0;
            }),
            brev_testing::kStepTrue);
  ASSERT_EQ(symlink("deeper/file", (mine / "own").c_str()), 0);
  ASSERT_EQ(symlink((mine / "file").c_str(), (team / "own").c_str()), 0);
  const std::string inMine = std::to_string(InodeOf(mine)),
                    inDeeper = std::to_string(InodeOf(mine / "deeper")),
                    inTeam = std::to_string(InodeOf(team));
  const struct {
    const char* label;
    fs::path path;
    std::string answer;
  } cases[] = {
      {"a name in the user's folder", mine / "file", inMine + " file"},
      {"the user's link there, followed", mine / "own", inDeeper + " file"},
      {"a name in a folder open to all", team / "new.log", inTeam + " new.log"},
      {"another user's link there", team / "theirs",
       Refused(Fault::kOtherUsersLink, team / "theirs")},
      {"the user's link there, which others could replace", team / "own",
       Refused(Fault::kReplaceableLink, team / "own")},
      {"another user's link on the way", team / "way" / "file",
       Refused(Fault::kOtherUsersLink, team / "way") + " (on the way)"},
      {"the user's folder in a folder open to all", team / "sub" / "file",
       Refused(Fault::kOpenToOthers, team) + " (on the way)"},
      {"no last name", "/", std::to_string(InodeOf("/")) + " ."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PlaceOf(c.path), c.answer);
  }
}

// A link of the kernel's to an open file (/dev/stderr leads to one in /proc) is left to the
// caller to open when asked, its target being no path (a pipe's, a deleted file's); else it is
// read and walked as any other.
TEST_F(FolderWalk, TheKernelsLinksToOpenFilesAreLeftToTheCaller) {
  int pipe_[2];
  ASSERT_EQ(pipe(pipe_), 0);
  const std::string fd = std::to_string(pipe_[1]);
  const std::string fdFolder = "/proc/" + std::to_string(getpid()) + "/fd";
  EXPECT_EQ(PlaceOf("/dev/fd/" + fd, true),
            std::to_string(InodeOf(fdFolder)) + " " + fd + " kernel");
  // Read, its text is a name that nothing in that folder has.
  EXPECT_EQ(PlaceOf("/dev/fd/" + fd, false).rfind(std::to_string(InodeOf(fdFolder)) + " pipe:[", 0),
            0u);
  close(pipe_[0]);
  close(pipe_[1]);
}

}  // namespace
