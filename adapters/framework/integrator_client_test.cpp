#include "adapters/framework/integrator_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "adapters/framework/menu_server_test_support.h"
#include "menuhost/integration_data.h"
#include "platform/ipc/ipc_transport.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_module_name.h"
#include "platform/system/sys_path.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/scoped_variable.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

auto* const gFolders = brev_testing::InstallPrivateFolders();

// The menu server the tests run: "getHookPath" names whatever path is set.
using MenuServer = menu_server_testing::HookPathServer;
using menu_server_testing::WinPath;
std::string& gAnsweredPath = menu_server_testing::AnsweredHookPath();

// A private copy of the hook library for one test: its own integrator state and its own
// view of the block published then.
fs::path HookCopy(const std::string& name) {
  fs::path dir = fs::path(std::getenv("TMPDIR")) / ("hook-" + name);
  fs::create_directories(dir);
  fs::path copy = dir / "brevhook.dll";
  fs::copy_file(BREVHOOK_PATH, copy, fs::copy_options::overwrite_existing);
  return copy;
}

InstallationEntry Installation(int32_t kind, const char* folder) {
  InstallationEntry e{};
  e.kind = kind;
  e.version = 0x00050000;
  std::snprintf(e.folder, sizeof e.folder, "%s", folder);
  std::snprintf(e.engineFile, sizeof e.engineFile, "BrevMoteur.dll");
  std::snprintf(e.adaptersFolder, sizeof e.adaptersFolder, "%s", kind == 4 ? "" : "Adaptateurs");
  std::snprintf(e.productName, sizeof e.productName, "Produit %d", kind);
  return e;
}

struct ListedAdapter {
  const char* fileName;
  uint32_t flags;
};

void Publish(const std::vector<InstallationEntry>& installs, int32_t selected,
             const std::vector<ListedAdapter>& adapters) {
  IntegrationData* block = INTEG_NewData();
  ASSERT_NE(block, nullptr);
  INTEG_StoreInstallations(block, installs.data(), static_cast<int32_t>(installs.size()), selected);
  for (const ListedAdapter& a : adapters) {
    AdapterEntry entry{};
    std::snprintf(entry.fileName, sizeof entry.fileName, "%s", a.fileName);
    entry.adapterFlags = a.flags;
    ASSERT_GE(INTEG_AddAdapter(&block, &entry), 0);
  }
  ASSERT_EQ(INTEG_PublishData(block), 0);
  INTEG_FreeData(block);
}

class IntegratorClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { IPC_Init(); }
  void SetUp() override {
    gAnsweredPath.clear();
    ADAPT_SetIntegratorFunction(0, nullptr);
  }
  void TearDown() override {
    INTEG_UnpublishData();
    ADAPT_SetIntegratorFunction(0, nullptr);
  }
};

int32_t gCalls = 0;
int32_t gLastValue = 0, gLastCode = 0, gLastSize = 0;
void* gLastBuffer = nullptr;
int32_t RecordingFunction(int32_t value, int32_t code, void* buffer, int32_t size) {
  ++gCalls;
  gLastValue = value;
  gLastCode = code;
  gLastBuffer = buffer;
  gLastSize = size;
  return 77;
}

