#include "menuhost/system_hook.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "menuhost/menu_server.h"
#include "menuhost/menu_startup.h"
#include "menuhost/menuhost_test_support.h"
#include "platform/ipc/ipc_shared_memory.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/rpc/rpc_test_env.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/system_faults.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test.h"

namespace {

namespace fs = std::filesystem;
using menuhost_testing::MakeSocketFile;

[[maybe_unused]] auto* const gRuntime = rpc::test::InstallPrivateRuntime();

constexpr uid_t kOtherUser = 65534;
constexpr int kChildCannotStart = 250;

bool IsSuperUser() { return geteuid() == 0; }

// Runs step in a child process and gives its exit status (-1 when it did not end normally). As
// the super-user the child first becomes another user (kOtherUser), whom permissions bind.
int InChildAsAnotherUser(const std::function<int()>& step) {
  pid_t child = fork();
  if (child == 0) {
    if (IsSuperUser() && (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0))
      _exit(kChildCannotStart);
    _exit(step());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lets other users through the test program's private root while it lives.
struct RootOpenToOthers {
  RootOpenToOthers() { chmod(gRuntime->root().c_str(), 0755); }
  ~RootOpenToOthers() { chmod(gRuntime->root().c_str(), 0700); }
};

// A new folder of the given mode under the private root.
fs::path Scratch(const std::string& name, mode_t mode = 0700) {
  static int n = 0;
  fs::path folder = fs::path(gRuntime->root()) / (name + "-" + std::to_string(++n));
  fs::create_directories(folder);
  chmod(folder.c_str(), mode);
  return folder;
}

fs::path NativeOf(const SysPath* path) {
  std::string native;
  EXPECT_EQ(PATH_ToNative(path, &native), 0);
  return native;
}

SysPath* PathOf(const fs::path& native) { return PATH_FromNative(native.c_str()); }

std::vector<std::string> CopiesIn(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().rfind(kHookCopyPrefix, 0) == 0)
      out.push_back(e.path().filename().string());
  return out;
}

bool SharedObjectExists() {
  IpcSharedMemory* h = nullptr;
  if (IPC_OpenSharedMemory(&h, kHookSharedObjectName) != 0) return false;
  IPC_CloseSharedMemory(h);
  return true;
}

fs::path LoadedCopy() {
  SysPath* copy = HOOK_LoadedCopyPath();
  if (copy == nullptr) return {};
  fs::path native = NativeOf(copy);
  PATH_Free(copy);
  return native;
}

// The copies go to the session's private folder (the test's XDG_RUNTIME_DIR) unless a test
// says otherwise; the variables a test changes are restored after it.
class SystemHook : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "TMPDIR"}) {
      const char* value = std::getenv(v);
      saved_.push_back({v, value != nullptr ? value : ""});
    }
    folder_ = fs::path(std::getenv("XDG_RUNTIME_DIR")) / kHookFolderName;
    source_ = PathOf(BREVHOOK_PATH);
  }
  void TearDown() override {
    MENU_UninstallHook();
    PATH_Free(source_);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    std::error_code ignored;
    fs::remove(folder_, ignored);
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
  SysPath* source_ = nullptr;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(SystemHook, InstallsACopyTheHookAndTheSharedObject) {
  ASSERT_EQ(MENU_InstallHookFrom(source_), kHookInstalled);
  EXPECT_EQ(MENU_InstallHookFrom(source_), kHookAlreadyLoaded);

  struct stat st;
  ASSERT_EQ(lstat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  SysPath* copy = HOOK_LoadedCopyPath();
  ASSERT_NE(copy, nullptr);
  fs::path copyNative = NativeOf(copy);
  PATH_Free(copy);
  EXPECT_EQ(copyNative.parent_path(), folder_);
  std::string name = copyNative.filename().string();
  ASSERT_EQ(name.size(), std::strlen("_BM_Hook_12345678.dll"));
  EXPECT_EQ(name.substr(0, 9), kHookCopyPrefix);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 9), 17u);
  EXPECT_EQ(name.substr(17), ".dll");

  auto hooks = winsys::test::GlobalHooks();
  ASSERT_EQ(hooks.size(), 1u);
  EXPECT_EQ(hooks[0].kind, winsys::WH_CBT);
  // Hook handle, then message id, 32 bits each, little-endian.
  IpcSharedMemory* h = nullptr;
  ASSERT_EQ(IPC_OpenSharedMemory(&h, kHookSharedObjectName), 0);
  auto* bytes = static_cast<const uint8_t*>(IPC_MapSharedMemory(h, 0, kHookSharedObjectSize));
  ASSERT_NE(bytes, nullptr);
  uint32_t message = winsys::RegisterWindowMessage(kHookIdleMessage);
  const uint8_t expected[8] = {uint8_t(hooks[0].hook),
                               uint8_t(hooks[0].hook >> 8),
                               uint8_t(hooks[0].hook >> 16),
                               uint8_t(hooks[0].hook >> 24),
                               uint8_t(message),
                               uint8_t(message >> 8),
                               uint8_t(message >> 16),
                               uint8_t(message >> 24)};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
  IPC_UnmapSharedMemory(const_cast<uint8_t*>(bytes), kHookSharedObjectSize);
  IPC_CloseSharedMemory(h);

  MENU_UninstallHook();
  EXPECT_TRUE(winsys::test::GlobalHooks().empty());
  EXPECT_FALSE(SharedObjectExists());
  EXPECT_EQ(HOOK_LoadedCopyPath(), nullptr);
  EXPECT_TRUE(CopiesIn(folder_).empty());
  MENU_UninstallHook();  // nothing left: nothing happens
}

