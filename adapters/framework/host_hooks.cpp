/*
 * Installs and runs the user-interface thread's window hooks, through which the framework follows
 * window creation, destruction, activation, focus and removed messages. The CBT hook first passes
 * each event down the chain. It then informs the adapter side, relays owner enabling, tracks new
 * document windows under the container, closes an open, non-silent adapter when the container, the
 * watched window or an engine window dies, and can veto an activation. Without a host main window
 * only an activation-only CBT hook runs, for the modal relay. A full install swaps that hook for
 * the full CBT hook, and a non-final removal puts it back.
 */
#include "adapters/framework/host_hooks.h"

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/doc_table.h"
#include "adapters/framework/doc_window_procs.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/key_filter.h"
#include "adapters/framework/private_message.h"
#include "adapters/framework/relays.h"
#include "adapters/framework/window_helpers.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

// The user-interface thread's hooks (only that thread installs and runs them).
Hook g_cbt = 0;
Hook g_getMessage = 0;
Hook g_activation = 0;  // the activation-only CBT hook
// Set while the WH_GETMESSAGE hook works, so that a message wait inside it does not re-enter.
thread_local bool t_inGetMessageHook = false;

bool IsButtonDown(uint32_t message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
         message == WM_XBUTTONDOWN;
}

// The private message is only filtered once it is registered, that is, once it is nonzero.
bool IsFilteredMessage(uint32_t message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || message == WM_MOUSEWHEEL ||
         (FW().privateMessage != 0 && message == FW().privateMessage);
}

bool Silent() { return (FW().options & kOptSilent) != 0; }
bool Threaded() { return (FW().options & kOptThreadedDocuments) != 0; }
bool IsChildWindow(Window w) { return (GetWindowLongPtr(w, GWL_STYLE) & WS_CHILD) != 0; }
// Any nonzero engine window flag marks an engine window.
bool IsEngineWindow(Window w) { return ADAPT_GetEngineWindowFlags(w, nullptr) != 0; }
// With threaded documents, windows of other threads are tracked too.
bool OnUiThreadOrThreaded() { return Threaded() || ADAPT_OnUiThread(); }

uint32_t FenFlags(Window w) {
  return FW().getFenXRFlags != nullptr ? FW().getFenXRFlags(w) : 0;
}

// An engine window the engine does not let activate.
bool RefusesActivation(Window w) {
  // The veto needs kFenNoActivate without kFenActivatable, and only engine windows carry those
  // flags.
  if (!IsEngineWindow(w)) return false;
  const uint32_t flags = FenFlags(w);
  return (flags & kFenNoActivate) != 0 && (flags & kFenActivatable) == 0;
}

void WindowCreated(Window window, LParam lp) {
  const auto* cbt = reinterpret_cast<const CbtCreateWnd*>(lp);
  // {window, CBT data} stays on the stack for the length of the request only.
  intptr_t request[2] = {static_cast<intptr_t>(window), lp};
  ADAPT_Request(kReqWindowCreated, reinterpret_cast<intptr_t>(request));
  const CreateStruct* cs = cbt != nullptr ? cbt->cs : nullptr;
  if (cs == nullptr) return;
  const bool child = (static_cast<uint32_t>(cs->style) & WS_CHILD) != 0;
  // Only while there is no host main window: a non-engine top-level window whose visible owner is
  // disabled makes the owner's state relay.
  if (FW().mainWindow == 0 && !child) {
    const Window owner = cs->parent;
    if (owner != 0 && IsWindowVisible(owner) && !IsWindowEnabled(owner) &&
        !IsChildWindow(owner) && !IsEngineWindow(window)) {
      ADAPT_RunOrPostPrivate(kPrivEnabledRelay, 0, static_cast<LParam>(owner));
    }
  }
  const Window container = FW().container;
  // Tracking new windows here runs only with kOptNoContainerSubclass and an existing container.
  if ((FW().options & kOptNoContainerSubclass) == 0 || container == 0) return;
  // Climb to the container's child on the new window's chain.
  Window onChain = window;
  // A top-level window starts with parent 0, so the loop leaves parent != container and the window
  // is not tracked.
  Window parent = child ? cs->parent : 0;
  while (parent != 0 && parent != container) {
    // A non-child ancestor means the chain leaves the container's tree, so the window is not
    // tracked.
    if (!IsChildWindow(parent)) return;
    onChain = parent;
    parent = GetParent(parent);
  }
  // onChain is now the container's direct child. A chain that belongs to an engine window is left
  // to the engine.
  if (parent != container || !OnUiThreadOrThreaded() || IsEngineWindow(onChain)) return;
  const auto document = static_cast<Window>(
      ADAPT_Request(kReqTrackNewWindow, reinterpret_cast<intptr_t>(request)));
  // The adapter side names the document window. A zero answer, or a document already in the table,
  // ends the tracking.
  if (document == 0 || ADAPT_FindDocWindow(document, kFindDocument) != nullptr) return;
  // The entry is only reserved here. Its completion is posted as a private message and so runs
  // later from the message loop.
  if (ADAPT_ReserveDocEntry(document) != nullptr) {
    ADAPT_PostPrivate(kPrivDocumentEntry, 1, static_cast<LParam>(document));
  }
}