TEST_F(IntegratorClientTest, TheServersHookLibraryAnswersTheEngineRecord) {
  MenuServer server;
  fs::path hook = HookCopy("record");
  gAnsweredPath = WinPath(hook);
  Publish({Installation(4, "Z:\\prog\\quatre"), Installation(2, "Z:\\prog\\deux")}, 1,
          {{"StdAdapter.dll", 0x5}});
  // An integrator window is there too, and never asked: the server's path comes first.
  winsys::Window window =
      winsys::test::SimulateForeignWindow(4242, 4243, "ScribaneIntegrator32", "old");

  int marker = 0;
  EngineRecord* record = nullptr;
  ASSERT_EQ(ADAPT_FetchIntegrationData(0x3, &marker, 0x1234, &record), kIntegFetchBuilt);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(winsys::test::SimulatedMessages(window).empty());
  winsys::test::EndSimulatedWindow(window);

  EXPECT_EQ(record->version, 7);
  EXPECT_EQ(record->flags, 0x2);
  EXPECT_EQ(record->ownerModule, &marker);
  EXPECT_EQ(record->hostWindow, 0x1234u);
  EXPECT_EQ(record->reserved28, 0);
  EXPECT_EQ(record->adaptersFolder, nullptr);
  EXPECT_EQ(record->selectedKind, 2);
  ASSERT_EQ(record->installCount, 2);
  EXPECT_EQ(record->selectedIndex, 1);
  ASSERT_NE(record->installations, nullptr);
  EXPECT_EQ(record->installations[0].kind, 4);
  EXPECT_EQ(record->installations[1].kind, 2);
  EXPECT_STREQ(record->installations[1].folder, "Z:\\prog\\deux\\");

  ASSERT_NE(record->integrator, nullptr);
  EXPECT_EQ(record->integrator->version, 3u);
  EXPECT_EQ(record->integrator->flags, 0x5010000u);
  ASSERT_NE(record->integrator->configPath, nullptr);
  EXPECT_NE(std::strstr(record->integrator->configPath, "dummy.ini"), nullptr);
  EXPECT_EQ(record->integrator->text24, nullptr);  // came back empty
  EXPECT_EQ(record->integrator->text28, nullptr);
  // The request function is the hook library's, loaded from the answered path.
  SysPath* hookPath = PATH_FromUtf8(gAnsweredPath.c_str());
  void* module = DLIB_FindLoadedModule(hookPath);
  PATH_Free(hookPath);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(DLIB_GetAddressModule(reinterpret_cast<const void*>(record->integrator->request)),
            module);
  ADAPT_FreeEngineRecord(record);
  ADAPT_FreeEngineRecord(nullptr);
}

TEST_F(IntegratorClientTest, FetchResultsWhenTheIntegratorCannotServe) {
  MenuServer server;
  // No installation of kind 2.
  gAnsweredPath = WinPath(HookCopy("nokind2"));
  Publish({Installation(4, "Z:\\prog\\quatre"), Installation(3, "Z:\\prog\\trois")}, 0, {});
  EngineRecord* record = reinterpret_cast<EngineRecord*>(1);
  EXPECT_EQ(ADAPT_FetchIntegrationData(0, nullptr, 0, &record), kIntegFetchNoKind2);
  EXPECT_EQ(record, nullptr);

  // A module without the request function: reached, but nothing to ask.
  gAnsweredPath = WinPath(fs::path(FRAMEWORK_FIXTURES) / "plain.dll");
  EXPECT_EQ(ADAPT_FetchIntegrationData(0, nullptr, 0, &record), kIntegFetchRequestFailed);
  EXPECT_EQ(record, nullptr);

  // A path that names nothing loadable: reached, no function.
  gAnsweredPath = WinPath(fs::path(std::getenv("TMPDIR")) / "nowhere" / "brevhook.dll");
  EXPECT_EQ(ADAPT_FetchIntegrationData(0, nullptr, 0, &record), kIntegFetchRequestFailed);
}

TEST_F(IntegratorClientTest, NoServerAndNoIntegratorWindowIsNoIntegrator) {
  EngineRecord* record = nullptr;
  EXPECT_EQ(ADAPT_FetchIntegrationData(0, nullptr, 0, &record), kIntegFetchNoIntegrator);
  EXPECT_EQ(record, nullptr);
  IntegratorRequestFn slot = nullptr;
  EXPECT_EQ(ADAPT_BindIntegrator(0, &slot), kIntegratorNotReached);
  // A server that answers without a path, and still no window.
  MenuServer server;
  EXPECT_EQ(ADAPT_BindIntegrator(0, &slot), kIntegratorNotReached);
  EXPECT_EQ(slot, nullptr);
}

