// Key and mouse messages to a document window the adapter framework tracks (framework open:
// hooks, private window, the window subclassed, the engine's entries answering as an engine
// without a script does) against the same messages to an untracked window, in one run.
// Compare the two times: the tracked window should cost at most twice the untracked one.
#include <benchmark/benchmark.h>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/doc_table.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/host_hooks.h"
#include "adapters/framework/private_message.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

intptr_t Requests(int32_t, intptr_t) { return 0; }
int32_t Bracketed(int32_t (*fn)(intptr_t), intptr_t argument) { return fn(argument); }
int32_t IdXR(Msg*) { return 1; }  // not taken
uint32_t EventKeyEx(const Msg* msg) { return msg->message == WM_KEYUP ? 0 : 0x100 | 'A'; }
uint16_t ModifierDown() { return 0; }
uint32_t BrevFlags(Window) { return 0; }
intptr_t IfXR(int32_t, int32_t, int32_t) { return 0; }

LResult HostProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  benchmark::DoNotOptimize(msg);
  return DefWindowProc(w, msg, wp, lp);
}

struct Setup {
  Window tracked = 0;
  Window untracked = 0;
  Setup() {
    WndClass wc;
    wc.proc = HostProc;
    wc.className = "BenchDocument";
    RegisterClass(wc);
    static const AdapterSideRecord side{Requests, nullptr, Bracketed, nullptr,
                                        nullptr,  nullptr, nullptr,   nullptr};
    ADAPT_ModuleEntry(&side, nullptr, kModuleAttach);
    FrameworkState& fw = FW();
    fw.options = kOptGetMessageHook;
    fw.uiThread = GetCurrentThreadId();
    fw.engineReady = true;
    fw.idXR = IdXR;
    fw.ifXR = IfXR;
    fw.eventKeyEx = EventKeyEx;
    fw.modifierDown = ModifierDown;
    fw.getBrevWndFlags = BrevFlags;
    ADAPT_CreatePrivateWindow(nullptr);
    ADAPT_InstallHooks(1);
    fw.state = kStateOpen;
    tracked = CreateWindow(0, "BenchDocument", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                           0, 0, nullptr, nullptr);
    untracked = CreateWindow(0, "BenchDocument", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                             100, 0, 0, nullptr, nullptr);
    ADAPT_RegisterDocWindow(tracked);
  }
};

Setup& S() {
  static Setup setup;
  return setup;
}

void Deliver(Window w) {
  static const uint32_t kMessages[] = {WM_KEYDOWN,   WM_CHAR,        WM_KEYUP,
                                       WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
  for (uint32_t message : kMessages) {
    PostMessage(w, message, 'A', 1);
    Msg m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
}

void BM_TrackedDocumentWindow(benchmark::State& state) {
  const Window w = S().tracked;
  for (auto _ : state) Deliver(w);
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_TrackedDocumentWindow);

void BM_UntrackedWindow(benchmark::State& state) {
  const Window w = S().untracked;
  for (auto _ : state) Deliver(w);
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_UntrackedWindow);

}  // namespace

BENCHMARK_MAIN();