void WindowDestroyed(Window window) {
  const bool child = IsChildWindow(window);
  if (FW().mainWindow == 0 && !child) {
    // A top-level window's owner comes from GW_OWNER, because the CBT create data is not available
    // at destruction.
    const Window owner = GetWindow(window, GW_OWNER);
    if (owner != 0 && IsWindowVisible(owner) && !IsChildWindow(owner) && !IsEngineWindow(window)) {
      ADAPT_PostPrivate(kPrivEnabledRelay, 1, static_cast<LParam>(owner));
    }
  }
  // Each close returns at once, so the document table below is not touched after the adapter is
  // closed.
  if (!Silent() && FW().state == kStateOpen) {
    if (FW().container != 0 && window == FW().container) {
      ADAPT_CloseAdapter(kCloseContainerDied, false);
      return;
    }
    if ((FW().options & kOptWatchedWindowOnly) != 0 && window == FW().watchedWindow) {
      ADAPT_CloseAdapter(kCloseMainWindowDied, false);
      return;
    }
    if (IsEngineWindow(window) && (FenFlags(window) & kFenKeepsAdapter) == 0) {
      // Destroyed by the engine's own DestroyWindow: the close frees the engine, so it waits
      // until that call has returned.
      ADAPT_CloseAdapter(kCloseEngineWindowDied, true);
      return;
    }
  }
  if ((FW().options & kOptNoContainerSubclass) == 0 || !OnUiThreadOrThreaded()) return;
  // With a container, only its direct children are document windows. Without one, only top-level
  // windows are.
  const bool tracked = FW().container != 0 ? GetParent(window) == FW().container && child : !child;
  if (!tracked) return;
  DocWindowEntry* entry = ADAPT_FindDocWindow(window, kFindDocument);
  // Only entries without a saved window procedure are released here.
  if (entry != nullptr && entry->prevWindowProc == nullptr) ADAPT_ReleaseDocWindow(entry);
}

}  // namespace

// Returns 1 on success and 0 when a hook cannot be set. The activation-only form does nothing when
// a main window or either CBT hook already exists.
int32_t ADAPT_InstallHooks(int32_t full) {
  const uint32_t thread = GetCurrentThreadId();
  if (!full) {
    // Activation-only: the modal relay needs it only without a host main window.
    if (FW().mainWindow != 0 || g_cbt != 0 || g_activation != 0) return 1;
    g_activation = SetWindowsHookEx(WH_CBT, ADAPT_ActivationHook, nullptr, thread);
    return g_activation != 0 ? 1 : 0;
  }
  // If the WH_GETMESSAGE hook fails, the function returns before the activation hook is removed,
  // so the modal relay keeps running.
  if ((FW().options & kOptGetMessageHook) && g_getMessage == 0) {
    g_getMessage = SetWindowsHookEx(WH_GETMESSAGE, ADAPT_GetMessageHook, nullptr, thread);
    if (g_getMessage == 0) return 0;
  }
  // The full CBT hook also runs the modal relay, so the activation-only hook must go to avoid
  // relaying twice.
  if (g_activation != 0) {
    UnhookWindowsHookEx(g_activation);
    g_activation = 0;
  }
  if (g_cbt == 0) {
    g_cbt = SetWindowsHookEx(WH_CBT, ADAPT_CbtHook, nullptr, thread);
    if (g_cbt == 0) return 0;
  }
  return 1;
}

