/*
 * Supplies the subclass procedures for tracked document windows, their focus children and the
 * host's container, plus the operations the host calls to register, release and post through
 * documents. A document's messages pass the key filters first, then reach the host's procedure
 * through the document table. Afterwards, size, position, enable, activation and destruction
 * changes are relayed to the engine or the table. The container's procedure registers new child
 * documents, releases entries that were never subclassed, and swallows button presses over engine
 * windows. Only one saved container procedure exists, so one container is tracked at a time.
 */
#include "adapters/framework/doc_window_procs.h"

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/doc_table.h"
#include "adapters/framework/engine_window.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/key_filter.h"
#include "adapters/framework/private_message.h"
#include "adapters/framework/product_menu.h"
#include "adapters/framework/relays.h"
#include "adapters/framework/window_helpers.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

// Null before subclassing and again after unsubclassing, which lets ADAPT_UnsubclassContainer
// treat a repeated call as done.
WindowProc g_prevContainerProc = nullptr;

bool HookFilters() { return (FW().options & kOptGetMessageHook) != 0; }
bool Threaded() { return (FW().options & kOptThreadedDocuments) != 0; }
// The open holds the atom; adding it again at each use would take a reference per message.
uint16_t ActiveProp() {
  const Atom atom = GlobalFindAtom(kActiveWndProp);
  return atom != 0 ? atom : GlobalAddAtom(kActiveWndProp);
}
bool IsChildWindow(Window w) { return (GetWindowLongPtr(w, GWL_STYLE) & WS_CHILD) != 0; }

bool OfThisProcess(Window w) {
  uint32_t pid = 0;
  GetWindowThreadProcessId(w, &pid);
  return pid == GetCurrentProcessId();
}

bool IsButtonDownEvent(uint32_t event) {
  return event == WM_LBUTTONDOWN || event == WM_RBUTTONDOWN || event == WM_MBUTTONDOWN;
}

// Tells the engine about typing only for the current document window. Typing means a Delete
// key-down, judged on the low byte of wParam, or any character.
void TypingNotice(Window document, const Msg& msg) {
  const bool typed =
      (msg.message == WM_KEYDOWN && (msg.wParam & 0xFF) == VK_DELETE) || msg.message == WM_CHAR;
  if (!typed || document == 0 || document != FW().currentDocWindow) return;
  ADAPT_CallEngineOnUiThread(kQueryTyping, 0, FW().currentDocument);
}

void SetShowState(Window w, int32_t state, bool onlyWhenHidden = false) {
  ADAPT_SetDocShowState(w, state, onlyWhenHidden);
}

// Maps the window to the table's codes: -1 for minimised, 1 for maximised, 0 otherwise. The hidden
// code -2 is set elsewhere.
int32_t CurrentShowState(Window w) { return IsIconic(w) ? -1 : (IsZoomed(w) ? 1 : 0); }

void RelayFrame(int32_t iconic) { ADAPT_RunOrPostPrivate(kPrivFrameIconic, iconic, 0); }

// Compares the top document saved at WM_WINDOWPOSCHANGING with the current top, then removes the
// saved property every time. Shown windows take their state only if still marked hidden. Hidden
// ones become -2, and a hidden current document starts the frame timer.
void AfterWindowPosChanged(Window w, const WindowPos* pos) {
  if (FW().container != 0) {
    const Window before = static_cast<Window>(GetPropAtom(w, ActiveProp()));
    const Window top = ADAPT_ContainerTopDocument();
    // True only when this window gained or lost the top place. For example, before == w with top
    // == other is true, but before == a with top == b is false because w was neither.
    if ((before == w) != (top == w)) {
      if (ADAPT_OnUiThread()) {
        ADAPT_AnnounceActive(top);
      } else {
        ADAPT_PostPrivate(kPrivWindowActivated, 0, static_cast<LParam>(top));
      }
    }
    RemovePropAtom(w, ActiveProp());
  }
  if (pos != nullptr && (pos->flags & SWP_SHOWWINDOW) != 0) {
    SetShowState(w, CurrentShowState(w), true);
  }
  if (pos != nullptr && (pos->flags & SWP_HIDEWINDOW) != 0) {
    SetShowState(w, -2);
    if (w == FW().currentDocWindow && ADAPT_OnUiThread()) ADAPT_StartFrameTimer();
  }
  if (FW().currentDocument != 0 && FW().currentFrame != 0 && IsWindowVisible(w)) {
    PostMessage(FW().currentFrame, WM_USER, 0, 0);
  }
}

