// The session's private folder: XDG_RUNTIME_DIR when it is the user's own, else a folder
// made with a random name and recorded in the user's data folder; never one of another
// user's making.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/ipc/ipc_shared_memory.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"

namespace {

namespace fs = std::filesystem;

const auto* const g_folders = brev_testing::InstallPrivateFolders();
constexpr uid_t kOtherUid = 65534;

// The variables the choice reads, set for one test and restored after it.
class SessionFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    root_ = g_folders->root() + "/session" + std::to_string(++n);
    for (const char* sub : {"", "/data", "/tmp"}) mkdir((root_ + sub).c_str(), 0700);
    for (const char* v : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "TMPDIR"}) {
      const char* value = std::getenv(v);
      saved_.push_back({v, value != nullptr ? value : ""});
    }
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // IPC_SessionFolder's result and the folder it names.
  static int32_t Session(std::string* folder) {
    char buffer[1024];
    int32_t r = IPC_SessionFolder(buffer, sizeof buffer);
    *folder = buffer;
    return r;
  }
  std::string Record() const {
    std::error_code ec;
    return fs::read_symlink(root_ + "/data/brevoran-runtime", ec).string();
  }
  static mode_t Mode(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::string root_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// A folder its group may write into is the user's own only when that group has no member but
// the user (the super-user's group, root, has none but the super-user; nogroup has user 65534).
TEST_F(SessionFolderTest, TheRuntimeFolderWhenItIsTheUsersOwn) {
  struct Case {
    const char* name;
    mode_t mode;
    bool another;  // owned by another user (needs root)
    gid_t group;   // given to the folder (needs root), or kKeptGroup
    int32_t result;
  };
  constexpr gid_t kKeptGroup = gid_t(-1);
  const Case cases[] = {
      {"private", 0700, false, kKeptGroup, 0},
      {"readable by others", 0755, false, kKeptGroup, 0},
      {"writable by a group with another member", 0770, false, kOtherUid, kIpcNoSessionFolder},
      {"writable by the user's own group", 0770, false, 0, 0},
      {"open to all, as /tmp", 01777, false, kKeptGroup, kIpcNoSessionFolder},
      {"another user's", 0700, true, kKeptGroup, kIpcNoSessionFolder},
  };
  bool skipped = false;
  int n = 0;
  for (const Case& c : cases) {
    // Only root can give a folder away.
    if ((c.another || c.group != kKeptGroup) && geteuid() != 0) {
      skipped = true;
      continue;
    }
    SCOPED_TRACE(c.name);
    const std::string runtime = root_ + "/run-" + std::to_string(++n);
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    chmod(runtime.c_str(), c.mode);
    if (c.another || c.group != kKeptGroup) {
      ASSERT_EQ(chown(runtime.c_str(), c.another ? kOtherUid : geteuid(),
                      c.group != kKeptGroup ? c.group : kOtherUid),
                0);
    }
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::string folder;
    EXPECT_EQ(Session(&folder), c.result);
    EXPECT_EQ(folder, runtime);  // the folder used, or the one that cannot be
    // Nothing is made in a folder that is refused.
    if (c.result != 0) {
      EXPECT_TRUE(fs::is_empty(runtime));
    } else {
      EXPECT_EQ(Mode(runtime + "/brevoran-shm"), 0700u);
    }
  }
  setenv("XDG_RUNTIME_DIR", (root_ + "/missing").c_str(), 1);
  std::string folder;
  EXPECT_EQ(Session(&folder), kIpcNoSessionFolder);
  EXPECT_EQ(folder, root_ + "/missing");
  char small[4];
  EXPECT_EQ(IPC_SessionFolder(small, sizeof small), kIpcNoSessionFolder);
  EXPECT_STREQ(small, "/tm");  // cut to fit
  EXPECT_EQ(IPC_SessionFolder(nullptr, 10), -4);
  if (skipped) GTEST_SKIP() << "another user's folder was not tried: giving it away needs root";
}

// Without XDG_RUNTIME_DIR, a name in the shared temporary folder that another user could make
// first is never used: the folder has a random name, is made by this user (0700) and is
// recorded where the user's other processes find it.
TEST_F(SessionFolderTest, WithoutARuntimeFolderAFreshFolderIsRecorded) {
  std::string first;
  ASSERT_EQ(Session(&first), 0);
  EXPECT_TRUE(std::regex_match(first, std::regex(root_ + "/tmp/brevoran-[A-Za-z0-9]{6}"))) << first;
  EXPECT_EQ(Mode(first), 0700u);
  EXPECT_EQ(Record(), first);
  std::string again;
  ASSERT_EQ(Session(&again), 0);
  EXPECT_EQ(again, first);

  // Processes starting together all find one folder.
  setenv("XDG_DATA_HOME", (root_ + "/data2").c_str(), 1);
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 6; ++i) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char buffer[512];
      std::string line = IPC_SessionFolder(buffer, sizeof buffer) == 0 ? buffer : "none";
      line += "\n";
      _exit(write(pipes[1], line.data(), line.size()) == ssize_t(line.size()) ? 0 : 1);
    }
    children.push_back(child);
  }
  close(pipes[1]);
  for (pid_t child : children) waitpid(child, nullptr, 0);
  std::string lines;
  char chunk[512];
  for (ssize_t n; (n = read(pipes[0], chunk, sizeof chunk)) > 0;) lines.append(chunk, size_t(n));
  close(pipes[0]);
  std::set<std::string> seen;
  for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
    seen.insert(lines.substr(at, end - at));
  ASSERT_EQ(seen.size(), 1u) << lines;
  EXPECT_NE(*seen.begin(), "none");
  EXPECT_NE(*seen.begin(), first);
}