// A menu host stopped (as by a debugger) while it holds its server holds an adapter's open up for
// the bound only: then it counts as no menu host. It runs in a session of its own, where no
// server of this process ever had the menu server's name.
TEST_F(IntegratorClientTest, AStoppedMenuHostHoldsTheOpenForTheBoundOnly) {
  const fs::path runtime = fs::path(std::getenv("TMPDIR")) / "stopped-menu-host";
  fs::create_directories(runtime);
  chmod(runtime.c_str(), 0700);
  brev_testing::ScopedVariable session("XDG_RUNTIME_DIR", runtime.string());
  char* argv[] = {const_cast<char*>(ENDING_INSTANCE), nullptr};
  pid_t menu = 0;
  ASSERT_EQ(posix_spawn(&menu, ENDING_INSTANCE, nullptr, nullptr, argv, environ), 0);
  IpcEndpoint endpoint;
  IPC_MakeEndpoint("_BrevMenuServer_", &endpoint);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  IpcConnection* c = nullptr;
  while (IPC_Connect(&c, &endpoint) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(c, nullptr) << "the menu host does not serve";
  IPC_Disconnect(c);
  siginfo_t stopped{};
  ASSERT_EQ(kill(menu, SIGSTOP), 0);
  ASSERT_EQ(waitid(P_PID, id_t(menu), &stopped, WSTOPPED), 0);

  IntegratorRequestFn slot = nullptr;
  auto bound = std::async(std::launch::async, [&] { return ADAPT_BindIntegrator(0, &slot); });
  if (bound.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the open waits for the stopped menu host past any bound";
    kill(menu, SIGCONT);  // lets it go
  }
  EXPECT_EQ(bound.get(), kIntegratorNotReached);
  EXPECT_EQ(slot, nullptr);
  kill(menu, SIGKILL);
  waitpid(menu, nullptr, 0);
}

TEST_F(IntegratorClientTest, AModuleIsReusedOnlyWhenLoadedFromTheSamePath) {
  MenuServer server;
  Publish({Installation(2, "Z:\\prog\\deux")}, 0, {});
  fs::path first = HookCopy("reuse-a");
  fs::path second = HookCopy("reuse-b");
  SysPath* firstPath = PATH_FromUtf8(WinPath(first).c_str());
  SysLibrary* loaded = DLIB_Load(firstPath);
  PATH_Free(firstPath);
  ASSERT_NE(loaded, nullptr);

  // The same file named in other letter cases: the loaded module is used.
  std::string upper = WinPath(first);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  gAnsweredPath = upper;
  IntegratorRequestFn slot = nullptr;
  ASSERT_EQ(ADAPT_BindIntegrator(0, &slot), kIntegratorReached);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(DLIB_GetAddressModule(reinterpret_cast<const void*>(slot)), DLIB_GetHandle(loaded));

  // Another path: that file is loaded, though a module of the same name is loaded already.
  gAnsweredPath = WinPath(second);
  slot = nullptr;
  ASSERT_EQ(ADAPT_BindIntegrator(0, &slot), kIntegratorReached);
  ASSERT_NE(slot, nullptr);
  void* other = DLIB_GetAddressModule(reinterpret_cast<const void*>(slot));
  EXPECT_NE(other, DLIB_GetHandle(loaded));
  SysPath* secondPath = PATH_FromUtf8(WinPath(second).c_str());
  EXPECT_EQ(DLIB_FindLoadedModule(secondPath), other);
  PATH_Free(secondPath);

  // A slot that holds a function already keeps it.
  slot = &RecordingFunction;
  ASSERT_EQ(ADAPT_BindIntegrator(0, &slot), kIntegratorReached);
  EXPECT_EQ(slot, &RecordingFunction);
  DLIB_Unload(loaded);
}

// Loads a copy of a library under the file name given, for the adapter-module check.
SysLibrary* ModuleNamed(const std::string& folder, const std::string& name) {
  fs::path dir = fs::path(std::getenv("TMPDIR")) / folder;
  fs::create_directories(dir);
  fs::copy_file(fs::path(FRAMEWORK_FIXTURES) / "plain.dll", dir / name,
                fs::copy_options::overwrite_existing);
  SysPath* path = PATH_FromUtf8(WinPath(dir / name).c_str());
  SysLibrary* library = DLIB_Load(path);
  PATH_Free(path);
  return library;
}

TEST_F(IntegratorClientTest, TheHookLibraryAcceptsOnlyListedAdapters) {
  MenuServer server;
  gAnsweredPath = WinPath(HookCopy("adapters"));
  Publish({Installation(2, "Z:\\prog\\deux")}, 0,
          {{"StdAdapter.dll", 0x5}, {"Refuse.dll", kAdapterRefused | 0x1}});
  IntegratorRequestFn function = nullptr;
  ASSERT_EQ(ADAPT_BindIntegrator(0, &function), kIntegratorReached);
  ASSERT_NE(function, nullptr);
  ADAPT_SetIntegratorFunction(0, function);

  const struct {
    const char* label;
    const char* fileName;
    int32_t accepted;
  } cases[] = {
      {"listed", "StdAdapter.dll", 1},
      {"listed, other letter case", "stdadapter.DLL", 1},
      {"not listed", "Autre.dll", 0},
      {"listed with the refusal flag", "Refuse.dll", 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SysLibrary* module = ModuleNamed("mod" + std::to_string(n++), c.fileName);
    ASSERT_NE(module, nullptr) << c.label;
    EXPECT_EQ(ADAPT_CheckAdapterModule(2, DLIB_GetHandle(module)), c.accepted) << c.label;
    DLIB_Unload(module);
  }
  // What the hook library answers for a name it does not list.
  StandardAdapterRequest request{kAdapterModuleRequestVersion, "Autre.dll", 0, nullptr};
  EXPECT_EQ(function(0, kGetStandardAdapter, &request, sizeof request), 0);
  EXPECT_EQ(request.adapterFlags, kAdapterRefused);
  // The menu host's own names are still answered as the menu host answers them: this block
  // registers no "Standard32".
  StandardAdapterRequest star{0, "*", 0, nullptr};
  EXPECT_EQ(function(0, kGetStandardAdapter, &star, sizeof star), -10007);

  // Without a bound function nothing is asked.
  ADAPT_SetIntegratorFunction(0, nullptr);
  SysLibrary* module = ModuleNamed("modx", "StdAdapter.dll");
  EXPECT_EQ(ADAPT_CheckAdapterModule(2, DLIB_GetHandle(module)), 0);
  DLIB_Unload(module);
}

TEST_F(IntegratorClientTest, RoutesByTheCodesBits) {
  gCalls = 0;
  int32_t answer = 5;
  // Function only, none bound.
  EXPECT_EQ(ADAPT_SendToIntegrator(1, 0xC106, nullptr, 0, &answer), 0);
  EXPECT_EQ(answer, kIntegClientNoFunction);
  // Function first, none bound, no window either: nothing reached.
  EXPECT_EQ(ADAPT_SendToIntegrator(1, 0x4001, nullptr, 0, &answer), 0);
  EXPECT_EQ(answer, 0);
  // Storing through the code 0x7FFF.
  EXPECT_EQ(
      ADAPT_SendToIntegrator(0, 0x7FFF, reinterpret_cast<void*>(&RecordingFunction), 0, &answer),
      1);
  int32_t data = 9;
  EXPECT_EQ(ADAPT_SendToIntegrator(3, 0xC107, &data, 4, &answer), 1);
  EXPECT_EQ(answer, 77);
  EXPECT_EQ(gLastValue, 3);
  EXPECT_EQ(gLastCode, 0xC107);
  EXPECT_EQ(gLastBuffer, &data);
  EXPECT_EQ(gLastSize, 4);
  EXPECT_EQ(ADAPT_SendToIntegrator(3, 0x4107, nullptr, 12, nullptr), 1);
  EXPECT_EQ(gLastSize, 0);  // a NULL buffer counts as size 0
  // A code without the function bits goes to the window, never to the function.
  EXPECT_EQ(ADAPT_SendToIntegrator(3, 0x0107, &data, 4, &answer), 0);
  EXPECT_EQ(gCalls, 2);
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

TEST_F(IntegratorClientTest, WindowRouteMessages) {
  winsys::Window window =
      winsys::test::SimulateForeignWindow(5151, 5152, "ScribaneIntegrator32", "old");
  winsys::test::SetSimulatedAnswer(window, 0x55);
  int32_t answer = 0;
  const char data[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(ADAPT_SendToIntegrator(-7, 0x0123, const_cast<char*>(data), 4, &answer), 1);
  EXPECT_EQ(answer, 0x55);
  int32_t one = 77;
  EXPECT_EQ(ADAPT_SendToIntegrator(-1, 0x2045, &one, 4, &answer), 1);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(ADAPT_SendToIntegrator(9, 0x12046, nullptr, 0, &answer), 1);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(ADAPT_SendToIntegrator(-1, 0x2047, nullptr, 0, &answer), 1);
  int64_t eight = 1;
  EXPECT_EQ(ADAPT_SendToIntegrator(9, 0x2048, &eight, 8, &answer), 1);
  EXPECT_EQ(answer, kIntegClientBadPostSize);

  std::vector<winsys::test::ForeignMessage> seen = winsys::test::SimulatedMessages(window);
  winsys::test::EndSimulatedWindow(window);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].message, winsys::WM_COPYDATA);
  ASSERT_TRUE(seen[0].hasCopyData);
  EXPECT_EQ(seen[0].copyValue, 0x600u);
  EXPECT_EQ(Hex(seen[0].copyBytes),
            "01000000"
            "f9ffffff"
            "23010000"
            "04000000"
            "14000000"
            "61620063");
  EXPECT_EQ(seen[1].message, 0x601u);
  EXPECT_EQ(seen[1].wParam, 0x45u);
  EXPECT_EQ(seen[1].lParam, 77);
  EXPECT_EQ(seen[2].message, 0x602u);
  EXPECT_EQ(seen[2].wParam, 0x46u);  // low 16 bits of the code
  EXPECT_EQ(seen[2].lParam, 9);
  EXPECT_EQ(seen[3].message, 0x601u);
  EXPECT_EQ(seen[3].lParam, 0);
}

// ---- an older integrator in a process of its own ----

class OldIntegrator {
 public:
  OldIntegrator(const std::string& modulePath, const char* mode) {
    log_ =
        (fs::path(std::getenv("TMPDIR")) / ("old-" + std::to_string(++count_) + ".log")).string();
    const char* args[] = {OLD_INTEGRATOR, log_.c_str(), modulePath.c_str(), mode, nullptr};
    EXPECT_EQ(
        posix_spawn(&pid_, OLD_INTEGRATOR, nullptr, nullptr, const_cast<char**>(args), environ), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (window_ == 0 && std::chrono::steady_clock::now() < deadline) {
      window_ = winsys::FindWindow("ScribaneIntegrator32", "ready");
      if (window_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~OldIntegrator() {
    if (window_ != 0) winsys::PostMessage(window_, winsys::WM_CLOSE, 0, 0);
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) != pid_) kill(pid_, SIGKILL);
  }
  winsys::Window window() const { return window_; }
  std::vector<std::string> Log() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  static inline int count_ = 0;
  std::string log_;
  pid_t pid_ = 0;
  winsys::Window window_ = 0;
};

TEST_F(IntegratorClientTest, AnOlderIntegratorInAnotherProcess) {
  Publish({Installation(2, "Z:\\prog\\deux")}, 0, {});
  const std::string hook = WinPath(HookCopy("window"));
  {
    // While it starts (its start event exists) nothing goes through its window.
    OldIntegrator starting(hook, "starting");
    ASSERT_NE(starting.window(), 0u);
    int32_t answer = 3;
    EXPECT_EQ(ADAPT_SendToIntegrator(1, 0x0101, nullptr, 0, &answer), 0);
    EXPECT_EQ(answer, 0);
    IntegratorRequestFn slot = nullptr;
    EXPECT_EQ(ADAPT_BindIntegrator(0, &slot), kIntegratorNotReached);
    // Started: the request reaches it, with its header bytes as sent.
    EXPECT_EQ(winsys::SendMessage(starting.window(), winsys::WM_USER + 1, 0, 0), 1);
    const char data[] = {'x', 'y', 'z'};
    EXPECT_EQ(ADAPT_SendToIntegrator(0x01020304, 0x0101, const_cast<char*>(data), 3, &answer), 1);
    EXPECT_EQ(answer, 0x4242 + 23);
    int32_t posted = 55;
    EXPECT_EQ(ADAPT_SendToIntegrator(-1, 0x2101, &posted, 4, &answer), 1);
    std::vector<std::string> log;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((log = starting.Log()).size() < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0],
              "copydata 1536 01000000040302010101000003000000"
              "14000000"
              "78797a");
    EXPECT_EQ(log[1], "post 1537 257 55");
  }
  {
    // No server: the window names the hook library through an atom, and the record is built
    // through that library's function.
    OldIntegrator ready(hook, "ready");
    ASSERT_NE(ready.window(), 0u);
    EngineRecord* record = nullptr;
    ASSERT_EQ(ADAPT_FetchIntegrationData(0, nullptr, 0, &record), kIntegFetchBuilt);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->installCount, 1);
    EXPECT_EQ(record->selectedIndex, 0);
    ADAPT_FreeEngineRecord(record);
    std::vector<std::string> log = ready.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0],
              "copydata 1536 01000000"
              "00000000"
              "06000000"
              "00000000"
              "14000000");
  }
  {
    // A window that answers no atom: reached, no function.
    OldIntegrator silent("-", "ready");
    ASSERT_NE(silent.window(), 0u);
    IntegratorRequestFn slot = nullptr;
    EXPECT_EQ(ADAPT_BindIntegrator(0, &slot), kIntegratorReached);
    EXPECT_EQ(slot, nullptr);
    EngineRecord* record = nullptr;
    EXPECT_EQ(ADAPT_FetchIntegrationData(0, nullptr, 0, &record), kIntegFetchRequestFailed);
  }
}

}  // namespace