int gOlderHookCalls = 0;
winsys::LResult OlderHook(int code, winsys::WParam wp, winsys::LParam lp) {
  if (code == winsys::HCBT_CREATEWND) ++gOlderHookCalls;
  return winsys::CallNextHookEx(0, code, wp, lp);
}

TEST_F(SystemHook, HookProcedurePassesEveryEventOn) {
  // A hook set before runs after the newer one, and only when that one passes the event on.
  winsys::Hook older =
      winsys::SetWindowsHookEx(winsys::WH_CBT, OlderHook, dlopen(nullptr, RTLD_LAZY), 0);
  ASSERT_NE(older, 0u);
  ASSERT_EQ(MENU_InstallHookFrom(source_), kHookInstalled);
  winsys::WndClass wc{};
  wc.proc = winsys::DefWindowProc;
  wc.className = "HookTestWindow";
  winsys::RegisterClass(wc);
  winsys::Window w =
      winsys::CreateWindow(0, "HookTestWindow", "", 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  EXPECT_NE(w, 0u);
  EXPECT_EQ(gOlderHookCalls, 1);
  winsys::DestroyWindow(w);
  winsys::UnhookWindowsHookEx(older);
}

TEST_F(SystemHook, EachRunUsesANewNameAndLeavesNoCopy) {
  std::vector<std::string> names;
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(MENU_InstallHookFrom(source_), kHookInstalled);
    SysPath* copy = HOOK_LoadedCopyPath();
    names.push_back(NativeOf(copy).filename().string());
    PATH_Free(copy);
    MENU_UninstallHook();
  }
  EXPECT_NE(names[0], names[1]);
  EXPECT_TRUE(CopiesIn(folder_).empty());
}

// The balloon of the start code, with the words every refusal of a file or folder ends with.
std::string Balloon(int32_t code) {
  std::string title, text;
  MENU_StartErrorText(code, &title, &text);
  return text;
}
const std::string kCannotUse = " : Brevoran Menu ne peut pas s'en servir pour son lancement.";