// A fresh folder made in a temporary folder reached through links (as many as the system
// follows in one lookup) is named and recorded without them.
TEST_F(SessionFolderTest, AFreshFolderIsNamedWithoutTheLinksThatLedToTheTemporaryFolder) {
  const std::string tmp = fs::canonical(root_ + "/tmp").string();
  // l1 -> l2 -> ... -> l40 -> tmp
  for (int i = 1; i <= 40; ++i) {
    const std::string next = i < 40 ? "l" + std::to_string(i + 1) : tmp;
    ASSERT_EQ(symlink(next.c_str(), (root_ + "/l" + std::to_string(i)).c_str()), 0);
  }
  setenv("TMPDIR", (root_ + "/l1").c_str(), 1);
  std::string folder;
  ASSERT_EQ(Session(&folder), 0);
  EXPECT_TRUE(std::regex_match(folder, std::regex(tmp + "/brevoran-[A-Za-z0-9]{6}"))) << folder;
  EXPECT_EQ(Record(), folder);
}

// Every folder the choice makes is the user's alone, 0700, whatever the umask (here one that
// takes even the owner's right to search a folder): the data folder and its missing parents,
// the fresh folder in the temporary folder, and the shared memory's folder in it.
TEST_F(SessionFolderTest, FoldersMadeAreTheUsersAloneWhateverTheUmask) {
  setenv("XDG_DATA_HOME", (root_ + "/made/data").c_str(), 1);
  const mode_t was = umask(0177);
  std::string folder;
  const int32_t result = Session(&folder);
  umask(was);
  ASSERT_EQ(result, 0);
  for (const std::string& made :
       {root_ + "/made", root_ + "/made/data", folder, folder + "/brevoran-shm"}) {
    EXPECT_EQ(Mode(made), 0700u) << made;
  }
}

// A recorded folder that is gone, opened to others or someone else's is never used again: a
// fresh one takes its place, and the old one is left alone.
TEST_F(SessionFolderTest, ARecordedFolderThatIsNotTheUsersAloneIsReplaced) {
  struct Case {
    const char* name;
    void (*spoil)(const std::string& folder);
    bool needsRoot;
  } cases[] = {
      {"removed", [](const std::string& f) { fs::remove_all(f); }, false},
      {"opened to others", [](const std::string& f) { chmod(f.c_str(), 0755); }, false},
      {"made again by another user after a restart",
       [](const std::string& f) {
         fs::remove_all(f);
         mkdir(f.c_str(), 0700);
         chown(f.c_str(), kOtherUid, kOtherUid);
       },
       true},
      {"replaced by a link to a private folder",
       [](const std::string& f) {
         fs::remove_all(f);
         mkdir((f + "-elsewhere").c_str(), 0700);
         symlink((f + "-elsewhere").c_str(), f.c_str());
       },
       false},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0) {  // only root can give a folder away
      skipped = true;
      continue;
    }
    SCOPED_TRACE(c.name);
    std::string old;
    ASSERT_EQ(Session(&old), 0);
    c.spoil(old);
    auto listing = [&] {
      std::set<std::string> names;
      std::error_code ec;
      for (auto it = fs::directory_iterator(old, ec); !ec && it != fs::directory_iterator();
           it.increment(ec))
        names.insert(it->path().filename().string());
      return names;
    };
    const std::set<std::string> before = listing();
    std::string fresh;
    ASSERT_EQ(Session(&fresh), 0);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(Mode(fresh), 0700u);
    EXPECT_EQ(Record(), fresh);
    EXPECT_EQ(listing(), before);  // nothing made in the old one
  }
  // A record that another user put there is not followed either.
  if (geteuid() != 0) {
    skipped = true;
  } else {
    std::string mine;
    ASSERT_EQ(Session(&mine), 0);
    const std::string theirs = root_ + "/tmp/theirs";
    mkdir(theirs.c_str(), 0700);
    const std::string record = root_ + "/data/brevoran-runtime";
    ASSERT_EQ(unlink(record.c_str()), 0);
    ASSERT_EQ(symlink(theirs.c_str(), record.c_str()), 0);
    ASSERT_EQ(lchown(record.c_str(), kOtherUid, kOtherUid), 0);
    fs::remove_all(mine);  // so that the cache does not answer
    std::string chosen;
    ASSERT_EQ(Session(&chosen), 0);
    EXPECT_NE(chosen, theirs);
    EXPECT_TRUE(fs::is_empty(theirs));
  }
  if (skipped)
    GTEST_SKIP() << "another user's folder and record were not tried: giving them away needs root";
}

