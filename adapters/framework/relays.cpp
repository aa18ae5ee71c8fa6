/*
 * Carries the host's user-interface state over to the engine and back: enabled state, application
 * activation, which process is in front, modal activation, minimised frames and the current
 * document. Most relays are gated by ADAPT_RelaysAllowed or by kOptSilent and the engine's
 * system-info answers. File-level state remembers what was last relayed, so that repeated values
 * are dropped. Toolbar hiding is counted, so only the outermost deactivation and the matching
 * activation reach hideTBToolbars. ADAPT_ResetRelays restores all of this state.
 */
#include "adapters/framework/relays.h"

#include <dlfcn.h>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/doc_table.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/posted_records.h"
#include "adapters/framework/private_message.h"
#include "adapters/framework/window_helpers.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

// User-interface thread only.
int32_t g_activations = 0;
// The last enabled state relayed. It starts true, so the first relay to pass on is a disable, and
// a repeat of the same value is ignored.
bool g_lastEnabled = true;
// Counts deactivations not yet matched by an activation. Toolbars are hidden when it goes from 0
// to 1 and shown again when it goes from 1 to 0.
int32_t g_toolbarNesting = 0;
// Once cleared by ADAPT_RelayActivateApp, only ADAPT_ResetRelays sets it again.
bool g_toolbarArmed = true;
bool g_inFront = true;
// True only while ADAPT_RelayFrameIconic's own ShowWindow runs. It is read through
// ADAPT_SelfSizing.
bool g_selfSizing = false;
Window g_shownInContainer = 0;

using EGdwFn = Window (*)(int32_t document);