// After the host's procedure: the document's changes the engine follows.
void AfterDocMessage(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case WM_WINDOWPOSCHANGING:
      if (FW().container != 0) {
        SetPropAtom(w, ActiveProp(), static_cast<uintptr_t>(ADAPT_ContainerTopDocument()));
      }
      break;
    case WM_WINDOWPOSCHANGED:
      AfterWindowPosChanged(w, reinterpret_cast<const WindowPos*>(lp));
      break;
    case WM_SIZE:
      // Only a top-level current document relays minimise and restore to the frame from here;
      // child documents relay from WM_SYSCOMMAND below.
      if (w == FW().currentDocWindow && !IsChildWindow(w)) {
        if (wp == SIZE_MINIMIZED) RelayFrame(1);
        if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) RelayFrame(0);
      }
      if (wp == SIZE_RESTORED) SetShowState(w, 0);
      if (wp == SIZE_MINIMIZED) SetShowState(w, -1);
      if (wp == SIZE_MAXIMIZED) SetShowState(w, 1);
      break;
    case WM_ENABLE:
      if (FW().mainWindow == 0) ADAPT_RunOrPostPrivate(kPrivEnabledRelay, wp != 0 ? 1 : 0, w);
      break;
    case WM_MOUSEACTIVATE: ADAPT_RaiseCurrentDocument(w); break;
    case WM_PARENTNOTIFY:
      if (IsButtonDownEvent(static_cast<uint32_t>(wp & 0xFFFF))) ADAPT_RaiseCurrentDocument(w);
      break;
    case WM_NCDESTROY:
      // With threaded documents any thread releases directly; otherwise a release off the UI
      // thread is posted to it.
      if (Threaded() || ADAPT_OnUiThread()) {
        ADAPT_ReleaseDocWindow(ADAPT_FindDocWindow(w, kFindDocument));
      } else {
        ADAPT_PostPrivate(kPrivDocumentEntry, 0, static_cast<LParam>(w));
      }
      if (w == FW().currentDocWindow && ADAPT_OnUiThread()) ADAPT_StartFrameTimer();
      break;
    case WM_SYSCOMMAND:
      // For a current child document, minimise, maximise and restore arrive as system commands.
      // The low four bits of the command are used by the system, so they are masked off.
      if (w == FW().currentDocWindow && IsChildWindow(w)) {
        const WParam command = wp & 0xFFF0;
        if (command == SC_MINIMIZE) {
          RelayFrame(1);
          SetShowState(w, -1);
        } else if (command == SC_MAXIMIZE || command == SC_RESTORE) {
          RelayFrame(0);
          SetShowState(w, command == SC_MAXIMIZE ? 1 : 0);
        }
      }
      break;
    default: break;
  }
}

// Splits lParam into signed 16-bit x and y, offsets them by the parent's window rectangle, and
// returns the first visible child in z-order that contains the point. For example, lParam
// 0x0014000A with the parent at (100,50) tests (110,70).
Window ChildAtPoint(Window parent, LParam lp) {
  Rect origin;
  if (!GetWindowRect(parent, &origin)) return 0;
  const int32_t x = origin.left + static_cast<int16_t>(lp & 0xFFFF);
  const int32_t y = origin.top + static_cast<int16_t>((lp >> 16) & 0xFFFF);
  for (Window c = GetTopWindow(parent); c != 0; c = GetWindow(c, GW_HWNDNEXT)) {
    Rect r;
    if (IsWindowVisible(c) && GetWindowRect(c, &r) && x >= r.left && x < r.right && y >= r.top &&
        y < r.bottom) {
      return c;
    }
  }
  return 0;
}

bool IsEngineWindow(Window w) { return ADAPT_GetEngineWindowFlags(w, nullptr) != 0; }

// Engine windows are skipped. If the session wants focus children and the host names a different
// one, only an entry is reserved now and completion is posted, since the focus child may not exist
// yet. Otherwise the child is registered unless it is already tracked.
void ChildCreated(Window child) {
  if (child == 0 || IsEngineWindow(child)) return;
  if ((FW().sessionOptions & kSessionFocusChild) != 0) {
    const auto focus = static_cast<Window>(ADAPT_Request(kReqFocusChild, child));
    if (focus != child) {
      // The focus child may not exist yet: complete the entry later, on the way out.
      if (ADAPT_FindDocWindow(child, kFindDocument) == nullptr &&
          ADAPT_ReserveDocEntry(child) != nullptr) {
        ADAPT_PostPrivate(kPrivDocumentEntry, 1, static_cast<LParam>(child));
      }
      return;
    }
  }
  if (ADAPT_FindDocWindow(child, kFindDocument) == nullptr) ADAPT_RegisterDocWindow(child);
}