// Every failure to have the copy folder or to copy the library is a file code (101 to 108), so
// that a start it stops is not a quiet one; the library itself failing is -1, which the start
// shows as code 19. Each is named on screen with what is wrong with it.
TEST_F(SystemHook, FailuresGiveFileCodesAndLeaveNothingInstalled) {
  const fs::path elsewhere = Scratch("private-elsewhere");
  const fs::path aFolder = Scratch("brevhook.dll");
  const fs::path open = fs::path(gRuntime->root()) / "open";
  const std::string copyFolder = fs::canonical(folder_.parent_path()) / kHookFolderName;
  struct Case {
    const char* label;
    const char* source;
    std::function<void(const fs::path& folder)> make;
    int32_t result;
    std::string balloon;  // "*" stands for the copy's random name
  } cases[] = {
      {"no hook library beside the program", "/nowhere/brevhook.dll", nullptr, kSysFileNotFound,
       "Le fichier \xAB /nowhere/brevhook.dll \xBB est introuvable" + kCannotUse},
      {"a folder in the library's place", aFolder.c_str(), nullptr, kSysInvalidFileType,
       "Le fichier \xAB " + aFolder.string() + " \xBB est un dossier" + kCannotUse},
      {"a file in the copy folder's place", BREVHOOK_PATH,
       [](const fs::path& f) { std::ofstream(f) << "x"; }, kSysInvalidFileType,
       "Le dossier \xAB " + copyFolder + " \xBB est un fichier ordinaire" + kCannotUse},
      {"a link in the copy folder's place", BREVHOOK_PATH,
       [&](const fs::path& f) { fs::create_directory_symlink(elsewhere, f); }, kSysAccessDenied,
       "Le dossier \xAB " + copyFolder + " \xBB est un lien symbolique" + kCannotUse},
      {"a pipe in the copy folder's place", BREVHOOK_PATH,
       [](const fs::path& f) { mkfifo(f.c_str(), 0600); }, kSysInvalidFileType,
       "Le dossier \xAB " + copyFolder + " \xBB est un tube nomm\xE9" + kCannotUse},
      {"no place whose path only the user can change", BREVHOOK_PATH,
       [&](const fs::path&) {
         fs::create_directories(open / "run");
         fs::create_directories(open / "data");
         chmod(open.c_str(), 0777);
         chmod((open / "run").c_str(), 0700);
         setenv("XDG_RUNTIME_DIR", (open / "run").c_str(), 1);
         setenv("XDG_DATA_HOME", (open / "data").c_str(), 1);
       },
       kSysAccessDenied,
       "Le dossier \xAB " + fs::canonical(gRuntime->root()).string() +
           "/open \xBB est ouvert \xE0 d'autres utilisateurs" + kCannotUse},
      {"a hook library that cannot be examined", BREVHOOK_PATH,
       [](const fs::path&) { system_faults::Arm("fstat", "brevhook.dll", EIO); }, kSysIoError,
       "Le fichier \xAB " BREVHOOK_PATH " \xBB ne peut pas \xEAtre ouvert" + kCannotUse},
      {"a library without the hook procedure", NO_HOOK_LIBRARY_PATH, nullptr, kHookFailed,
       "Le fichier \xAB " + copyFolder +
           "/* \xBB n'est pas une biblioth\xE8que d'accroche "
           "utilisable" +
           kCannotUse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.make) c.make(folder_);
    SysPath* source = PathOf(c.source);
    MENU_ClearStartProblem();
    const int32_t r = MENU_InstallHookFrom(source);
    PATH_Free(source);
    EXPECT_EQ(r, c.result);
    const std::string balloon = Balloon(r == kHookFailed ? kStartSetupFailed : r);
    const size_t star = c.balloon.find('*');
    if (star == std::string::npos) {
      EXPECT_EQ(balloon, c.balloon);
    } else {
      EXPECT_EQ(balloon.substr(0, star), c.balloon.substr(0, star)) << balloon;
      EXPECT_EQ(balloon.substr(star + strlen("_BM_Hook_12345678.dll")), c.balloon.substr(star + 1))
          << balloon;
    }
    EXPECT_EQ(HOOK_LoadedCopyPath(), nullptr);
    EXPECT_TRUE(winsys::test::GlobalHooks().empty());
    EXPECT_FALSE(SharedObjectExists());
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(system_faults::AllStruck());
    system_faults::Disarm();
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    std::error_code ignored;
    fs::remove(folder_, ignored);
    fs::remove_all(folder_, ignored);
  }
}

