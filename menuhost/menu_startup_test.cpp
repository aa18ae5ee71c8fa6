#include "menuhost/menu_startup.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "menuhost/installations.h"
#include "menuhost/integration_data.h"
#include "menuhost/menu_server.h"
#include "menuhost/menuhost_test_support.h"
#include "platform/ipc/ipc_transport.h"
#include "platform/system/sys_file.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/debugout/debugout_test.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/testenv/access_acls.h"
#include "standins/testenv/other_user.h"
#include "standins/winsys/winsys.h"

namespace {

namespace fs = std::filesystem;
using menuhost_testing::MakeSocketFile;

class MenuStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    data_ = fs::path(tmp != nullptr ? tmp : "/tmp") / "data";
    fs::create_directories(data_);
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
  }
  fs::path data_;
};

TEST(MenuStartupCodes, QuietOnes) {
  const std::pair<int32_t, bool> cases[] = {{0, false},  {1, false},   {4, false},  {5, true},
                                            {6, false},  {11, false},  {17, true},  {18, false},
                                            {19, false}, {20, false},  {21, false}, {22, false},
                                            {25, false}, {105, false}, {-1, true},  {-2, true}};
  for (auto [code, quiet] : cases) EXPECT_EQ(MENU_IsQuietCode(code), quiet) << code;
}

TEST(MenuStartupStrings, StartErrorTexts) {
  std::string title, text;
  EXPECT_FALSE(MENU_StartErrorText(0, &title, &text));
  ASSERT_TRUE(MENU_StartErrorText(4, &title, &text));
  EXPECT_EQ(title, "Erreur au lancement");
  EXPECT_EQ(text, "Brevoran Menu a rencontr\xE9 une erreur pendant son lancement (4).");
  char buffer[512];
  ASSERT_GT(MENU_LoadString(kStrOlderIntegrator, sizeof buffer, buffer), 0);
  EXPECT_EQ(std::string(buffer),
            "\nUn ancien int\xE9grateur \xAB Brevoran \xBB est actuellement en cours "
            "d'utilisation.\n\nBrevoran Menu ne peut pas s'ex\xE9"
            "cuter lorsqu'un ancien "
            "int\xE9grateur est actif.\nVeuillez le d\xE9sactiver avant de relancer \xAB Brevoran "
            "Menu \xBB.");
  EXPECT_EQ(MENU_LoadString(999, sizeof buffer, buffer), 0);
  EXPECT_EQ(MENU_LoadString(kStrAlertTitle, 0, buffer), 0);
}

TEST_F(MenuStartupTest, StartupLockIsAWholeFileLock) {
  SysFile* lock = nullptr;
  ASSERT_EQ(MENU_LockStartup(&lock), kStartCodeOk);
  fs::path file = data_ / "Brevoran" / "BM.lock";
  ASSERT_TRUE(fs::exists(file));
  int fd = open(file.c_str(), O_RDONLY);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);  // held
  MENU_UnlockStartup(lock);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
  MENU_UnlockStartup(nullptr);
  SysPath* folder = MENU_GetAppDataFolder();
  ASSERT_NE(folder, nullptr);
  PATH_Free(folder);
}