// Drops an entry that was reserved but never subclassed when its child is destroyed; subclassed
// entries are released by their own WM_NCDESTROY.
void ReleaseIfNeverSubclassed(Window child) {
  DocWindowEntry* entry = ADAPT_FindDocWindow(child, kFindDocument);
  if (entry != nullptr && entry->prevWindowProc == nullptr) ADAPT_ReleaseDocWindow(entry);
}

int32_t RegisterCallback(Window w, void*) { return ADAPT_RegisterDocWindow(w); }

}  // namespace

// Key messages, the wheel and the framework's private message count as key-filter messages. A
// private message of 0 matches nothing.
bool ADAPT_IsKeyFilterMessage(uint32_t message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || message == WM_MOUSEWHEEL ||
         (FW().privateMessage != 0 && message == FW().privateMessage);
}

// Returns 0 when the engine took the message, which can happen only on the UI thread; 1 lets the
// message go on to the host.
int32_t ADAPT_KeySecondStage(Window document, Msg* msg) {
  TypingNotice(document, *msg);
  if (ADAPT_OnUiThread() && ADAPT_GiveToEngine(msg)) return 0;
  return 1;
}

// While the adapter is open and the window visible, any stage returning 0 swallows the message
// with result 0. Without the hook option every stage runs here; with it, key-filter messages are
// left alone and only the others take the second stage. The filters may change the forwarded
// message, but AfterDocMessage sees the original.
LResult ADAPT_DocWndProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  Msg m = ADAPT_MakeMsg(w, msg, wp, lp);
  if (FW().state != kStateClosed && IsWindowVisible(w)) {
    bool through = true;
    if (!HookFilters()) {
      ADAPT_SendPendingKey();
      ADAPT_NotifyClick(&m);
      through = ADAPT_FilterKeyEvent(w, &m) != 0;
    }
    if (through && (!HookFilters() || !ADAPT_IsKeyFilterMessage(msg))) {
      through = ADAPT_KeySecondStage(w, &m) != 0;
    }
    if (!through) return 0;
  }
  const LResult result = ADAPT_ForwardDocMessage(w, m.message, m.wParam, m.lParam, false);
  if (FW().state != kStateClosed) AfterDocMessage(w, msg, wp, lp);
  return result;
}

// Key-filter messages are filtered on behalf of the owning document, found through the table, and
// swallowed when either stage refuses. A focus child whose entry is gone forwards unfiltered.
LResult ADAPT_FocusChildProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  Msg m = ADAPT_MakeMsg(w, msg, wp, lp);
  if (FW().state != kStateClosed) {
    ADAPT_SendPendingKey();
    if (!HookFilters()) ADAPT_NotifyClick(&m);
    if (ADAPT_IsKeyFilterMessage(msg)) {
      const DocWindowEntry* entry = ADAPT_FindDocWindow(w, kFindFocusChild);
      const Window document = entry != nullptr ? entry->window : 0;
      if (document != 0 &&
          (ADAPT_FilterKeyEvent(document, &m) == 0 || ADAPT_KeySecondStage(document, &m) == 0)) {
        return 0;
      }
    }
  }
  return ADAPT_ForwardDocMessage(w, m.message, m.wParam, m.lParam, true);
}

LResult ADAPT_ContainerWndProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  // Copied before anything runs, so this call forwards to that procedure even if the steps below
  // change the saved one.
  const WindowProc previous = g_prevContainerProc;
  if (!HookFilters()) ADAPT_NotifyClickParts(w, msg, wp, lp);
  if (FW().state != kStateClosed) {
    if (msg == WM_DESTROY && FW().state == kStateOpen) {
      ADAPT_CloseAdapter(kCloseContainerDied, false);
    } else if (msg == WM_PARENTNOTIFY) {
      const auto event = static_cast<uint32_t>(wp & 0xFFFF);
      if (event == WM_CREATE) ChildCreated(static_cast<Window>(lp));
      if (event == WM_DESTROY) ReleaseIfNeverSubclassed(static_cast<Window>(lp));
      if (IsButtonDownEvent(event)) {
        const Window child = ChildAtPoint(w, lp);
        // Button presses over an engine window are swallowed and never reach the host's procedure.
        if (child != 0 && ADAPT_IsEngineWindowClass(child) != 0) return 0;
      }
    }
  }
  return previous != nullptr ? CallWindowProc(previous, w, msg, wp, lp)
                             : DefWindowProc(w, msg, wp, lp);
}

// Records the container even when the no-subclass option skips the hook, which then counts as
// success. Otherwise success means a previous procedure was returned.
int32_t ADAPT_SubclassContainer(Window container) {
  if (!IsWindow(container)) return 0;
  FW().container = container;
  if ((FW().options & kOptNoContainerSubclass) != 0) return 1;
  g_prevContainerProc = reinterpret_cast<WindowProc>(SetWindowLongPtr(
      container, GWLP_WNDPROC, reinterpret_cast<intptr_t>(ADAPT_ContainerWndProc)));
  return g_prevContainerProc != nullptr ? 1 : 0;
}