// As a normal user (permissions bind it, as they never bind the super-user), whatever another
// user put in the copy folder's place, or owns or keeps swapping on the way to it, the install
// stops with its file code and names the folder and what is wrong with it; nothing is loaded.
TEST_F(SystemHook, AsANormalUserEachUnusableCopyFolderIsNamedWithWhatIsWrong) {
  if (!IsSuperUser()) GTEST_SKIP() << "only the super-user can act as another user";
  constexpr uid_t kThirdUser = 65533;  // neither the user nor the super-user
  RootOpenToOthers open;
  const fs::path elsewhere = Scratch("elsewhere", 0755);
  auto usersFolder = [](const fs::path& p) {
    fs::create_directories(p);
    return chown(p.c_str(), kOtherUser, kOtherUser) == 0 && chmod(p.c_str(), 0700) == 0;
  };
  struct Case {
    const char* label;
    std::function<bool(const fs::path& run, const fs::path& copy)> plant;
    int32_t code;
    std::string folder;  // named by the balloon ("" for the copy folder)
    std::string defect;
  } cases[] = {
      {"another user's copy folder, open to all",
       [](const fs::path&, const fs::path& c) {
         return fs::create_directory(c) && chmod(c.c_str(), 0777) == 0;
       },
       kSysAccessDenied, "", "appartient \xE0 un autre utilisateur"},
      {"another user's copy folder, closed to others",
       [](const fs::path&, const fs::path& c) { return fs::create_directory(c); }, kSysAccessDenied,
       "", "appartient \xE0 un autre utilisateur"},
      {"a link to a folder of the user's",
       [&](const fs::path& r, const fs::path& c) {
         return usersFolder(r / "mine") && symlink((r / "mine").c_str(), c.c_str()) == 0;
       },
       kSysAccessDenied, "", "est un lien symbolique"},
      {"another user's file",
       [](const fs::path&, const fs::path& c) { return !!(std::ofstream(c) << "x"); },
       kSysInvalidFileType, "", "est un fichier ordinaire"},
      {"a pipe", [](const fs::path&, const fs::path& c) { return mkfifo(c.c_str(), 0666) == 0; },
       kSysInvalidFileType, "", "est un tube nomm\xE9"},
      {"a socket", [](const fs::path&, const fs::path& c) { return MakeSocketFile(c); },
       kSysInvalidFileType, "", "est une socket"},
      {"the user's own folder that takes no new file",
       [&](const fs::path&, const fs::path& c) {
         return usersFolder(c) && chmod(c.c_str(), 0500) == 0;
       },
       kSysAccessDenied, "", "n'accepte pas de nouveau fichier de cet utilisateur"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path run = Scratch("user-run"), data = Scratch("user-data");
    ASSERT_TRUE(usersFolder(run) && usersFolder(data));
    const fs::path copy = run / kHookFolderName;
    ASSERT_TRUE(c.plant(run, copy));
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const int end = brev_testing::AsOtherUser(
        [&] {
          setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
          setenv("XDG_DATA_HOME", data.c_str(), 1);
          setenv("TMPDIR", run.c_str(), 1);
          SysPath* source = PathOf(BREVHOOK_PATH);
          const int32_t r = MENU_InstallHookFrom(source);
          const std::string said = std::to_string(r) + " " + Balloon(r);
          return write(report[1], said.data(), said.size()) == ssize_t(said.size()) &&
                 HOOK_LoadedCopyPath() == nullptr;
        },
        {}, 20);
    close(report[1]);
    char said[2048] = "";
    const ssize_t got = read(report[0], said, sizeof said - 1);
    close(report[0]);
    EXPECT_EQ(end, brev_testing::kStepTrue);
    const std::string named =
        c.folder.empty() ? fs::canonical(run).string() + "/" + kHookFolderName : c.folder;
    EXPECT_EQ(
        std::string(said, got > 0 ? size_t(got) : 0),
        std::to_string(c.code) + " Le dossier \xAB " + named + " \xBB " + c.defect + kCannotUse);
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }

  // No place qualifies: the session's folder lies in another user's folder, and the data folder
  // in a shared one where a third user keeps moving it aside and putting a link in its place.
  const fs::path theirs = Scratch("theirs", 0755), shared = Scratch("shared", 0777);
  ASSERT_EQ(chown(theirs.c_str(), kThirdUser, kThirdUser), 0);
  const fs::path run = theirs / "run", data = shared / "data";
  ASSERT_TRUE(usersFolder(run) && usersFolder(data));
  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    if (setgid(kThirdUser) != 0 || setuid(kThirdUser) != 0) _exit(1);
    const std::string moved = data.string() + ".moved";
    for (;;) {
      if (rename(data.c_str(), moved.c_str()) == 0) {
        symlink(elsewhere.c_str(), data.c_str());
        unlink(data.c_str());
        rename(moved.c_str(), data.c_str());
      }
    }
  }
  for (int round = 0; round < 20; ++round) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    brev_testing::AsOtherUser(
        [&] {
          setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
          setenv("XDG_DATA_HOME", data.c_str(), 1);
          SysPath* source = PathOf(BREVHOOK_PATH);
          const int32_t r = MENU_InstallHookFrom(source);
          const std::string said = std::to_string(r) + " " + Balloon(r);
          return write(report[1], said.data(), said.size()) == ssize_t(said.size());
        },
        {}, 20);
    close(report[1]);
    char said[2048] = "";
    const ssize_t got = read(report[0], said, sizeof said - 1);
    close(report[0]);
    EXPECT_EQ(std::string(said, got > 0 ? size_t(got) : 0),
              std::to_string(kSysAccessDenied) + " Le dossier \xAB " +
                  fs::canonical(shared).string() + " \xBB est ouvert \xE0 d'autres utilisateurs" +
                  kCannotUse)
        << "round " << round;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A copy folder of the user's that an older start left open to others is closed and used.
TEST_F(SystemHook, ACopyFolderLeftOpenIsClosedAndUsed) {
  fs::create_directory(folder_);
  chmod(folder_.c_str(), 0755);
  ASSERT_EQ(MENU_InstallHookFrom(source_), kHookInstalled);
  EXPECT_EQ(LoadedCopy().parent_path(), folder_);
  struct stat st;
  ASSERT_EQ(lstat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A copy folder where no new name can be made: its file code, not a quiet -1. Permissions bind
// the super-user not, so the install runs as another user where the machine allows it.
TEST_F(SystemHook, ACopyFolderThatRefusesNewNamesGivesItsFileCode) {
  RootOpenToOthers open;
  const fs::path runtime = Scratch("refusing-run");
  const fs::path folder = runtime / kHookFolderName;
  fs::create_directory(folder);
  chmod(folder.c_str(), 0500);
  if (IsSuperUser()) {
    ASSERT_EQ(chown(runtime.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
  }
  const int status = InChildAsAnotherUser([&] {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("TMPDIR", runtime.c_str(), 1);
    SysPath* source = PathOf(BREVHOOK_PATH);
    const int32_t r = MENU_InstallHookFrom(source);
    PATH_Free(source);
    return r & 0xFF;
  });
  if (status == kChildCannotStart) GTEST_SKIP() << "this machine cannot act as another user";
  EXPECT_EQ(status, kSysAccessDenied);
  EXPECT_TRUE(fs::is_empty(folder));
}

// The copies lie in the session's private folder, which lies where no other user can create,
// rename or replace a name on its path: under a folder others may change, there is no session
// folder, and nothing is installed.
TEST_F(SystemHook, TheCopyFolderLiesOnAPathOnlyTheUserCanChange) {
  const fs::path data = Scratch("data");
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  constexpr gid_t kKeptGroup = gid_t(-1);
  struct Case {
    const char* label;
    mode_t parentMode;
    bool anotherUsers;  // the parent is another user's (only the super-user can give it away)
    gid_t group;        // the parent's group (only the super-user can give it), or kKeptGroup
    bool inRuntime;
  } cases[] = {
      {"under a folder closed to others", 0755, false, kKeptGroup, true},
      {"under a shared folder with the sticky bit", 01777, false, kKeptGroup, true},
      {"under a folder every user may write into", 0777, false, kKeptGroup, false},
      {"under a folder a group with another member may write into", 0775, false, kOtherUser, false},
      // The super-user's group, root, has no member but the super-user.
      {"under a folder the user's own group may write into", 0775, false, 0, true},
      {"under another user's folder", 0755, true, kKeptGroup, false},
  };
  for (const Case& c : cases) {
    if ((c.anotherUsers || c.group != kKeptGroup) && !IsSuperUser()) continue;
    SCOPED_TRACE(c.label);
    const fs::path parent = Scratch("parent", c.parentMode);
    const fs::path runtime = parent / "run";
    fs::create_directory(runtime);
    chmod(runtime.c_str(), 0700);
    if (c.anotherUsers) {
      ASSERT_EQ(chown(parent.c_str(), kOtherUser, kOtherUser), 0);
    } else if (c.group != kKeptGroup) {
      ASSERT_EQ(chown(parent.c_str(), geteuid(), c.group), 0);
    }
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (!c.inRuntime) {
      char folder[1024];
      EXPECT_EQ(IPC_SessionFolder(folder, sizeof folder), kIpcNoSessionFolder);
      EXPECT_EQ(MENU_InstallHookFrom(source_), kHookFailed);
      EXPECT_FALSE(fs::exists(runtime / kHookFolderName));
      MENU_UninstallHook();
      continue;
    }
    ASSERT_EQ(MENU_InstallHookFrom(source_), kHookInstalled);
    EXPECT_EQ(LoadedCopy().parent_path(), runtime / kHookFolderName);
    MENU_UninstallHook();
  }
}

// Another user who shares the temporary folder neither stops the hook by making the folder's
// name first, nor can rename or replace anything on the way to the loaded copy: with the
// sticky bit the session's folder in it is the user's and stays so; without it, no session
// folder is made there and nothing is installed.
TEST_F(SystemHook, AnotherUserCanNeitherTakeNorSwapTheCopyFolder) {
  if (!IsSuperUser()) GTEST_SKIP() << "only the super-user can act as another user";
  RootOpenToOthers open;
  for (mode_t mode : {01777, 0777}) {
    SCOPED_TRACE(mode == 01777 ? "sticky temporary folder" : "temporary folder without sticky bit");
    const fs::path shared = Scratch("shared-tmp", mode);
    const fs::path data = Scratch("data");
    const fs::path squatted = shared / kHookFolderName;
    ASSERT_EQ(InChildAsAnotherUser([&] { return mkdir(squatted.c_str(), 0777) == 0 ? 0 : 1; }), 0);
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", shared.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    if (mode == 0777) {
      EXPECT_EQ(MENU_InstallHookFrom(source_), kHookFailed);
      EXPECT_TRUE(fs::is_empty(squatted));
      MENU_UninstallHook();
      setenv("TMPDIR", saved_[2].second.c_str(), 1);
      continue;
    }
    ASSERT_EQ(MENU_InstallHookFrom(source_), kHookInstalled);
    const fs::path copy = LoadedCopy();
    EXPECT_NE(copy.parent_path(), squatted);
    // What the other user tries: move each folder on the way aside, put a name in the copy
    // folder, rename a library of theirs over the copy.
    const int tried = InChildAsAnotherUser([&] {
      int succeeded = 0;
      const std::string theirs = (squatted / "theirs.dll").string();
      std::ofstream(theirs) << "not the hook";
      if (rename(theirs.c_str(), copy.c_str()) == 0) ++succeeded;
      if (mkdir((copy.parent_path() / "x").c_str(), 0777) == 0) ++succeeded;
      for (fs::path at = copy.parent_path(); at != at.root_path(); at = at.parent_path())
        if (rename(at.c_str(), (at.string() + ".moved").c_str()) == 0) ++succeeded;
      return succeeded;
    });
    EXPECT_EQ(tried, 0);
    EXPECT_EQ(LoadedCopy(), copy);
    EXPECT_TRUE(fs::exists(copy));
    MENU_UninstallHook();
    setenv("TMPDIR", saved_[2].second.c_str(), 1);
  }
}

TEST_F(SystemHook, DeletesOnlyNamesWithTheExactPrefix) {
  fs::create_directory(folder_);
  for (const char* n : {"_BM_Hook_1.dll", "_bm_hook_2.dll", "x_BM_Hook_3.dll", "_BM_Hook_"})
    std::ofstream(folder_ / n) << "x";
  SysPath* folder = PathOf(folder_);
  HOOK_DeleteOldCopies(folder);
  PATH_Free(folder);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder_)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"_bm_hook_2.dll", "x_BM_Hook_3.dll"}));
}

