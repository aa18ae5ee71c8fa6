#include "menuhost/system_hook.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menuhost/menu_server.h"
#include "platform/ipc/ipc_shared_memory.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/rpc/rpc_test_env.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test.h"

namespace {

namespace fs = std::filesystem;

[[maybe_unused]] auto* const gRuntime = rpc::test::InstallPrivateRuntime();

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

class SystemHook : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(std::getenv("TMPDIR")) / kHookFolderName;
    source_ = PathOf(BREVHOOK_PATH);
  }
  void TearDown() override {
    MENU_UninstallHook();
    PATH_Free(source_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    fs::remove(folder_, ignored);
  }
  fs::path folder_;
  SysPath* source_ = nullptr;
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

TEST_F(SystemHook, FailuresLeaveNothingInstalled) {
  SysPath* missing = PathOf(fs::path(std::getenv("TMPDIR")) / "nowhere" / "brevhook.dll");
  SysPath* withoutEntry = PathOf(NO_HOOK_LIBRARY_PATH);
  struct Case {
    const char* label;
    const SysPath* source;
    int32_t result;
  } cases[] = {
      {"no hook library beside the program", missing, kSysFileNotFound},
      {"a library without the hook procedure", withoutEntry, kHookFailed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MENU_InstallHookFrom(c.source), c.result) << c.label;
    EXPECT_EQ(HOOK_LoadedCopyPath(), nullptr) << c.label;
    EXPECT_TRUE(winsys::test::GlobalHooks().empty()) << c.label;
    EXPECT_FALSE(SharedObjectExists()) << c.label;
  }
  PATH_Free(missing);
  PATH_Free(withoutEntry);
}

TEST_F(SystemHook, OnlyAPrivateFolderOfTheUserIsUsed) {
  fs::path elsewhere = fs::path(std::getenv("TMPDIR")) / "private-elsewhere";
  struct Case {
    const char* label;
    void (*make)(const fs::path& folder, const fs::path& elsewhere);
  } cases[] = {
      {"a folder open to others",
       [](const fs::path& f, const fs::path&) {
         fs::create_directory(f);
         chmod(f.c_str(), 0755);
       }},
      {"a link to a private folder",
       [](const fs::path& f, const fs::path& e) {
         fs::create_directory(e);
         chmod(e.c_str(), 0700);
         fs::create_directory_symlink(e, f);
       }},
      {"a file in its place", [](const fs::path& f, const fs::path&) { std::ofstream(f) << "x"; }},
  };
  for (const Case& c : cases) {
    c.make(folder_, elsewhere);
    EXPECT_EQ(MENU_InstallHookFrom(source_), kSysAccessDenied) << c.label;
    EXPECT_EQ(HOOK_LoadedCopyPath(), nullptr) << c.label;
    EXPECT_TRUE(CopiesIn(elsewhere).empty()) << c.label;
    std::error_code ignored;
    fs::remove(folder_, ignored);
    fs::remove_all(folder_, ignored);
    fs::remove_all(elsewhere, ignored);
  }
  // A private folder left by an earlier run is used.
  fs::create_directory(folder_);
  chmod(folder_.c_str(), 0700);
  EXPECT_EQ(MENU_InstallHookFrom(source_), kHookInstalled);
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