// A folder of the session reached through another user's link (in a folder every user may
// write into, pointing at a folder of the user's) is never used, whichever variable names it:
// the answer names the link, and nothing is made where it points. The user's own link is
// followed.
TEST_F(SessionFolderTest, AFolderReachedThroughAnotherUsersLinkIsNeverUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const std::string shared = root_ + "/shared", mine = root_ + "/mine";
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
  chmod(shared.c_str(), 01777);
  const brev_testing::PassageTo passage(shared);
  const std::string link = shared + "/theirs";
  ASSERT_EQ(brev_testing::AsOtherUser([&] { return symlink(mine.c_str(), link.c_str()) == 0; }),
            brev_testing::kStepTrue);
  struct Case {
    const char* variable;  // set to the link; XDG_RUNTIME_DIR stays unset for the others
    std::string value;
  } cases[] = {
      {"XDG_RUNTIME_DIR", link}, {"XDG_RUNTIME_DIR", link + "/run"},
      {"XDG_DATA_HOME", link},   {"XDG_DATA_HOME", link + "/share"},
      {"TMPDIR", link},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
    unlink((root_ + "/data/brevoran-runtime").c_str());  // a folder of the session is made anew
    setenv(c.variable, c.value.c_str(), 1);
    std::string folder;
    EXPECT_EQ(Session(&folder), kIpcNoSessionFolder);
    EXPECT_EQ(folder, link);
    EXPECT_TRUE(fs::is_empty(mine));
  }
  // The user's own link is followed.
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink(mine.c_str(), link.c_str()), 0);
  setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
  std::string folder;
  EXPECT_EQ(Session(&folder), 0);
  EXPECT_EQ(folder, link);
  EXPECT_EQ(Mode(mine + "/brevoran-shm"), 0700u);
  // A name the user gives up there, another user can take: the same way, once checked, is
  // not trusted when their link leads to the same folder.
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(brev_testing::AsOtherUser([&] { return symlink(mine.c_str(), link.c_str()) == 0; }),
            brev_testing::kStepTrue);
  EXPECT_EQ(Session(&folder), kIpcNoSessionFolder);
  EXPECT_EQ(folder, link);
}

// The lock that serialises the recording of a fresh folder is never one that another user could
// have opened (an older start left it readable by others): a process of theirs holding it would
// keep every process of the user waiting. Such a file is replaced by a fresh one of the user's
// alone, and the folder is recorded at once.
TEST_F(SessionFolderTest, ARecordLockOthersCouldOpenHoldsNothingUp) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const std::string data = root_ + "/data", lock = data + "/brevoran-runtime.lock";
  close(open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
  const brev_testing::PassageTo passage(data);
  // Another user's process opens it and keeps it locked until the test lets it go.
  int ready[2], release[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(release[1]);
    char held = setgid(kOtherUid) == 0 && setuid(kOtherUid) == 0 ? 1 : 0;
    const int fd = held ? open(lock.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
    if (write(ready[1], &held, 1) != 1) _exit(1);
    char end;
    while (read(release[0], &end, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  close(ready[0]);
  ASSERT_EQ(held, 1);
  struct stat before;
  ASSERT_EQ(stat(lock.c_str(), &before), 0);
  // In a child: a choice that waited on the lock would never end.
  EXPECT_EQ(brev_testing::InChild(
                [] {
                  std::string folder;
                  return Session(&folder) == 0 && !folder.empty();
                },
                20),
            brev_testing::kStepTrue);
  close(release[1]);
  waitpid(holder, nullptr, 0);
  struct stat after;
  ASSERT_EQ(lstat(lock.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_FALSE(Record().empty());
}

TEST_F(SessionFolderTest, NoFolderWhereNoneCanBeMade) {
  const std::string file = root_ + "/not-a-folder";
  close(open(file.c_str(), O_WRONLY | O_CREAT, 0600));
  setenv("TMPDIR", file.c_str(), 1);
  std::string folder;
  EXPECT_EQ(Session(&folder), kIpcNoSessionFolder);
  EXPECT_EQ(folder, file);
  setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  setenv("XDG_DATA_HOME", file.c_str(), 1);
  EXPECT_EQ(Session(&folder), kIpcNoSessionFolder);
  EXPECT_EQ(folder, file);
}

}  // namespace