// The suite's folder in the user's data folder and its lock file are the user's alone, also
// where an older start left them open to others, and whatever the process's mask.
TEST_F(MenuStartupTest, TheSuitesFolderAndLockFileAreTheUsersAlone) {
  auto mode = [](const fs::path& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  const fs::path data = data_ / "private";  // the user's data folder
  fs::create_directories(data);
  chmod(data.c_str(), 0700);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const mode_t mask = umask(0);
  for (const char* round : {"made now", "left open by an older start"}) {
    SCOPED_TRACE(round);
    MENU_Cleanup(false);  // forgets the cached folder
    SysFile* lock = nullptr;
    ASSERT_EQ(MENU_LockStartup(&lock), kStartCodeOk);
    MENU_UnlockStartup(lock);
    EXPECT_EQ(mode(data / "Brevoran"), 0700u);
    EXPECT_EQ(mode(data / "Brevoran" / "BM.lock"), 0600u);
    chmod((data / "Brevoran").c_str(), 0755);
    chmod((data / "Brevoran" / "BM.lock").c_str(), 0644);
  }
  umask(mask);
  MENU_Cleanup(false);
  setenv("XDG_DATA_HOME", data_.c_str(), 1);
}

// A start-up lock that is anything but a regular file of the user's own (a link or a pipe a
// group member put in the suite's folder while it was open to the group, another user's file)
// is refused at once with code 2, nothing it names is changed, and the balloon names it.
TEST_F(MenuStartupTest, TheLockIsARegularFileOfTheUsersOwnOrTheStartSaysWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const fs::path data = data_ / "team";
  const fs::path folder = data / "Brevoran", lock = folder / "BM.lock";
  const fs::path target = data_ / "victim.txt";
  fs::create_directories(folder);
  const brev_testing::PassageTo passage(folder);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  std::ofstream(target) << "mine";
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  struct Case {
    const char* name;
    std::function<bool()> plant;  // as the other user
    const char* defect;
  } cases[] = {
      {"a link", [&] { return symlink(target.c_str(), lock.c_str()) == 0; },
       "est un lien symbolique"},
      {"a pipe", [&] { return mkfifo(lock.c_str(), 0666) == 0; }, "est un tube nomm\xE9"},
      {"another user's file", [&] { return std::ofstream(lock) << "x" ? true : false; },
       "appartient \xE0 un autre utilisateur"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(lock);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);  // as the group could write in it
    ASSERT_EQ(brev_testing::AsOtherUser(c.plant), brev_testing::kStepTrue);
    MENU_Cleanup(false);  // forgets the cached folder
    // In a child: a start that waited on the pipe would never end.
    EXPECT_EQ(brev_testing::InChild(
                  [&] {
                    SysFile* file = nullptr;
                    std::string title, text;
                    return MENU_LockStartup(&file) == kStartLockOpen && file == nullptr &&
                           MENU_StartErrorText(kStartLockOpen, &title, &text) &&
                           text == "Le fichier \xAB " + lock.string() + " \xBB " + c.defect +
                                       " : Brevoran Menu ne peut pas s'en servir pour son "
                                       "lancement.";
                  },
                  20),
              brev_testing::kStepTrue);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
  // The user's own file is taken; code 2 for another cause keeps the usual text.
  fs::remove(lock);
  MENU_Cleanup(false);
  SysFile* file = nullptr;
  EXPECT_EQ(MENU_LockStartup(&file), kStartCodeOk);
  MENU_UnlockStartup(file);
  std::string title, text;
  ASSERT_TRUE(MENU_StartErrorText(kStartLockOpen, &title, &text));
  EXPECT_EQ(text, "Brevoran Menu a rencontr\xE9 une erreur pendant son lancement (2).");
  MENU_Cleanup(false);
  setenv("XDG_DATA_HOME", data_.c_str(), 1);
}

// The start-up lock taken as the other user with this data folder: "code balloon-text" of the
// refusal, or a failure when a file was handed out or the step did not end.
std::string RefusedLockAsOtherUser(const fs::path& dataHome) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  const int end = brev_testing::AsOtherUser(
      [&] {
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        SysFile* file = nullptr;
        const int32_t code = MENU_LockStartup(&file);
        std::string title, text;
        MENU_StartErrorText(code, &title, &text);
        const std::string said = std::to_string(code) + " " + text;
        return write(report[1], said.data(), said.size()) == ssize_t(said.size()) &&
               file == nullptr;
      },
      {}, 20);
  close(report[1]);
  char said[1024] = "";
  const ssize_t got = read(report[0], said, sizeof said - 1);
  close(report[0]);
  EXPECT_EQ(end, brev_testing::kStepTrue);
  return std::string(said, got > 0 ? size_t(got) : 0);
}

// As a normal user (not the super-user, whom permissions never refuse), every way the suite's
// folder or its start-up lock can be unusable ends the start with its code and a balloon that
// names the folder or file and what is wrong with it; nothing another user put there is
// followed, waited on or changed.
TEST_F(MenuStartupTest, AsANormalUserEachRefusedLockOrFolderIsNamedWithWhatIsWrong) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  using brev_testing::kOtherUser;
  const fs::path data = data_ / "normal", closed = data_ / "closed";
  const fs::path folder = data / "Brevoran", lock = folder / "BM.lock";
  const fs::path elsewhere = data_ / "elsewhere", target = elsewhere / "target.txt";
  const fs::path own = data / "own";  // a folder and a file of the user's beside the suite's
  fs::create_directories(data);
  fs::create_directories(closed);
  fs::create_directories(elsewhere);
  fs::create_directories(own);
  ASSERT_EQ(chown(data.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chown(own.c_str(), kOtherUser, kOtherUser), 0);
  chmod(data.c_str(), 0700);
  chmod(closed.c_str(), 0755);
  chmod(elsewhere.c_str(), 0755);
  std::ofstream(target) << "theirs";
  chmod(target.c_str(), 0644);
  const brev_testing::PassageTo passage(data);
  auto mine = [](const fs::path& p) { return lchown(p.c_str(), kOtherUser, kOtherUser) == 0; };
  auto suiteFolder = [&] {
    fs::remove_all(folder);
    return fs::create_directory(folder) && mine(folder) && chmod(folder.c_str(), 0700) == 0;
  };
  auto otherUsersFolder = [&](mode_t mode) {
    fs::remove_all(folder);
    return fs::create_directory(folder) && chmod(folder.c_str(), mode) == 0;
  };
  auto inPlaceOfTheFolder = [&](const std::function<bool()>& make) {
    fs::remove_all(folder);
    return make();
  };
  auto inPlaceOfTheLock = [&](const std::function<bool()>& make) {
    return suiteFolder() && make();
  };
  const fs::path real = fs::canonical(data) / "Brevoran";  // as the system names it
  const std::string file = "Le fichier \xAB " + (real / "BM.lock").string() + " \xBB ";
  const std::string dir = "Le dossier \xAB " + real.string() + " \xBB ";
  const std::string end = " : Brevoran Menu ne peut pas s'en servir pour son lancement.";
  struct Case {
    const char* label;
    std::function<bool()> plant;  // as the super-user: another user's doing
    fs::path dataHome;
    int32_t code;
    std::string text;
  } cases[] = {
      {"another user's lock file, readable by all",
       [&] {
         return inPlaceOfTheLock([&] {
           std::ofstream(lock) << "x";
           return chmod(lock.c_str(), 0644) == 0;
         });
       },
       data, kStartLockOpen, file + "appartient \xE0 un autre utilisateur" + end},
      {"another user's lock file, closed to others",
       [&] {
         return inPlaceOfTheLock([&] {
           std::ofstream(lock) << "x";
           return chmod(lock.c_str(), 0600) == 0;
         });
       },
       data, kStartLockOpen, file + "appartient \xE0 un autre utilisateur" + end},
      {"another user's socket",
       [&] { return inPlaceOfTheLock([&] { return MakeSocketFile(lock); }); }, data, kStartLockOpen,
       file + "est une socket" + end},
      {"a socket of the user's",
       [&] { return inPlaceOfTheLock([&] { return MakeSocketFile(lock) && mine(lock); }); }, data,
       kStartLockOpen, file + "est une socket" + end},
      {"a pipe", [&] { return inPlaceOfTheLock([&] { return mkfifo(lock.c_str(), 0666) == 0; }); },
       data, kStartLockOpen, file + "est un tube nomm\xE9" + end},
      {"a link to another file",
       [&] { return inPlaceOfTheLock([&] { return symlink(target.c_str(), lock.c_str()) == 0; }); },
       data, kStartLockOpen, file + "est un lien symbolique" + end},
      {"a link to nothing",
       [&] {
         return inPlaceOfTheLock(
             [&] { return symlink((elsewhere / "none").c_str(), lock.c_str()) == 0; });
       },
       data, kStartLockOpen, file + "est un lien symbolique" + end},
      {"a folder", [&] { return inPlaceOfTheLock([&] { return fs::create_directory(lock); }); },
       data, kStartLockOpen, file + "est un dossier" + end},
      {"the user's own lock file that the user may not read",
       [&] {
         return inPlaceOfTheLock([&] {
           std::ofstream(lock) << "";
           return mine(lock) && chmod(lock.c_str(), 0200) == 0;
         });
       },
       data, kStartLockOpen, file + "n'est pas accessible \xE0 cet utilisateur" + end},
      {"a second name of another file of the user's",
       [&] {
         return inPlaceOfTheLock([&] {
           std::ofstream(own / "notes.txt") << "";
           return mine(own / "notes.txt") && link((own / "notes.txt").c_str(), lock.c_str()) == 0;
         });
       },
       data, kStartLockOpen, file + "porte plusieurs noms (liens physiques)" + end},
      {"a link in place of the suite's folder",
       [&] {
         return inPlaceOfTheFolder([&] { return symlink(own.c_str(), folder.c_str()) == 0; });
       },
       data, kStartNoAppData, dir + "est un lien symbolique" + end},
      {"another user's folder, open to all", [&] { return otherUsersFolder(0777); }, data,
       kStartNoAppData, dir + "appartient \xE0 un autre utilisateur" + end},
      {"another user's folder, readable by all", [&] { return otherUsersFolder(0755); }, data,
       kStartNoAppData, dir + "appartient \xE0 un autre utilisateur" + end},
      {"another user's folder, closed to others", [&] { return otherUsersFolder(0700); }, data,
       kStartNoAppData, dir + "appartient \xE0 un autre utilisateur" + end},
      {"a file in place of the suite's folder",
       [&] {
         return inPlaceOfTheFolder([&] {
           std::ofstream(folder) << "";
           return mine(folder);
         });
       },
       data, kStartNoAppData, dir + "est un fichier ordinaire" + end},
      {"a pipe in place of the suite's folder",
       [&] { return inPlaceOfTheFolder([&] { return mkfifo(folder.c_str(), 0666) == 0; }); }, data,
       kStartNoAppData, dir + "est un tube nomm\xE9" + end},
      {"a socket in place of the suite's folder",
       [&] { return inPlaceOfTheFolder([&] { return MakeSocketFile(folder); }); }, data,
       kStartNoAppData, dir + "est une socket" + end},
      {"a data folder others may write into",
       [&] {
         fs::remove_all(folder);
         return chmod(data.c_str(), 0777) == 0;
       },
       data, kStartNoAppData,
       "Le dossier \xAB " + fs::canonical(data).string() +
           " \xBB est ouvert \xE0 d'autres utilisateurs" + end},
      {"a data folder a group with another member may write into",
       [&] {
         fs::remove_all(folder);
         return chown(data.c_str(), kOtherUser, 0) == 0 && chmod(data.c_str(), 0775) == 0;
       },
       data, kStartNoAppData,
       "Le dossier \xAB " + fs::canonical(data).string() +
           " \xBB est ouvert aux autres membres de son groupe (chmod g-w le leur ferme)" + end},
      {"a data folder where the user cannot make the suite's folder",
       [&] { return chmod(data.c_str(), 0700) == 0; }, closed, kStartNoAppData,
       "Le dossier \xAB " + fs::canonical(closed).string() +
           " \xBB n'accepte pas de nouveau fichier de cet utilisateur" + end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(c.plant());
    MENU_Cleanup(false);  // forgets the cached folder
    EXPECT_EQ(RefusedLockAsOtherUser(c.dataHome), std::to_string(c.code) + " " + c.text);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_FALSE(fs::exists(elsewhere / "none"));
  }
  // With the suite's folder and lock of the user's, the start goes on.
  ASSERT_TRUE(suiteFolder());
  MENU_Cleanup(false);
  EXPECT_EQ(brev_testing::AsOtherUser([&] {
              setenv("XDG_DATA_HOME", data.c_str(), 1);
              SysFile* file = nullptr;
              return MENU_LockStartup(&file) == kStartCodeOk && file != nullptr;
            }),
            brev_testing::kStepTrue);
  fs::remove_all(folder);
}

// Folders of the user's that only the user's own group may write into (as tools make them
// under umask 002: ~/.local at 0775) are the user's, on the way and where the suite's folder
// goes: the start goes on. One whose group has another member stops it, and the balloon says
// how to close it. (The super-user's group, root, has no member but the super-user; nogroup
// has user 65534.)
TEST_F(MenuStartupTest, FoldersOnlyTheUsersOwnGroupMayWriteIntoAreTheUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder a group needs root";
  const fs::path local = data_ / "home" / ".local", share = local / "share";
  fs::create_directories(share);
  for (const fs::path& p : {local, share}) ASSERT_EQ(chmod(p.c_str(), 0775), 0);
  setenv("XDG_DATA_HOME", share.c_str(), 1);
  MENU_Cleanup(false);  // forgets the cached folder
  SysFile* file = nullptr;
  EXPECT_EQ(MENU_LockStartup(&file), kStartCodeOk);
  EXPECT_NE(file, nullptr);
  MENU_UnlockStartup(file);
  for (const fs::path& p : {local, share}) {
    SCOPED_TRACE(p);
    ASSERT_EQ(chown(p.c_str(), 0, brev_testing::kOtherGroup), 0);
    MENU_Cleanup(false);
    file = nullptr;
    EXPECT_EQ(MENU_LockStartup(&file), kStartNoAppData);
    EXPECT_EQ(file, nullptr);
    std::string title, text;
    ASSERT_TRUE(MENU_StartErrorText(kStartNoAppData, &title, &text));
    EXPECT_EQ(text, "Le dossier \xAB " + fs::canonical(p).string() +
                        " \xBB est ouvert aux autres membres de son groupe (chmod g-w le leur "
                        "ferme) : Brevoran Menu ne peut pas s'en servir pour son lancement.");
    ASSERT_EQ(chown(p.c_str(), 0, 0), 0);
  }
  MENU_Cleanup(false);
  MENU_ClearStartProblem();
  setenv("XDG_DATA_HOME", data_.c_str(), 1);
}

// A lock needs no right to write: a suite's folder and data folder that the user may only read
// and search, holding the user's lock file (even one the user may only read), do not stop the
// start, which holds the lock. Without a lock file there, the start ends with code 2 and a
// balloon that says the file cannot be made.
TEST_F(MenuStartupTest, AReadOnlySuitesFolderServesWithItsLockFileAndSaysWhenItHasNone) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  using brev_testing::kOtherUser;
  const fs::path data = fs::canonical(data_) / "readonly", folder = data / "Brevoran",
                 lock = folder / "BM.lock";
  const brev_testing::PassageTo passage(data_);
  struct Case {
    const char* label;
    std::optional<mode_t> lockMode;  // none: no lock file
    std::string said;                // "code balloon-text" of the start as the user
  } cases[] = {
      {"a lock file the user may write", 0600, "0 "},
      {"a lock file the user may only read", 0400, "0 "},
      {"no lock file", std::nullopt,
       "2 Le fichier \xAB " + lock.string() +
           " \xBB ne peut pas \xEAtre cr\xE9\xE9 : Brevoran Menu ne peut pas s'en servir pour son "
           "lancement."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (fs::exists(data)) fs::permissions(data, fs::perms::owner_all);
    if (fs::exists(folder)) fs::permissions(folder, fs::perms::owner_all);
    fs::remove_all(data);
    fs::create_directories(folder);
    ASSERT_EQ(chown(data.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    if (c.lockMode) {
      std::ofstream(lock) << "";
      ASSERT_EQ(chown(lock.c_str(), kOtherUser, kOtherUser), 0);
      ASSERT_EQ(chmod(lock.c_str(), *c.lockMode), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    ASSERT_EQ(chmod(data.c_str(), 0500), 0);
    MENU_Cleanup(false);  // forgets the cached folder
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    EXPECT_EQ(brev_testing::AsOtherUser(
                  [&] {
                    setenv("XDG_DATA_HOME", data.c_str(), 1);
                    SysFile* file = nullptr;
                    const int32_t code = MENU_LockStartup(&file);
                    std::string title, text;
                    MENU_StartErrorText(code, &title, &text);
                    const std::string said = std::to_string(code) + " " + text;
                    // Taken: another open of the name cannot lock it meanwhile.
                    bool held = file == nullptr;
                    if (file != nullptr) {
                      const int again = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
                      held = again >= 0 && flock(again, LOCK_EX | LOCK_NB) != 0;
                      if (again >= 0) close(again);
                    }
                    MENU_UnlockStartup(file);
                    return write(report[1], said.data(), said.size()) == ssize_t(said.size()) &&
                           held;
                  },
                  {}, 20),
              brev_testing::kStepTrue);
    close(report[1]);
    char said[1024] = "";
    const ssize_t got = read(report[0], said, sizeof said - 1);
    close(report[0]);
    EXPECT_EQ(std::string(said, got > 0 ? size_t(got) : 0), c.said);
    EXPECT_EQ(fs::exists(lock), c.lockMode.has_value());  // nothing made, nothing replaced
  }
  fs::permissions(data, fs::perms::owner_all);
  fs::permissions(folder, fs::perms::owner_all);
  MENU_Cleanup(false);
}

// A data folder reached through another user's link (in a folder every user may write into,
// pointing at a folder of the user's) is never used: the start ends with code 1 and a balloon
// that names the link, and nothing is made where the link points, nor on the way there. The
// user's own link is followed.
TEST_F(MenuStartupTest, ADataFolderReachedThroughAnotherUsersLinkStopsTheStartAndIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const fs::path shared = data_ / "shared", mine = data_ / "mine";
  fs::create_directories(shared);
  fs::create_directories(mine);
  chmod(shared.c_str(), 01777);
  chmod(mine.c_str(), 0700);
  const brev_testing::PassageTo passage(shared);
  const fs::path link = shared / "dl";
  ASSERT_EQ(brev_testing::AsOtherUser([&] { return symlink(mine.c_str(), link.c_str()) == 0; }),
            brev_testing::kStepTrue);
  const std::string end =
      " \xBB est un lien symbolique d'un autre utilisateur : Brevoran Menu ne peut pas s'en "
      "servir pour son lancement.";
  for (const fs::path& dataHome : {link, link / "share"}) {
    SCOPED_TRACE(dataHome);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    MENU_Cleanup(false);  // forgets the cached folder
    SysFile* file = nullptr;
    EXPECT_EQ(MENU_LockStartup(&file), kStartNoAppData);
    EXPECT_EQ(file, nullptr);
    MENU_UnlockStartup(file);
    std::string title, text;
    ASSERT_TRUE(MENU_StartErrorText(kStartNoAppData, &title, &text));
    EXPECT_EQ(text, "Le dossier \xAB " + link.string() + end);
    EXPECT_TRUE(fs::is_empty(mine));
  }
  fs::remove(link);
  ASSERT_EQ(symlink(mine.c_str(), link.c_str()), 0);
  setenv("XDG_DATA_HOME", link.c_str(), 1);
  MENU_Cleanup(false);
  SysFile* file = nullptr;
  EXPECT_EQ(MENU_LockStartup(&file), kStartCodeOk);
  MENU_UnlockStartup(file);
  EXPECT_TRUE(fs::exists(mine / "Brevoran" / "BM.lock"));
  MENU_Cleanup(false);
  MENU_ClearStartProblem();
  setenv("XDG_DATA_HOME", data_.c_str(), 1);
}

// A process that holds the start-up lock until it is let go: it opens the file, locks it, then
// (with `becomes`) takes that user, as a process id reused by one of the user's would be, and
// waits. Ended, and waited for, by the destructor.
class LockHolder {
 public:
  LockHolder(const fs::path& lock, std::optional<uid_t> becomes) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release_, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(release_[1]);  // so that the parent's close is the end of the pipe
      const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
      char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
      if (becomes && (setgroups(0, nullptr) != 0 || setgid(*becomes) != 0 || setuid(*becomes) != 0))
        held = 0;
      if (write(ready[1], &held, 1) != 1) _exit(1);
      char end;
      while (read(release_[0], &end, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release_[0]);
    char held = 0;
    held_ = pid_ > 0 && read(ready[0], &held, 1) == 1 && held == 1;
    close(ready[0]);
  }
  ~LockHolder() { LetGo(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }
  void LetGo() {
    if (release_[1] >= 0) close(release_[1]);
    release_[1] = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool held_ = false;
};

ino_t InodeOf(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A lock file that another user could open, as an older start left it, may be held by a process
// of theirs, and a process id does not say whose the holder now is (the one that took the lock
// may have ended, its id taken by a process of the user). Such a file is never locked: the start
// puts a fresh one of the user's alone in its place, takes it at once, and leaves the old one to
// whoever holds it.
TEST_F(MenuStartupTest, ALockFileOthersCouldOpenIsReplacedByAFreshOneWhoeverHoldsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  using brev_testing::kOtherUser;
  const fs::path data = data_ / "older", folder = data / "Brevoran", lock = folder / "BM.lock";
  const brev_testing::PassageTo passage(data_);
  struct Case {
    const char* label;
    mode_t mode;
    std::optional<uid_t> holder;  // none: nobody holds it
    std::optional<uid_t> becomes;
  } cases[] = {
      {"readable by all, locked by another user's process", 0644, 0, std::nullopt},
      {"readable by all, locked by a process whose id now names one of the user's", 0644, 0,
       kOtherUser},
      {"open to the group, not locked", 0660, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(data);
    fs::create_directories(folder);
    std::ofstream(lock) << "";
    for (const fs::path& p : {data, folder, lock})
      ASSERT_EQ(chown(p.c_str(), kOtherUser, kOtherUser), 0);
    chmod(data.c_str(), 0700);
    chmod(folder.c_str(), 0755);
    chmod(lock.c_str(), c.mode);
    const ino_t old = InodeOf(lock);
    std::optional<LockHolder> holder;
    if (c.holder) {
      holder.emplace(lock, c.becomes);
      ASSERT_TRUE(holder->held());
    }
    MENU_Cleanup(false);  // forgets the cached folder
    EXPECT_EQ(brev_testing::AsOtherUser(
                  [&] {
                    setenv("XDG_DATA_HOME", data.c_str(), 1);
                    SysFile* file = nullptr;
                    if (MENU_LockStartup(&file) != kStartCodeOk || file == nullptr) return false;
                    // Held by this start: another open of the name cannot take it.
                    const int again = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
                    const bool held = again >= 0 && flock(again, LOCK_EX | LOCK_NB) != 0;
                    if (again >= 0) close(again);
                    MENU_UnlockStartup(file);
                    return held;
                  },
                  {}, 20),
              brev_testing::kStepTrue);
    struct stat st;
    ASSERT_EQ(lstat(lock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_NE(st.st_ino, old);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"BM.lock"});  // nothing else left there
  }
  MENU_Cleanup(false);
}

// The start-up lock of the user's alone, held by another process of the user (a start that hangs,
// or any process that took it), is waited for up to the wait's bound only: the start then ends
// with code 3 and a balloon that says so, and the debug trace says that it waited and gave up.
// Once that process lets it go, the start takes it.
TEST_F(MenuStartupTest, ALockHeldByAnotherProcessOfTheUserIsWaitedForUpToTheBoundOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  using brev_testing::kOtherUser;
  const fs::path data = data_ / "held", folder = data / "Brevoran", lock = folder / "BM.lock";
  fs::create_directories(folder);
  std::ofstream(lock) << "";
  for (const fs::path& p : {data, folder, lock})
    ASSERT_EQ(chown(p.c_str(), kOtherUser, kOtherUser), 0);
  chmod(data.c_str(), 0700);
  chmod(folder.c_str(), 0700);
  chmod(lock.c_str(), 0600);
  const brev_testing::PassageTo passage(data);
  auto startAsTheUser = [&](int32_t waitMs, std::string* said) -> int {
    int report[2];
    if (pipe(report) != 0) return brev_testing::kChildFailed;
    const int end = brev_testing::AsOtherUser(
        [&] {
          setenv("XDG_DATA_HOME", data.c_str(), 1);
          debugout::test::StartCapture();
          SysFile* file = nullptr;
          const int32_t code = MENU_LockStartupWithin(&file, waitMs);
          std::string title, text;
          MENU_StartErrorText(code, &title, &text);
          std::string out = std::to_string(code) + "\n" + text + "\n";
          for (const std::string& line : debugout::test::StopCapture()) out += line;
          MENU_UnlockStartup(file);
          return write(report[1], out.data(), out.size()) == ssize_t(out.size());
        },
        {}, 20);
    close(report[1]);
    char buffer[4096];
    said->clear();
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) said->append(buffer, n);
    close(report[0]);
    return end;
  };
  MENU_Cleanup(false);  // forgets the cached folder
  LockHolder holder(lock, kOtherUser);
  ASSERT_TRUE(holder.held());
  std::string said;
  ASSERT_EQ(startAsTheUser(50, &said), brev_testing::kStepTrue);
  EXPECT_EQ(said, "3\nLe fichier \xAB " + lock.string() +
                      " \xBB est rest\xE9 verrouill\xE9 trop longtemps par un autre processus : "
                      "Brevoran Menu ne peut pas s'en servir pour son lancement.\n"
                      "[BM] Waiting for the start-up lock " +
                      lock.string() +
                      ", held by another process\n"
                      "[BM] The start-up lock " +
                      lock.string() +
                      " is still held: the start gives up\n"
                      "[BM] Cannot use the start-up lock " +
                      lock.string() + "\n");
  holder.LetGo();
  ASSERT_EQ(startAsTheUser(50, &said), brev_testing::kStepTrue);
  EXPECT_EQ(said, "0\n\n");
  MENU_Cleanup(false);
}

// Points the session at a folder: XDG_RUNTIME_DIR when runtime is given, else the data folder
// that records one made without it.
void PointSessionAt(const std::string& runtime, const fs::path& data) {
  if (!runtime.empty()) {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
}

// The start stops for its session folder (code 18), named as problem, with this balloon.
void ExpectSessionFolderRefused(const fs::path& problem, const std::string& balloon) {
  EXPECT_EQ(MENU_CheckSessionFolder(), kStartNoSessionFolder);
  EXPECT_EQ(fs::path(MENU_SessionFolderProblem()), problem);
  std::string title, text;
  ASSERT_TRUE(MENU_StartErrorText(kStartNoSessionFolder, &title, &text));
  EXPECT_EQ(text, balloon);
}

// A session folder that is not the user's alone stops the start (code 18, not quiet), and
// the balloon names it, and XDG_RUNTIME_DIR only when that variable gave it.
TEST_F(MenuStartupTest, ASessionFolderOthersCouldUseStopsTheStartAndIsNamed) {
  const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  const fs::path shared = data_ / "shared-run";
  const fs::path openData = data_ / "shared-data";
  const std::string text =
      " \xBB n'est pas r\xE9serv\xE9 \xE0 cet utilisateur ou ne peut pas \xEAtre cr\xE9\xE9 : "
      "Brevoran Menu ne peut pas y lancer sa session";
  struct Case {
    const char* label;
    std::string runtime;  // XDG_RUNTIME_DIR, unset when empty
    fs::path problem;     // the folder open to all users
    std::string end;      // of the balloon's text
  } cases[] = {
      {"the runtime folder", shared.string(), shared, " (XDG_RUNTIME_DIR)."},
      {"the runtime folder named with a closing slash", shared.string() + "/", shared,
       " (XDG_RUNTIME_DIR)."},
      {"the data folder that records one made without XDG_RUNTIME_DIR", "", openData, "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::create_directories(c.problem);
    chmod(c.problem.c_str(), 01777);
    PointSessionAt(c.runtime, c.problem);
    EXPECT_EQ(MENU_CheckSessionFolder(), kStartNoSessionFolder);
    EXPECT_EQ(fs::path(MENU_SessionFolderProblem()) / "", c.problem / "");
    EXPECT_FALSE(MENU_IsQuietCode(kStartNoSessionFolder));
    std::string title, balloon;
    ASSERT_TRUE(MENU_StartErrorText(kStartNoSessionFolder, &title, &balloon));
    EXPECT_EQ(title, "Erreur au lancement");
    EXPECT_EQ(balloon, "Le dossier \xAB " + MENU_SessionFolderProblem() + text + c.end);
    chmod(c.problem.c_str(), 0700);
    EXPECT_EQ(MENU_CheckSessionFolder(), kStartCodeOk);
    EXPECT_EQ(MENU_SessionFolderProblem(), "");
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
  }
  // A folder open to a group with another member (nogroup has user 65534): the balloon says how
  // to close it. Only the super-user can give a folder that group.
  const fs::path groupRun = data_ / "group-run", groupData = data_ / "group-data";
  const std::string toGroup =
      " \xBB est ouvert aux autres membres de son groupe (chmod g-w le leur ferme) : Brevoran "
      "Menu ne peut pas y lancer sa session";
  const Case inGroup[] = {
      {"the runtime folder", groupRun.string(), groupRun, " (XDG_RUNTIME_DIR)."},
      {"a folder on the way to the data folder that records one", "", groupData, "."},
  };
  for (const Case& c : inGroup) {
    if (geteuid() != 0) break;
    SCOPED_TRACE(c.label);
    fs::create_directories(c.problem);
    ASSERT_EQ(chown(c.problem.c_str(), 0, 65534), 0);
    chmod(c.problem.c_str(), 0770);
    PointSessionAt(c.runtime, c.problem / "data");
    ExpectSessionFolderRefused(c.problem,
                               "Le dossier \xAB " + c.problem.string() + toGroup + c.end);
    chmod(c.problem.c_str(), 0700);
    EXPECT_EQ(MENU_CheckSessionFolder(), kStartCodeOk);
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
  }
  if (saved.empty()) {
    unsetenv("XDG_RUNTIME_DIR");
  } else {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  }
}

// A folder of the user's whose access ACL lets another user or a group write into it (its
// group bits show only the ACL's mask) stops the start, and the balloon names the entry: the
// session folder (code 18), and the suite's folder on its way (code 1).
TEST_F(MenuStartupTest, AFolderOthersMayWriteIntoThroughItsAclStopsTheStartNamingTheEntry) {
  const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  const fs::path run = data_ / "acl-run", onTheWay = data_ / "acl-data";
  for (const fs::path& p : {run, onTheWay}) {
    fs::create_directories(p);
    ASSERT_EQ(chmod(p.c_str(), 0700), 0);
  }
  if (!brev_testing::KeepsAcls(data_.string()))
    GTEST_SKIP() << "the file system of " << data_ << " keeps no ACLs";
  const char* const acl = "u::rwx,u:65534:rwx,g::---,m::rwx,o::---";
  const passwd* other = getpwuid(brev_testing::kOtherUser);
  const std::string says =
      " \xBB laisse d'autres utilisateurs y \xE9"
      "crire par sa liste de contr\xF4le d'acc\xE8s (user:" +
      (other != nullptr ? std::string(other->pw_name) : std::to_string(brev_testing::kOtherUser)) +
      ") : Brevoran Menu ne peut pas y lancer sa session";
  const struct {
    const char* label;
    std::string runtime;  // XDG_RUNTIME_DIR, unset when empty
    fs::path problem;
    std::string end;
  } cases[] = {
      {"the runtime folder", run.string(), run, " (XDG_RUNTIME_DIR)."},
      {"a folder on the way to the data folder that records one", "", onTheWay, "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(brev_testing::SetAcl(c.problem, acl), 0);
    PointSessionAt(c.runtime, c.problem / "data");
    ExpectSessionFolderRefused(c.problem,
                               "Le dossier \xAB " + c.problem.string() + says + c.end);
    ASSERT_EQ(brev_testing::SetAcl(c.problem, "u::rwx,g::---,o::---"), 0);
    EXPECT_EQ(MENU_CheckSessionFolder(), kStartCodeOk);
  }
  // The suite's folder, reached through a folder a named group may write into.
  const fs::path share = onTheWay / "share";
  fs::create_directories(share);
  ASSERT_EQ(brev_testing::SetAcl(onTheWay, "u::rwx,g::---,g:65534:rwx,m::rwx,o::---"), 0);
  setenv("XDG_DATA_HOME", share.c_str(), 1);
  MENU_Cleanup(false);  // forgets the cached folder
  SysFile* file = nullptr;
  EXPECT_EQ(MENU_LockStartup(&file), kStartNoAppData);
  EXPECT_EQ(file, nullptr);
  std::string title, text;
  ASSERT_TRUE(MENU_StartErrorText(kStartNoAppData, &title, &text));
  EXPECT_EQ(text, "Le dossier \xAB " + fs::canonical(onTheWay).string() +
                      " \xBB laisse d'autres utilisateurs y \xE9"
                      "crire par sa liste de "
                      "contr\xF4le d'acc\xE8s (ACL) : Brevoran Menu ne peut pas s'en servir pour "
                      "son lancement.");
  MENU_Cleanup(false);
  MENU_ClearStartProblem();
  setenv("XDG_DATA_HOME", data_.c_str(), 1);
  if (saved.empty()) {
    unsetenv("XDG_RUNTIME_DIR");
  } else {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  }
}

// An access ACL that says nothing sure (malformed, or not read) is said in the balloon's own
// language, with why it could not be read: the balloon speaks one language.
TEST(MenuStartupStrings, AnAclThatSaysNothingSureIsSaidInFrench) {
  const struct {
    int unreadable;
    std::string said;
  } cases[] = {
      {0, "malform\xE9"
          "e"},
      {EACCES, "illisible : acc\xE8s refus\xE9"},
      {EPERM, "illisible : acc\xE8s refus\xE9"},
      {EIO, "illisible : erreur d'entr\xE9"
            "e-sortie"},
      {ENOMEM, "illisible : m\xE9moire insuffisante"},
      {ERANGE, "illisible : trop grande pour \xEAtre lue"},
      {E2BIG, "illisible : trop grande pour \xEAtre lue"},
      {ENOTCONN, "illisible : erreur syst\xE8me " + std::to_string(ENOTCONN)},
  };
  for (const auto& c : cases) EXPECT_EQ(MENU_AclDoubtText(c.unreadable), c.said) << c.unreadable;
}

// The session folder's balloon, for a folder whose access ACL could not be read: where the
// system reads no attribute through a folder's path-only descriptor and /proc is not there,
// the ACL of a folder the user may not list cannot be read.
TEST_F(MenuStartupTest, ASessionFolderWhoseAclCannotBeReadIsNamedInFrench) {
  // The program's strings are read from its file (through /proc) before /proc is taken away:
  // the window system reads a module's file once.
  char title[256];
  ASSERT_GT(MENU_LoadString(kStrStartErrorTitle, sizeof title, title), 0);
  const std::string said = brev_testing::StepSaying(
      [](const std::function<bool()>& step) { return brev_testing::InChild(step); },
      [] {
        // A folder of the other user's alone that it may not list, in a file system of this
        // child's own, and no /proc.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/mnt", "tmpfs", 0, "mode=0755") != 0 ||
            umount2("/proc", MNT_DETACH) != 0)
          return std::string("no file system of its own");
        if (mkdir("/mnt/run", 0300) != 0 ||
            chown("/mnt/run", brev_testing::kOtherUser, brev_testing::kOtherGroup) != 0 ||
            setgroups(0, nullptr) != 0 || setgid(brev_testing::kOtherGroup) != 0 ||
            setuid(brev_testing::kOtherUser) != 0)
          return std::string("no other user");
        setenv("XDG_RUNTIME_DIR", "/mnt/run", 1);
        std::string title, text;
        if (MENU_CheckSessionFolder() != kStartNoSessionFolder ||
            !MENU_StartErrorText(kStartNoSessionFolder, &title, &text))
          return "not refused: " + MENU_SessionFolderProblem();
        return text;
      });
  if (said == "no file system of its own" || said == "no other user")
    GTEST_SKIP() << "this machine cannot give a child a file system of its own as another user";
  EXPECT_EQ(said,
            "Le dossier \xAB /mnt/run \xBB laisse d'autres utilisateurs y \xE9"
            "crire par sa liste de contr\xF4le d'acc\xE8s (illisible : acc\xE8s refus\xE9) : "
            "Brevoran Menu ne peut pas y lancer sa session (XDG_RUNTIME_DIR).");
}

// The selected installation's adapters folder cannot be listed: the start is not ended
// quietly but with a balloon that names the folder and what is wrong with it. The
// installation is another user's (the super-user's), as a shared one is.
TEST_F(MenuStartupTest, AnAdaptersFolderThatCannotBeListedIsNamedWithWhatIsWrong) {
  const fs::path install = data_ / "install", adapters = install / "Adaptateurs";
  fs::create_directories(install);
  chmod(install.c_str(), 0755);
  const brev_testing::PassageTo passage(install);
  InstallationRecord record{};
  record.folder = PATH_FromNative(install.c_str());
  record.adaptersFolder = PATH_FromNative(adapters.c_str());
  record.engineLibrary = PATH_FromNative((install / "BrevMoteur.dll").c_str());
  record.version = 0x90001;
  std::strcpy(record.productName, "Scribane");
  struct Case {
    const char* label;
    std::function<void()> make;
    bool asOtherUser;  // the folder is refused to a normal user only
    std::string defect;
  } cases[] = {
      {"no folder", [] {}, false, "est introuvable"},
      {"a file in its place", [&] { std::ofstream(adapters) << "x"; }, false,
       "est un fichier ordinaire"},
      {"a folder closed to the user",
       [&] {
         fs::create_directory(adapters);
         chmod(adapters.c_str(), 0700);
       },
       true, "n'est pas accessible \xE0 cet utilisateur"},
      {"a folder the user may pass through but not list",
       [&] {
         fs::create_directory(adapters);
         chmod(adapters.c_str(), 0711);
       },
       true, "n'est pas accessible \xE0 cet utilisateur"},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.asOtherUser && geteuid() != 0) {
      skipped = true;
      continue;
    }
    fs::remove_all(adapters);
    c.make();
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    auto step = [&] {
      IntegrationData* block = nullptr;
      const int32_t code = MENU_BuildIntegrationData(&record, 1, 0, &block);
      std::string title, text;
      MENU_StartErrorText(code, &title, &text);
      const std::string said = std::to_string(code) + " " + text;
      return write(report[1], said.data(), said.size()) == ssize_t(said.size()) && block == nullptr;
    };
    const int end =
        c.asOtherUser ? brev_testing::AsOtherUser(step, {}, 20) : brev_testing::InChild(step, 20);
    close(report[1]);
    char said[1024] = "";
    const ssize_t got = read(report[0], said, sizeof said - 1);
    close(report[0]);
    EXPECT_EQ(end, brev_testing::kStepTrue);
    EXPECT_EQ(std::string(said, got > 0 ? size_t(got) : 0),
              std::to_string(kStartNoAdaptersFolder) + " Le dossier \xAB " + adapters.string() +
                  " \xBB " + c.defect +
                  " : Brevoran Menu ne peut pas s'en servir pour son lancement.");
  }
  EXPECT_FALSE(MENU_IsQuietCode(kStartNoAdaptersFolder));
  // A folder the user may list but that holds no adapter keeps its code, and is named.
  fs::remove_all(adapters);
  fs::create_directory(adapters);
  IntegrationData* block = nullptr;
  EXPECT_EQ(MENU_BuildIntegrationData(&record, 1, 0, &block), kStartNoAdapter);
  std::string title, text;
  ASSERT_TRUE(MENU_StartErrorText(kStartNoAdapter, &title, &text));
  EXPECT_EQ(text, "Le dossier \xAB " + adapters.string() +
                      " \xBB ne contient aucun adaptateur : Brevoran Menu ne peut pas s'en servir "
                      "pour son lancement.");
  MENU_ClearStartProblem();
  CFG_FreeRecordPaths(&record);
  if (skipped) GTEST_SKIP() << "the folders refused to a normal user were not tried: needs root";
}

// No installation left (code 4): the balloon names the configuration file when it names no
// folder to try, else the first configured folder, and what is wrong with it (a POSIX folder
// with a name that holds a backslash is never taken for the folder at the split path).
TEST_F(MenuStartupTest, WithoutAnInstallationTheFileOrFolderAtFaultIsNamed) {
  const fs::path root = data_ / "config", config = root / "BrevoranConfig.ini";
  const fs::path install = root / "install", adapters = install / "Adaptateurs";
  auto write = [&](const std::string& text) {
    return [&, text] { std::ofstream(config) << text; };
  };
  const std::string folders = "[folders]\nmain=" + install.string() + "\n";
  const std::string end = " : Brevoran Menu ne peut pas s'en servir pour son lancement.";
  const std::string file = "Le fichier \xAB " + config.string() + " \xBB ";
  const std::string noFolders =
      file + "ne nomme aucun dossier d'installation (section \xAB folders \xBB)" + end;
  struct Case {
    const char* label;
    std::function<void()> make;
    std::string text;
  } cases[] = {
      {"no configuration file", [] {}, file + "est introuvable" + end},
      {"a folder in place of the file", [&] { fs::create_directory(config); },
       file + "est un dossier" + end},
      {"no folders section", write("[other]\nmain=" + install.string() + "\n"), noFolders},
      {"an empty folders section", write("[folders]\n"), noFolders},
      {"a folders section without values", write("[folders]\nmain=\n"), noFolders},
      {"a missing installation folder", write(folders),
       "Le dossier \xAB " + install.string() + " \xBB est introuvable" + end},
      {"a file in place of the installation folder",
       [&] {
         write(folders)();
         std::ofstream(install) << "x";
       },
       "Le dossier \xAB " + install.string() + " \xBB est un fichier ordinaire" + end},
      {"an installation folder without the engine",
       [&] {
         write(folders)();
         fs::create_directories(adapters);
       },
       "Le dossier \xAB " + install.string() +
           " \xBB ne contient pas de biblioth\xE8que du moteur" + end},
      // The user's folder "v\x", and another user's whole installation at the split path v/x.
      {"an installation folder whose name holds a backslash",
       [&] {
         write("[folders]\nmain=" + (root / "v\\x" / "install").string() + "\n")();
         fs::create_directories(root / "v\\x" / "install");
         fs::create_directories(root / "v" / "x" / "install" / "Adaptateurs");
         fs::copy_file(fs::path(MENUHOST_FIXTURES) / "engine_kind0.dll",
                       root / "v" / "x" / "install" / "BrevMoteur.dll");
       },
       "Le dossier \xAB " + (root / "v\\x").string() +
           " \xBB a un nom qui contient une barre oblique inverse (\\)" + end},
      {"an installation without its adapters folder",
       [&] {
         write(folders)();
         fs::create_directories(install);
         fs::copy_file(fs::path(MENUHOST_FIXTURES) / "engine_kind0.dll",
                       install / "BrevMoteur.dll");
       },
       "Le dossier \xAB " + adapters.string() + " \xBB est introuvable" + end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(root);
    fs::create_directories(root);
    c.make();
    MENU_ClearStartProblem();
    InstallationRecord records[kMaxConfiguredInstallations] = {};
    int32_t count = -1, selected = 0;
    SysPath* path = PATH_FromNative(config.c_str());
    EXPECT_EQ(MENU_ChooseInstallation(path, records, &count, &selected), kStartNoInstallation);
    PATH_Free(path);
    CFG_FreeRecords(records, kMaxConfiguredInstallations);
    EXPECT_EQ(count, 0);
    std::string title, text;
    ASSERT_TRUE(MENU_StartErrorText(kStartNoInstallation, &title, &text));
    EXPECT_EQ(title, "Erreur au lancement");
    EXPECT_EQ(text, c.text);
  }
  // With the adapters folder the installation is chosen.
  fs::create_directories(adapters);
  InstallationRecord records[kMaxConfiguredInstallations] = {};
  int32_t count = 0, selected = -1;
  SysPath* path = PATH_FromNative(config.c_str());
  EXPECT_EQ(MENU_ChooseInstallation(path, records, &count, &selected), kStartCodeOk);
  PATH_Free(path);
  CFG_FreeRecords(records, kMaxConfiguredInstallations);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(selected, 0);
  MENU_ClearStartProblem();  // the other tests' balloons are their own
}

TEST_F(MenuStartupTest, NoAppDataFolderIsCode1) {
  fs::path blocked = data_ / "blocked";
  fs::create_directories(blocked);
  {
    std::FILE* f = std::fopen((blocked / "Brevoran").c_str(), "w");  // a file in the way
    std::fclose(f);
  }
  setenv("XDG_DATA_HOME", blocked.c_str(), 1);
  MENU_Cleanup(false);  // forgets the cached folder
  SysFile* lock = nullptr;
  EXPECT_EQ(MENU_LockStartup(&lock), kStartNoAppData);
  EXPECT_EQ(lock, nullptr);
  setenv("XDG_DATA_HOME", data_.c_str(), 1);
}

TEST_F(MenuStartupTest, ProbeFindsARunningServer) {
  IPC_Init();
  EXPECT_EQ(MENU_ProbeRunningInstance(), 0);
  ASSERT_EQ(MENU_StartServer(kServerFull), 0);
  EXPECT_EQ(MENU_ProbeRunningInstance(), kStartOtherInstance);
  MENU_StopServer();
  EXPECT_EQ(MENU_ProbeRunningInstance(), 0);
  IPC_Term();
}

// A start that gave up waiting for the start-up lock does not know whether another instance
// runs or is starting: it takes no server, so that a later start never finds it and ends as if
// the suite ran (the server's name is the other instance's).
TEST_F(MenuStartupTest, AStartThatGaveUpWaitingForTheLockTakesNoServer) {
  const fs::path lock = data_ / "Brevoran" / "BM.lock";
  MENU_Cleanup(false);
  fs::create_directories(lock.parent_path());
  std::ofstream(lock) << "";
  ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
  LockHolder holder(lock, std::nullopt);
  ASSERT_TRUE(holder.held());
  // In a child: what the start leaves ends with it.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  EXPECT_EQ(brev_testing::InChild(
                [&] {
                  MENU_SetStartupLockWait(100);
                  char* args[] = {nullptr};
                  const int32_t code = MENU_InitSequence(0, args);
                  const char said[2] = {static_cast<char>(code),
                                        static_cast<char>(MENU_ServerRunning() ? 1 : 0)};
                  return write(report[1], said, 2) == 2;
                },
                20),
            brev_testing::kStepTrue);
  close(report[1]);
  char said[2] = {-1, -1};
  EXPECT_EQ(read(report[0], said, 2), 2);
  close(report[0]);
  EXPECT_EQ(said[0], kStartLockTake);
  EXPECT_EQ(said[1], 0) << "it serves";
  MENU_Cleanup(false);
}

TEST_F(MenuStartupTest, OlderIntegratorAndInvisibleWindow) {
  EXPECT_FALSE(MENU_FindOlderIntegrator());
  winsys::WndClass wc{};
  wc.proc = winsys::DefWindowProc;
  wc.className = "ScribaneIntegrator32";
  winsys::RegisterClass(wc);
  winsys::Window older =
      winsys::CreateWindow(0, "ScribaneIntegrator32", "x", 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  EXPECT_TRUE(MENU_FindOlderIntegrator());
  winsys::DestroyWindow(older);
  uint32_t w = MENU_CreateInvisibleWindow(nullptr);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(winsys::ClassNameOf(w), kInvisibleWindowClass);
  EXPECT_FALSE(winsys::IsWindowVisible(w));
  winsys::DestroyWindow(w);
  EXPECT_TRUE(winsys::UnregisterClass(kInvisibleWindowClass, nullptr));
}

}  // namespace