void ADAPT_RemoveHooks(int32_t final) {
  if (g_cbt != 0) UnhookWindowsHookEx(g_cbt);
  g_cbt = 0;
  if (g_getMessage != 0) UnhookWindowsHookEx(g_getMessage);
  g_getMessage = 0;
  if (final) {
    if (g_activation != 0) UnhookWindowsHookEx(g_activation);
    g_activation = 0;
  } else if (FW().mainWindow == 0 && g_activation == 0) {
    g_activation =
        SetWindowsHookEx(WH_CBT, ADAPT_ActivationHook, nullptr, GetCurrentThreadId());
  }
}

int32_t ADAPT_HooksInstalled() {
  return (g_cbt != 0 ? kHookCbt : 0) | (g_activation != 0 ? kHookActivation : 0) |
         (g_getMessage != 0 ? kHookGetMessage : 0);
}

LResult ADAPT_CbtHook(int code, WParam wp, LParam lp) {
  // The chain is called before any work, so later hooks see every event whatever this hook
  // returns.
  const LResult next = CallNextHookEx(g_cbt, code, wp, lp);
  const Window window = static_cast<Window>(wp);
  switch (code) {
    case HCBT_CREATEWND: WindowCreated(window, lp); break;
    case HCBT_DESTROYWND:
      // The adapter side hears of the destruction before the framework's own cleanup or close.
      ADAPT_Request(kReqWindowDestroyed, static_cast<intptr_t>(window));
      WindowDestroyed(window);
      break;
    case HCBT_ACTIVATE:
      ADAPT_ModalRelay(window);
      // Returning 1 cancels the activation, and silent mode never vetoes.
      if (!Silent() && RefusesActivation(window)) return 1;
      break;
    case HCBT_SETFOCUS: {
      // A pending key is delivered before the focus moves away from its window.
      ADAPT_SendPendingKey();
      ADAPT_ForgetLastKeyWindow();
      // The request pair is {window gaining focus, window holding focus now}.
      intptr_t request[2] = {static_cast<intptr_t>(window), static_cast<intptr_t>(GetFocus())};
      ADAPT_Request(kReqFocusChanging, reinterpret_cast<intptr_t>(request));
      break;
    }
    default: break;
  }
  return next;
}

LResult ADAPT_ActivationHook(int code, WParam wp, LParam lp) {
  const LResult next = CallNextHookEx(g_activation, code, wp, lp);
  if (code == HCBT_ACTIVATE) ADAPT_ModalRelay(static_cast<Window>(wp));
  return next;
}

LResult ADAPT_GetMessageHook(int code, WParam wp, LParam lp) {
  ADAPT_SendPendingKey();
  // Only messages that are being removed are filtered, so a peek that leaves the message in the
  // queue does not run the filters twice. The flag stops a message wait inside the filters from
  // re-entering.
  if (!t_inGetMessageHook && code == HC_ACTION && wp == PM_REMOVE && lp != 0) {
    t_inGetMessageHook = true;
    Msg* msg = reinterpret_cast<Msg*>(lp);
    if (IsButtonDown(msg->message)) {
      ADAPT_Request(kReqButtonDown, reinterpret_cast<intptr_t>(msg));
    } else if (IsFilteredMessage(msg->message)) {
      if (DocWindowEntry* entry = ADAPT_FindDocWindow(msg->window, kFindDocumentOrAncestor)) {
        const Window document = entry->window;
        // The second stage runs only when the first answers nonzero. Either stage answering 0
        // turns the message into WM_NULL, so the target gets nothing.
        if (ADAPT_FilterKeyEvent(document, msg) == 0 ||
            ADAPT_KeySecondStage(document, msg) == 0) {
          msg->message = WM_NULL;
        }
      }
    }
    t_inGetMessageHook = false;
  }
  return CallNextHookEx(g_getMessage, code, wp, lp);
}