// Succeeds at once when nothing was hooked. Fails, keeping the saved procedure, while another
// procedure sits above ours. For a destroyed container the saved procedure is simply forgotten.
int32_t ADAPT_UnsubclassContainer() {
  const Window container = FW().container;
  if (g_prevContainerProc == nullptr) return 1;
  if (IsWindow(container)) {
    const auto current = reinterpret_cast<WindowProc>(GetWindowLongPtr(container, GWLP_WNDPROC));
    if (current != ADAPT_ContainerWndProc) return 0;
    SetWindowLongPtr(container, GWLP_WNDPROC, reinterpret_cast<intptr_t>(g_prevContainerProc));
  }
  g_prevContainerProc = nullptr;
  return 1;
}

// The topmost visible child of the container that belongs to this process, or 0 when there is
// none.
Window ADAPT_ContainerTopDocument() {
  for (Window c = GetTopWindow(FW().container); c != 0; c = GetWindow(c, GW_HWNDNEXT)) {
    if (IsWindowVisible(c) && OfThisProcess(c)) return c;
  }
  return 0;
}

// windowOrCommand is a window for register and release, and a menu command for posting.
intptr_t ADAPT_DocWindowOp(int32_t op, intptr_t windowOrCommand, intptr_t value) {
  const auto window = static_cast<Window>(windowOrCommand);
  switch (op) {
    case kDocOpRegister:
      // Registering an already tracked window succeeds without subclassing it a second time.
      if (ADAPT_FindDocWindow(window, kFindDocument) != nullptr) return 1;
      return ADAPT_RegisterDocWindow(window);
    case kDocOpRelease: {
      const int32_t released = ADAPT_ReleaseDocWindow(ADAPT_FindDocWindow(window, kFindDocument));
      // Releasing the current document starts the frame timer even when the release failed.
      if (window != 0 && window == FW().currentDocWindow) ADAPT_StartFrameTimer();
      return released;
    }
    case kDocOpPostCommand: {
      uint32_t engineCommand = 0;
      if (ADAPT_CheckMenuCommand(static_cast<uint32_t>(windowOrCommand), 0, &engineCommand,
                                 nullptr) <= 0) {
        return 0;
      }
      // A value of -1 asks for the current modifier state. Modifiers go in the high 16 bits and
      // the engine command in the low 16, so modifiers 4 with command 0x123 give 0x00040123.
      const int32_t modifiers =
          value != -1 ? static_cast<int32_t>(value) : int32_t(ADAPT_GetModifierState());
      return ADAPT_PostPrivate(
          kPrivEngineCommand, 0,
          static_cast<LParam>((modifiers & 0xFFFF) << 16 | (engineCommand & 0xFFFF)));
    }
    case kDocOpRunEngineProc: return ADAPT_EngineWndProc(0, WM_NULL, 0, 0);
    default: return 0;
  }
}

// First asks the adapter side for documents by index until it answers 0 or gives no window. If
// that fails, it scans this process's container children, or top-level windows without a
// container. The scan keeps only the UI thread's windows unless threaded, skips engine and already
// tracked windows, and takes only windows the adapter side calls documents. A callback returning 0
// stops everything with 0.
int32_t ADAPT_RegisterExistingDocs(int32_t (*callback)(Window window, void* data), void* data) {
  if (callback == nullptr) callback = RegisterCallback;
  ExistingDocRequest request{};
  intptr_t answer = 0;
  for (int32_t index = 0;; ++index) {
    request.index = index;
    request.window = 0;
    answer = ADAPT_Request(kReqDocumentList, reinterpret_cast<intptr_t>(&request));
    if (answer == 0 || request.window == 0) break;
    if (callback(request.window, data) == 0) return 0;
  }
  if (answer != 0) return 1;  // the adapter side gave the complete list
  const Window first = FW().container != 0 ? GetTopWindow(FW().container) : GetTopWindow(0);
  for (Window w = first; w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
    uint32_t pid = 0;
    const uint32_t thread = GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId()) continue;
    if (!Threaded() && FW().uiThread != 0 && thread != FW().uiThread) continue;
    if (IsEngineWindow(w) || ADAPT_FindDocWindow(w, kFindDocument) != nullptr) continue;
    if (ADAPT_Request(kReqIsDocument, static_cast<intptr_t>(w)) == 0) continue;
    if (callback(w, data) == 0) return 0;
  }
  return 1;
}
