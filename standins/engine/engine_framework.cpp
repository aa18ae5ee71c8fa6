/*
 * Keeps the module that started the engine, hands it name resolution, and stands in for the engine
 * calls its framework makes back. KeepCaller comes first: it resets the shared g_caller, calls
 * each binding export the module has with Resolve, and keeps the module's window class and
 * procedure. SessionOpened then calls the module's pDLL unless the script's framework section
 * holds "no pDLL", and Stopped destroys the recorded windows, unregisters the class and clears
 * g_caller. The engine entries answer from the script. The test API makes windows of the kept
 * class, each recorded with its kind's flags, and calls module exports by name.
 */
#include "standins/engine/engine_framework.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <string>

#include "interfaces/engine_records.h"
#include "standins/engine/engine_doc.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"
#include "standins/winsys/winsys.h"

using engine_standin::Call;
using engine_standin::CallSelector;

namespace {

using InitAdrsFn = int32_t (*)(intptr_t context, EngineNameResolver resolver);
using PDLLFn = int32_t (*)(int32_t unused, void* record);
using ExportFn = intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t);

// KeepCaller looks up each name in the caller module and calls any it finds with context 0 and
// Resolve.
constexpr const char* kBindingExports[] = {"InitAdrsBrevMoteur", "InitAdrsToolbox", "InitAdrsKabo"};
// Indexed by the kind given to EngineTest_MakeWindow; bit 0, which GetFenXRFlags passes on, is set
// for kinds 0 to 2 and clear for kind 3.
constexpr uint32_t kFlagsOfKind[] = {0x8001, 0x8041, 0x8001, 0x8000};

// Shared by KeepCaller, SessionOpened, Stopped and the test API; KeepCaller and Stopped each
// replace it whole.
struct Caller {
  void* module = nullptr;
  std::string windowClass;
  winsys::WindowProc windowProc = nullptr;
  // Set only when RegisterClass succeeds, so a failed registration is tried again on the next
  // EngineTest_MakeWindow and Stopped unregisters only what was registered.
  bool classRegistered = false;
  std::map<winsys::Window, uint32_t> windows;  // engine windows and their flags
};
Caller g_caller;
// A word the engine's globals point at (glXR answers addresses).
uint32_t g_global[32];

void* Resolve(intptr_t, const char* name) { return engine_standin::FindOffered(name); }

[[maybe_unused]] std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

}  // namespace

// --- the engine functions an adapter's framework calls through its slots ---
// Weak: another part of the stand-in may serve the same name (the first offer answers).

extern "C" STANDIN_API __attribute__((weak)) intptr_t glXR(int32_t index) {
  // A selector with its own server answers directly and touches no global word.
  if (auto serve = engine_standin::FindSelector("glXR", index)) return serve(index, 0, 0);
  const int32_t value = CallSelector("glXR", index, "glXR " + std::to_string(index)).value;
  // Only indexes 0 to 31 get a word: index 3 stores the low 32 bits of the scripted value in
  // g_global[3] and returns its address, while index 40 or -1 returns the value itself.
  if (index < 0 || index >= int32_t(std::size(g_global))) return value;
  g_global[index] = uint32_t(value);
  return reinterpret_cast<intptr_t>(&g_global[index]);
}

extern "C" STANDIN_API __attribute__((weak)) int32_t eiXR(int32_t answer) {
  return Call("eiXR", "eiXR " + std::to_string(answer)).value;
}

extern "C" STANDIN_API __attribute__((weak)) int32_t IsSpCustEl(int32_t selector, intptr_t* value,
                                                                int32_t flags) {
  const int32_t answer =
      Call("IsSpCustEl", "IsSpCustEl " + std::to_string(selector) + " " + std::to_string(flags))
          .value;
  // The out value is written only for a non-zero answer, so a zero answer leaves it as the caller
  // set it.
  if (answer != 0 && value != nullptr) *value = answer;
  return answer;
}

extern "C" STANDIN_API __attribute__((weak)) intptr_t HandleFichierPC(intptr_t value) {
  return Call("HandleFichierPC", "HandleFichierPC " + std::to_string(value)).value;
}

namespace {

const engine_standin::OfferNames kFrameworkNames{
    {"glXR", &glXR},
    {"eiXR", &eiXR},
    {"IsSpCustEl", &IsSpCustEl},
    {"HandleFichierPC", &HandleFichierPC},
};

bool NoPDLL() {
  for (const std::string& line : engine_standin::Section("framework")) {
    // The line must match exactly, with no extra spaces.
    if (line == "no pDLL") return true;
  }
  return false;
}

}  // namespace