TEST_F(SystemHook, ServerNamesTheLoadedCopy) {
  auto ask = [](ipc_peer::Record* reply) {
    ipc_peer::Record request;
    request.Text("_msgName", "getHookPath");
    std::vector<uint8_t> bytes = request.Encode();
    int32_t size = 0;
    void* out = nullptr;
    int32_t r = MENU_HandleServerRequest(nullptr, static_cast<int32_t>(bytes.size()), bytes.data(),
                                         &size, &out);
    if (out != nullptr) {
      ipc_peer::Record::Decode(out, static_cast<size_t>(size), reply);
      std::free(out);
    }
    return r;
  };
  ipc_peer::Record reply;
  EXPECT_EQ(ask(&reply), kServerFailed);
  ASSERT_EQ(MENU_InstallHookFrom(source_), kHookInstalled);
  ASSERT_EQ(ask(&reply), kServerOk);
  SysPath* copy = HOOK_LoadedCopyPath();
  char expected[1024];
  PATH_ToUtf8(copy, expected, sizeof expected);
  PATH_Free(copy);
  ASSERT_NE(reply.Find("path"), nullptr);
  ASSERT_NE(reply.Find("getHookPath"), nullptr);
  EXPECT_EQ(reply.Find("path")->bytes, expected);
  EXPECT_EQ(reply.Find("getHookPath")->bytes, expected);
  MENU_UninstallHook();
  EXPECT_EQ(ask(&reply), kServerFailed);
}

}  // namespace