bool IsTopmost(Window w) { return (GetWindowLongPtr(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
bool IsChildWindow(Window w) { return (GetWindowLongPtr(w, GWL_STYLE) & WS_CHILD) != 0; }

bool OfThisProcess(Window w) {
  uint32_t pid = 0;
  GetWindowThreadProcessId(w, &pid);
  return pid == GetCurrentProcessId();
}

// With the document-mapper session option and gdsw present, gdsw maps the document. Otherwise the
// number itself is taken as the window.
Window MapDocument(int32_t document) {
  if ((FW().sessionOptions & kSessionDocumentMapper) != 0 && FW().gdsw != nullptr) {
    return FW().gdsw(document);
  }
  return static_cast<Window>(document);
}

// The adapter module's own eGDW, looked up once.
EGdwFn AdapterGdw() {
  static void* module = nullptr;
  static EGdwFn fn = nullptr;
  if (module != FW().adapterModule) {
    module = FW().adapterModule;
    fn = module != nullptr ? reinterpret_cast<EGdwFn>(dlsym(module, "eGDW")) : nullptr;
  }
  return fn;
}

bool AnotherThreadShowsAWindow() {
  for (Window w = GetTopWindow(0); w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
    uint32_t pid = 0;
    const uint32_t thread = GetWindowThreadProcessId(w, &pid);
    // Only visible windows of this process count, and only those owned by a thread other than the
    // recorded UI thread.
    if (pid == GetCurrentProcessId() && thread != FW().uiThread && IsWindowVisible(w)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// A uiThread of 0 means no thread is recorded yet, so any thread counts as the UI thread.
bool ADAPT_OnUiThread() { return FW().uiThread == 0 || GetCurrentThreadId() == FW().uiThread; }

bool ADAPT_RelaysAllowed() {
  return (FW().options & kOptSilent) == 0 && FW().engineReady && FW().state >= kStateLocatingEngine;
}

void ADAPT_RelayEnabled(Window window, int32_t enabled) {
  if (!ADAPT_RelaysAllowed() || !IsWindowVisible(window)) return;
  if (FW().myGetSystemInfo != nullptr && FW().myGetSystemInfo(kSysInfoRelaysForbidden, 0) != 0) {
    return;
  }
  const bool on = enabled != 0;
  // Only changes are relayed. For a window other than the main one, the host is asked as well, a
  // zero answer meaning enabled. If the host's answer matches the last state, nothing is sent.
  if (on == g_lastEnabled) return;
  if (window != FW().mainWindow) {
    intptr_t request[3] = {static_cast<intptr_t>(window), 10, enabled};
    const bool answer = ADAPT_Request(kReqWindowEnabled, reinterpret_cast<intptr_t>(request)) == 0;
    if (answer == g_lastEnabled) return;
  }
  g_lastEnabled = on;
  if (FW().myEnableWindow != nullptr) FW().myEnableWindow(0, kEnableAllEngineWindows, on ? 1 : 0);
  ADAPT_RelayToolbars(on ? 1 : 0);
}

void ADAPT_RelayToolbars(int32_t active) {
  if ((FW().options & kOptSilent) != 0 || FW().hideTBToolbars == nullptr ||
      FW().myGetSystemInfo == nullptr ||
      (FW().myGetSystemInfo(kSysInfoToolbars, 0) & kToolbarsFollowHost) == 0) {
    return;
  }
  // For example, two deactivations followed by one activation move the count 0→1→2→1: hidden once
  // and still hidden. An activation at 0 is ignored, so the count never goes below zero.
  if (active == 0) {
    if (++g_toolbarNesting == 1) FW().hideTBToolbars(0, 0);
  } else if (g_toolbarNesting > 0 && --g_toolbarNesting == 0) {
    FW().hideTBToolbars(0, 1);
  }
}

void ADAPT_RelayActivateApp(WParam active) {
  // The host always hears of the activation, even when toolbar relaying is disarmed.
  ADAPT_Request(kReqActivateApp, static_cast<intptr_t>(active));
  if (!g_toolbarArmed) return;
  if (active == 0 && FW().mainWindow == 0 && AnotherThreadShowsAWindow()) {
    g_toolbarArmed = false;  // for good: that thread's windows come and go on their own
    return;
  }
  ADAPT_RelayToolbars(active != 0 ? 1 : 0);
}

void ADAPT_CheckFrontBack() {
  // Only without a main window. Walking down the z-order, invisible, minimised and topmost windows
  // are skipped, and so are this process's engine windows. The first remaining window decides
  // front or back.
  if (FW().mainWindow != 0) return;
  for (Window w = GetTopWindow(0); w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsWindowVisible(w) || IsIconic(w) || IsTopmost(w)) continue;
    const bool ours = OfThisProcess(w);
    if (ours && ADAPT_GetEngineWindowFlags(w, nullptr) != 0) continue;
    if (ours != g_inFront) {
      g_inFront = ours;
      ADAPT_RelayToolbars(ours ? 1 : 0);
    }
    return;
  }
}

namespace {

// The engine's modal window among the process's top-level windows; sawDisabled tells
// whether a disabled window of the process came before it.
Window FindModal(bool* sawDisabled) {
  *sawDisabled = false;
  // Disabled windows are noted before the visibility test, so an invisible disabled window above
  // the modal one still counts.
  for (Window w = GetTopWindow(0); w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!OfThisProcess(w)) continue;
    if (!IsWindowEnabled(w)) *sawDisabled = true;
    if (!IsWindowVisible(w) || IsTopmost(w)) continue;
    int32_t modal = 0;
    if (ADAPT_GetEngineWindowFlags(w, &modal) != 0 && modal != 0) return w;
  }
  return 0;
}

}  // namespace

void ADAPT_ModalRelay(Window activated) {
  // A relay happens only without a main window and only when the window just activated is
  // disabled. The activation itself is deferred through kPrivActivateModal.
  if (FW().mainWindow != 0 || activated == 0 || IsWindowEnabled(activated)) return;
  bool sawDisabled = false;
  if (FindModal(&sawDisabled) != 0) ADAPT_PostPrivate(kPrivActivateModal, 0, 0);
}

void ADAPT_ActivateModal() {
  bool sawDisabled = false;
  const Window modal = FindModal(&sawDisabled);
  // The modal window is activated only when a disabled window of the process lies above it in the
  // z-order.
  if (modal != 0 && sawDisabled) SetActiveWindow(modal);
}

int32_t ADAPT_RelayFrameIconic(int32_t iconic) {
  Window target = FW().currentFrame;
  // Child frames are ignored. A frame owned by the current document window is left alone, and one
  // owned by any window other than the main one has that owner minimised or restored instead.
  if (target == 0 || !IsWindow(target) || IsChildWindow(target)) return 0;
  const Window parent = GetWindow(target, GW_OWNER);
  if (parent != 0 && parent == FW().currentDocWindow) return 0;
  if (parent != 0 && parent != FW().mainWindow) target = parent;
  // Returns 1 only when the minimised state really changes. A frame that was hidden beforehand is
  // then passed to myShowWindow with -1.
  if ((IsIconic(target) ? 1 : 0) == (iconic != 0 ? 1 : 0)) return 0;
  const bool wasHidden = !IsWindowVisible(target);
  g_selfSizing = true;
  ShowWindow(target, iconic != 0 ? SW_SHOWMINNOACTIVE : SW_RESTORE);
  g_selfSizing = false;
  if (wasHidden && FW().myShowWindow != nullptr) FW().myShowWindow(target, -1);
  return 1;
}

void ADAPT_RaiseCurrentDocument(Window window) {
  if ((FW().options & kOptKeepDocumentAboveEngine) == 0 || window == 0) return;
  // Off the UI thread, the raise is posted so that it runs later on the UI thread.
  if (!ADAPT_OnUiThread()) {
    ADAPT_PostPrivate(kPrivRaiseDocument, 0, static_cast<LParam>(window));
    return;
  }
  Window current = static_cast<Window>(ADAPT_Request(kReqCurrentDocument, 0));
  if (EGdwFn gdw = AdapterGdw(); gdw != nullptr && current != 0) {
    current = gdw(static_cast<int32_t>(current));
  }
  // The window is raised only when it is the host's current document, after mapping through eGDW,
  // and only when the window just above it is an engine window.
  if (current == 0 || window != current) return;
  const Window above = GetWindow(window, GW_HWNDPREV);
  if (above == 0 || ADAPT_GetEngineWindowFlags(above, nullptr) == 0) return;
  SetWindowPos(window, kHwndTop, 0, 0, 0, 0,
               SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

int32_t ADAPT_ClassifyWindow(Window window) {
  if (window == 0) window = FW().currentFrame;
  if (window == 0) return kClassNoWindow;
  if (FW().fiWL != nullptr && FW().gObj != nullptr) {
    // The window record's bits are checked first, frame before engine child. Containment, child
    // style and an owner equal to the engine's main window come after.
    if (const intptr_t record = FW().fiWL(window); record != 0) {
      const auto bits = static_cast<uint16_t>(FW().gObj(record, 0, -2, 5));
      if ((bits & kRecordFrame) != 0) return kClassDocumentFrame;
      if ((bits & kRecordEngineChild) != 0) return kClassEngineChild;
    }
  }
  if (FW().container != 0 || IsChildWindow(window)) return kClassChildOrContained;
  Window engineMain = 0;
  if (FW().glXR != nullptr) {
    engineMain = static_cast<Window>(FW().glXR(kEngineMainWindow));
    if ((FW().sessionOptions & kSessionDocumentMapper) != 0 && FW().gdsw != nullptr) {
      engineMain = FW().gdsw(static_cast<int32_t>(engineMain));
    }
  }
  const Window parent = GetWindow(window, GW_OWNER);
  return engineMain != 0 && parent == engineMain ? kClassEngineChild : kClassChildOrContained;
}

void ADAPT_SetCurrentDocument(int32_t document, Window frame) {
  // Clearing first means that a document which maps to no window leaves no current document at
  // all.
  FW().currentDocument = 0;
  FW().currentDocWindow = 0;
  FW().currentFrame = 0;
  const Window window = MapDocument(document);
  if (window == 0) return;
  FW().currentDocument = document;
  FW().currentDocWindow = window;
  FW().currentFrame = frame;
  // A live window not yet in the document table is registered there.
  if (IsWindow(window) && ADAPT_FindDocWindow(window, kFindDocument) == nullptr) {
    ADAPT_RegisterDocWindow(window);
  }
}

void ADAPT_AnnounceActive(Window window) {
  if (FW().fenetreActivee == nullptr || !FW().engineReady) return;
  // The count is nonzero while fenetreActivee runs, which ADAPT_ActivationCount reports, including
  // any nested calls.
  ++g_activations;
  FW().fenetreActivee(window);
  --g_activations;
}

int32_t ADAPT_ActivationCount() { return g_activations; }

namespace {
void FrameTimer(Window w, uint32_t, uintptr_t id, uint32_t) {
  // The timer is one-shot: it kills itself. It sends WM_USER only once the engine has started and
  // the window still exists.
  KillTimer(w, id);
  if (FW().state >= kStateEngineStarted && IsWindow(w)) SendMessage(w, WM_USER, 0, 0);
}
}  // namespace

void ADAPT_StartFrameTimer() {
  // Does nothing when there is no current frame.
  if (FW().currentFrame != 0) SetTimer(FW().currentFrame, kRelayTimer, kFrameTimerMs, FrameTimer);
}

bool ADAPT_SelfSizing() { return g_selfSizing; }
Window& ADAPT_ShownInContainer() { return g_shownInContainer; }

void ADAPT_ResetRelays() {
  g_activations = 0;
  g_lastEnabled = true;
  g_toolbarNesting = 0;
  g_toolbarArmed = true;
  g_inFront = true;
  g_selfSizing = false;
  g_shownInContainer = 0;
}

int32_t ADAPT_ToolbarNesting() { return g_toolbarNesting; }
bool ADAPT_ToolbarRelayArmed() { return g_toolbarArmed; }
bool ADAPT_ProcessInFront() { return g_inFront; }