namespace engine_framework {

void KeepCaller(EngineInitBlock* block) {
  g_caller = Caller();
  g_caller.module = block->instance;
  if (g_caller.module != nullptr) {
    for (const char* name : kBindingExports) {
      if (auto bind = reinterpret_cast<InitAdrsFn>(dlsym(g_caller.module, name))) bind(0, &Resolve);
    }
  }
  if (block->windowClass != nullptr && block->windowProc != nullptr) {
    g_caller.windowClass = block->windowClass;
    g_caller.windowProc =
        reinterpret_cast<winsys::WindowProc>(reinterpret_cast<void (*)()>(block->windowProc));
  }
}

void SessionOpened() {
  // With no module or with the opt-out, CallerReady is not reached either.
  if (g_caller.module == nullptr || NoPDLL()) return;
  auto pdll = reinterpret_cast<PDLLFn>(dlsym(g_caller.module, "pDLL"));
  if (pdll == nullptr) return;
  // pDLL gets 0 and no record; its answer is only logged, and CallerReady follows whatever it is.
  const int32_t answer = pdll(0, nullptr);
  engine_standin::LogCall("pDLL " + std::to_string(answer));
  engine_doc::CallerReady(g_caller.module);
}

void Stopped() {
  // The document side is told first, before the windows it may know go away.
  engine_doc::CallerGone();
  for (const auto& [window, flags] : g_caller.windows) {
    // Windows already destroyed elsewhere are skipped.
    if (winsys::IsWindow(window)) winsys::DestroyWindow(window);
  }
  if (g_caller.classRegistered) winsys::UnregisterClass(g_caller.windowClass.c_str(), nullptr);
  g_caller = Caller();
}

}  // namespace engine_framework

#ifndef ENGINE_STANDIN_WITHOUT_WINDOW_ENTRIES
extern "C" STANDIN_API void FenetreActivee(winsys::Window window) {
  Call("FenetreActivee", std::string("FenetreActivee ") + (window != 0 ? "window" : "0"));
}

extern "C" STANDIN_API intptr_t TMP(winsys::Window, uint32_t message, winsys::WParam wParam) {
  return Call("TMP", "TMP " + Hex(message) + " " + std::to_string(wParam)).value;
}

extern "C" STANDIN_API uint32_t GetBrevWndFlags(winsys::Window window) {
  // Windows made by the test API answer their recorded flags; any other window asks the script
  // under selector 0.
  auto it = g_caller.windows.find(window);
  if (it != g_caller.windows.end()) {
    engine_standin::LogCall("GetBrevWndFlags " + Hex(it->second));
    return it->second;
  }
  return uint32_t(CallSelector("GetBrevWndFlags", 0, "GetBrevWndFlags 0").value);
}

// The frame flags of the engine's own windows: bit 0 (its end leaves the adapter open) as
// GetBrevWndFlags has it, so that only the main window's end closes the adapter; 0 for any
// other window. Asked at every window's end: not logged.
extern "C" STANDIN_API uint32_t GetFenXRFlags(winsys::Window window) {
  auto it = g_caller.windows.find(window);
  return it != g_caller.windows.end() ? (it->second & 0x1u) : 0;
}

namespace {
const engine_standin::OfferNames kFrameFlagNames{{"GetFenXRFlags", &GetFenXRFlags}};
}  // namespace
#endif

// --- test API ---

extern "C" STANDIN_API uint32_t EngineTest_MakeWindow(int32_t kind, uint32_t parent) {
  // Nothing can be made before KeepCaller has kept a window procedure, nor for a kind outside 0 to
  // 3.
  if (kind < 0 || kind >= int32_t(std::size(kFlagsOfKind)) || g_caller.windowProc == nullptr) {
    return 0;
  }
  if (!g_caller.classRegistered) {
    winsys::WndClass wc;
    wc.proc = g_caller.windowProc;
    wc.className = g_caller.windowClass.c_str();
    g_caller.classRegistered = winsys::RegisterClass(wc) != 0;
  }
  uint32_t style = winsys::WS_VISIBLE;
  // A document frame with a parent becomes a child and a parentless main window stays top-level;
  // every other case, such as a main window given a parent, is a popup.
  if (kind == kEngineTestDocumentFrame && parent != 0) {
    style |= winsys::WS_CHILD;
  } else if (kind != kEngineTestMain || parent != 0) {
    style |= winsys::WS_POPUP;
  }
  const winsys::Window w = winsys::CreateWindow(0, g_caller.windowClass.c_str(), "", style, 0, 0,
                                                100, 100, parent, 0, nullptr, nullptr);
  // Only windows actually created are recorded, so Stopped destroys just these.
  if (w != 0) g_caller.windows[w] = kFlagsOfKind[kind];
  return w;
}

extern "C" STANDIN_API int32_t EngineTest_DestroyWindow(uint32_t window) {
  // The class name is copied so it can be compared after DestroyWindow, which may run engine code.
  const std::string before = g_caller.windowClass;
  winsys::DestroyWindow(window);
  // The engine's own code and data are used again after the call: a caller that freed the
  // engine inside it would not get here.
  g_caller.windows.erase(window);
  // Answers 1 when the kept class name is unchanged by the call, 0 when it changed, as a Stopped
  // inside the call would empty it.
  return before == g_caller.windowClass ? 1 : 0;
}

extern "C" STANDIN_API void* EngineTest_CallerModule() { return g_caller.module; }

extern "C" STANDIN_API intptr_t EngineTest_CallExport(const char* name, intptr_t a, intptr_t b,
                                                      intptr_t c, intptr_t d) {
  // Answers -1 with no kept module, no name, or no export of that name; a found export gets the
  // four arguments as given.
  if (g_caller.module == nullptr || name == nullptr) return -1;
  auto fn = reinterpret_cast<ExportFn>(dlsym(g_caller.module, name));
  return fn != nullptr ? fn(a, b, c, d) : -1;
}
