// A hot key press end to end (the desktop's press, WM_HOTKEY on the menu host's hot-key
// window, the dispatch, "HotKeysCommand" at the editor engine's endpoint, with an application
// of another process in front) against the call alone (connect, call, close with the same
// message), in the same run. The counters give the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "menuhost/hot_keys.h"
#include "platform/ipc/bser_message.h"
#include "platform/ipc/ipc_transport.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test.h"

namespace {

constexpr uint32_t kCtrlShiftV = 0x6000000u | 'V';
constexpr int32_t kOwner = 0x1234;

std::atomic<int64_t> gCommands{0};

// The setting both benchmarks share: private runtime folder, the editor's two endpoints, the
// hot key, a foreign application in front.
struct Setting {
  Setting() {
    char folder[] = "/tmp/brev-hotkey-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    root = folder;
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("TMPDIR", folder, 1);
    IPC_Init();
    ipc_peer::Serve("BrevAppEngine", [](const ipc_peer::Record&, ipc_peer::Record*) {
      gCommands.fetch_add(1);
      return 0;
    });
    // The editor runs: its real process id is asked once and kept.
    ipc_peer::Serve("_BrevAppServer_", [](const ipc_peer::Record& r, ipc_peer::Record* reply) {
      if (r.Name() == "realPID") reply->Int64("pid", 999999);
      return 0;
    });
    HK_CreateWindow();
    HK_Add(kCtrlShiftV, kOwner);
    foreign = winsys::test::SimulateForeignWindow(4242, 77, "Notepad", "Sans titre");
    winsys::test::SetForeground(foreign);
  }
  std::string root;
  winsys::Window foreign = 0;
};

Setting& TheSetting() {
  // Kept for the whole run; only its folder is removed at exit, after the servers' threads.
  static Setting* s = new Setting;
  static const bool cleaned = [] {
    return std::atexit([] {
             std::error_code ignored;
             std::filesystem::remove_all(s->root, ignored);
           }) == 0;
  }();
  (void)cleaned;
  return *s;
}

void Pump() {
  winsys::Msg m;
  while (winsys::PeekMessage(&m, 0, 0, 0, winsys::PM_REMOVE)) winsys::DispatchMessage(&m);
}

void BM_HotKeyPress(benchmark::State& state) {
  TheSetting();
  for (auto _ : state) {
    const int64_t target = gCommands.load() + 1;
    if (!winsys::test::PressHotKey(winsys::MOD_CONTROL | winsys::MOD_SHIFT, 'V')) {
      state.SkipWithError("the hot key was not taken");
      return;
    }
    while (gCommands.load() < target) Pump();
  }
}
BENCHMARK(BM_HotKeyPress)->UseRealTime();

void BM_CallAlone(benchmark::State& state) {
  TheSetting();
  IpcEndpoint endpoint;
  IPC_MakeEndpoint("BrevAppEngine", &endpoint);
  for (auto _ : state) {
    IpcConnection* c = nullptr;
    if (IPC_Connect(&c, &endpoint) != 0) {
      state.SkipWithError("no server");
      return;
    }
    IpcMessage* m = MSG_Create(0);
    MSG_Put(m, "_msgName", BSER_STRING, "HotKeysCommand");
    MSG_Put(m, "parameter", BSER_INT32, kOwner);
    IPC_Call(c, MSG_Size(m), MSG_Data(m), nullptr);
    MSG_Free(m);
    IPC_Disconnect(c);
  }
}
BENCHMARK(BM_CallAlone)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
