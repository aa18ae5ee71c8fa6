/*
 * Runs work that must happen on the user-interface thread: code already on that thread runs it at
 * once, and other threads post the registered private message. The message goes to the private
 * window, or to the main window when there is none, with the code in wParam's low word and a value
 * or record id in lParam. Engine calls and engine events from other threads are kept as records,
 * and only their ids are posted. One window procedure serves both the private window and the
 * subclassed main window. It handles the code, then calls the host's saved procedure or default
 * processing, the menu hooks and the engine's TMP. Closes asked during an engine call are or-ed
 * into g_deferredClose and run from a thread timer.
 */
#include "adapters/framework/private_message.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/doc_table.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/relays.h"
#include "adapters/framework/window_helpers.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

// Replaced whole by ADAPT_SetPrivateMenuHooks; each call site checks its entry for null before
// calling it.
PrivateMenuHooks g_menuHooks{};
// A close waiting for the engine's call to return; 0 when none. Set on the user-interface
// thread, read there.
std::atomic<int32_t> g_deferredClose{0};

constexpr uint32_t kBeepWarning = 0x30;  // MB_ICONWARNING

// Example: code 7 with high 2 packs to 0x00020007, and ADAPT_PrivateWndProc splits wParam back
// with the same 0xFFFF masks.
uint32_t Pack(uint16_t code, uint16_t high) { return static_cast<uint32_t>(high) << 16 | code; }

// The private window wins when both exist; 0 when neither exists, which ADAPT_PostPrivate answers
// with kPostFailed.
Window Target() { return FW().privateWindow != 0 ? FW().privateWindow : FW().mainWindow; }

// The 28-byte event record: the message as the engine's 32-bit MSG.
PostedEngineEvent Encode(const Msg& msg) {
  // Each field is narrowed to int32_t in the order window, message, wParam, lParam, time, x, y;
  // Decode reads the words back in that same order.
  const int32_t words[7] = {static_cast<int32_t>(msg.window),
                            static_cast<int32_t>(msg.message),
                            static_cast<int32_t>(msg.wParam),
                            static_cast<int32_t>(msg.lParam),
                            static_cast<int32_t>(msg.time),
                            msg.pt.x,
                            msg.pt.y};
  PostedEngineEvent event;
  // The record must be exactly seven 32-bit words; memcpy copies them without depending on the
  // alignment of bytes.
  static_assert(sizeof words == sizeof event.bytes);
  std::memcpy(event.bytes, words, sizeof words);
  return event;
}

Msg Decode(const PostedEngineEvent& event) {
  int32_t words[7];
  std::memcpy(words, event.bytes, sizeof words);
  Msg msg;
  msg.window = static_cast<Window>(words[0]);
  msg.message = static_cast<uint32_t>(words[1]);
  msg.wParam = static_cast<uint32_t>(words[2]);
  msg.lParam = words[3];
  msg.time = static_cast<uint32_t>(words[4]);
  msg.pt.x = words[5];
  msg.pt.y = words[6];
  return msg;
}

// The handler ADAPT_RunPostedRecord calls for a posted event record; answers 1 without calling
// when the engine has no idXR entry.
int32_t GiveDecoded(const PostedEngineEvent* event) {
  Msg msg = Decode(*event);
  return FW().idXR != nullptr ? FW().idXR(&msg) : 1;
}

// Takes intptr_t so that it fits the adapter side's bracket signature; the argument is the Msg
// pointer from ADAPT_GiveToEngine.
int32_t CallIdXR(intptr_t argument) {
  return FW().idXR != nullptr ? FW().idXR(reinterpret_cast<Msg*>(argument)) : 1;
}

// For a document entry that has no saved window procedure yet, tracking is finished now; the entry
// is released instead when the engine reports flags for the window or tracking fails.
void CompleteReservedEntry(Window window) {
  DocWindowEntry* entry = ADAPT_FindDocWindow(window, kFindDocument);
  if (entry == nullptr) return;
  if (entry->prevWindowProc == nullptr) {
    if (ADAPT_GetEngineWindowFlags(window, nullptr) != 0 ||
        ADAPT_TrackDocWindow(entry, window) == 0) {
      ADAPT_ReleaseDocWindow(entry);
      return;
    }
  }
  if (FW().container != 0) ADAPT_AnnounceActive(window);
}

}  // namespace

void ADAPT_SetPrivateMenuHooks(const PrivateMenuHooks& hooks) { g_menuHooks = hooks; }
const PrivateMenuHooks& ADAPT_PrivateMenuHooks() { return g_menuHooks; }

uint32_t ADAPT_PrivateMessage() {
  // Registered on first use and cached; a 0 from registration is not cached, so the next call
  // tries again.
  if (FW().privateMessage == 0) FW().privateMessage = RegisterWindowMessage(kPrivateMessageName);
  return FW().privateMessage;
}

int32_t ADAPT_PostPrivate(uint16_t code, uint16_t high, LParam lParam) {
  const Window target = Target();
  // Calling ADAPT_PrivateMessage here also registers the message, so FW().privateMessage is set
  // for the post below.
  if (target == 0 || ADAPT_PrivateMessage() == 0) return kPostFailed;
  return PostMessage(target, FW().privateMessage, Pack(code, high), lParam) ? kPostDone
                                                                            : kPostFailed;
}

int32_t ADAPT_RunOrPostPrivate(uint16_t code, uint16_t high, LParam lParam) {
  // On the user-interface thread the code runs synchronously, and the answer is 0 whether or not
  // it was handled.
  if (ADAPT_OnUiThread()) {
    ADAPT_HandlePrivateCode(code, high, lParam);
    return 0;
  }
  return ADAPT_PostPrivate(code, high, lParam);
}

int32_t ADAPT_CallEngineOnUiThread(int32_t selector, intptr_t first, intptr_t second) {
  if (ADAPT_OnUiThread()) {
    // Here the answer is the engine's own; from other threads, 0 only means the call was posted.
    return FW().engineReady ? ADAPT_AskEngine(selector, first, second) : 0;
  }
  // nothrow allocation, so running out of memory becomes kPostFailed rather than an exception.
  auto record = std::unique_ptr<PostedEngineCall>(new (std::nothrow) PostedEngineCall{});
  if (!record) return kPostFailed;
  record->selector = selector;
  record->first = first;
  record->second = second;
  // Ownership moves into the kept-record table, and id 0 means nothing was kept.
  const uintptr_t id = ADAPT_KeepPostedCall(std::move(record));
  if (id == 0) return kPostFailed;
  // A failed post must take the record back by its id; otherwise it would stay in the table with
  // no message to run it.
  if (ADAPT_PostPrivate(kPrivEngineCall, 0, static_cast<LParam>(id)) != kPostDone) {
    ADAPT_TakePostedCall(id);  // frees it
    return kPostFailed;
  }
  return 0;
}

int32_t ADAPT_GiveEventOnUiThread(const Msg& msg) {
  if (ADAPT_OnUiThread()) {
    Msg copy = msg;
    // The engine may change the message, and msg is const, so a copy is given; the answer is 0
    // when the engine took it and 1 otherwise.
    return ADAPT_GiveToEngine(&copy) ? 0 : 1;
  }
  auto record = std::unique_ptr<PostedEngineEvent>(new (std::nothrow) PostedEngineEvent);
  if (!record) return kPostFailed;
  *record = Encode(msg);
  const uintptr_t id = ADAPT_KeepPostedEvent(std::move(record));
  if (id == 0) return kPostFailed;
  if (ADAPT_PostPrivate(kPrivEngineEvent, 0, static_cast<LParam>(id)) != kPostDone) {
    ADAPT_TakePostedEvent(id);
    return kPostFailed;
  }
  return 0;
}

bool ADAPT_GiveToEngine(Msg* msg) {
  if (FW().idXR == nullptr || !FW().engineReady) return false;
  const AdapterBracketedFn bracket = ADAPT_Side().callBracketed;
  const intptr_t argument = reinterpret_cast<intptr_t>(msg);
  // Inside the adapter side's bracket when it supplies one, else a direct call; idXR answering 0
  // means the engine took the message.
  const int32_t answer = bracket != nullptr ? bracket(CallIdXR, argument) : CallIdXR(argument);
  return answer == 0;
}

bool ADAPT_HandlePrivateCode(uint16_t code, uint16_t high, LParam lParam) {
  // lParam names a window for the document, relay and raise codes; for the engine command it
  // carries two packed words instead.
  const auto window = static_cast<Window>(lParam);
  switch (code) {
    case kPrivEngineCommand:
      // An engine command while the framework is not open only beeps, yet still answers true so
      // default processing never sees it.
      if (FW().state != kStateOpen) {
        MessageBeep(kBeepWarning);
      } else if (g_menuHooks.runEngineCommand != nullptr) {
        // Low word is the command, high word the modifiers: lParam 0x00040123 gives command 0x123
        // and modifiers 4.
        g_menuHooks.runEngineCommand(static_cast<int32_t>(lParam & 0xFFFF),
                                     static_cast<int32_t>((lParam >> 16) & 0xFFFF));
      }
      return true;
    case kPrivDocumentEntry:
      // high 0 releases the window's document entry; any other value finishes a reserved entry.
      if (high == 0) {
        ADAPT_ReleaseDocWindow(ADAPT_FindDocWindow(window, kFindDocument));
      } else {
        CompleteReservedEntry(window);
      }
      return true;
    case kPrivEnabledRelay: ADAPT_RelayEnabled(window, high); return true;
    case kPrivActivateModal: ADAPT_ActivateModal(); return true;
    case kPrivEngineEvent:
    case kPrivEngineCall:
      // Ids only: a value that names no record of ours (another process, a stale id) is
      // ignored.
      ADAPT_RunPostedRecord(code, static_cast<uintptr_t>(lParam), FW().engineReady, GiveDecoded);
      return true;
    case kPrivWindowActivated: ADAPT_AnnounceActive(window); return true;
    case kPrivFrameIconic:
      if (ADAPT_ClassifyWindow(0) == kClassDocumentFrame) ADAPT_RelayFrameIconic(high);
      return true;
    case kPrivRaiseDocument: ADAPT_RaiseCurrentDocument(window); return true;
    // false lets the message go on to the host's procedure or default processing.
    default: return false;
  }
}

namespace {

// Id of the pending thread timer for a deferred close; 0 when none.
uintptr_t g_deferredTimer = 0;  // user-interface thread

// Kills its own timer first, so the close runs once per request.
void DeferredCloseTimer(Window, uint32_t, uintptr_t id, uint32_t) {
  KillTimer(0, id);
  g_deferredTimer = 0;
  ADAPT_RunDeferredClose();
}

}  // namespace

void ADAPT_CloseAdapter(int32_t closeCode, bool deferred) {
  if (deferred) {
    // Codes merge: asking 0x20 and then 0x40 before the timer fires gives a single close with
    // 0x60.
    g_deferredClose |= closeCode;
    // A thread timer is dispatched by the message loop only, never inside a message sent
    // while the engine's call runs (an activation, a focus change): by then it has returned.
    if (g_deferredTimer != 0) KillTimer(0, g_deferredTimer);
    // A zero elapse fires at the next timer dispatch; the earlier timer is killed first, so only
    // one is ever pending.
    g_deferredTimer = SetTimer(0, 0, 0, &DeferredCloseTimer);
    return;
  }
  if (ADAPT_Side().close != nullptr) ADAPT_Side().close(closeCode);
}

void ADAPT_RunDeferredClose() {
  // exchange takes the code and clears it in one step, so a second run finds 0; nothing runs once
  // the framework is closed.
  const int32_t code = g_deferredClose.exchange(0);
  if (code != 0 && FW().state != kStateClosed) ADAPT_CloseAdapter(code, false);
}

int32_t ADAPT_DeferredCloseCode() { return g_deferredClose; }

// Clears both the timer and the merged code, so the close never fires later.
void ADAPT_CancelDeferredClose() {
  if (g_deferredTimer != 0) KillTimer(0, g_deferredTimer);
  g_deferredTimer = 0;
  g_deferredClose = 0;
}

namespace {

// The messages that the menu hooks see, both before and after the host's procedure.
bool IsMenuLoopMessage(uint32_t message) {
  return message == WM_INITMENU || message == WM_INITMENUPOPUP || message == WM_MENUSELECT ||
         message == WM_ENTERMENULOOP || message == WM_EXITMENULOOP || message == WM_COMMAND ||
         message == WM_MENUCHAR || message == WM_UNINITMENUPOPUP || message == WM_NCCALCSIZE ||
         message == WM_NCPAINT || message == WM_NCACTIVATE || message == WM_DRAWITEM ||
         message == WM_MEASUREITEM;
}

// The first WM_QUERYNEWPALETTE after the engine starts is kept from the TMP; any later one, and
// WM_PALETTECHANGED (which also clears this flag), reach it.
bool g_palettePending = false;

// Walks the container's children in z-order and answers the first visible one, 0 when none is
// visible.
Window ContainerTopChild() {
  for (Window w = GetTopWindow(FW().container); w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
    if (IsWindowVisible(w)) return w;
  }
  return 0;
}

}  // namespace

LResult ADAPT_PrivateWndProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  // A window that is both the main and the private window is treated as the private one and is not
  // given the main window's procedure.
  const bool isMain = w == FW().mainWindow && w != FW().privateWindow;
  // Kept before anything runs: a close inside puts the main window's procedure back.
  const WindowProc previous = isMain ? FW().prevMainProc : nullptr;
  // Click parts are reported here only when the get-message hook option is off.
  if ((FW().options & kOptGetMessageHook) == 0) ADAPT_NotifyClickParts(w, msg, wp, lp);
  if (FW().state != kStateClosed) {
    // WM_DESTROY closes at once only while open, and only for the main or the private window.
    if (msg == WM_DESTROY && FW().state == kStateOpen &&
        (w == FW().mainWindow || w == FW().privateWindow)) {
      ADAPT_CloseAdapter(kCloseMainWindowDied, false);
    } else if (FW().privateMessage != 0 && msg == FW().privateMessage) {
      // Handled codes answer 0 and stop here; unhandled codes fall through to the host's or
      // default processing.
      if (ADAPT_HandlePrivateCode(static_cast<uint16_t>(wp & 0xFFFF),
                                  static_cast<uint16_t>((wp >> 16) & 0xFFFF), lp)) {
        return 0;
      }
    } else if (msg == WM_TIMER && wp == kRelayTimer && w == FW().privateWindow) {
      ADAPT_CheckFrontBack();
      return 0;
    }
  }
  LResult result = 0;
  bool taken = false;
  // Menu hooks see only the main window's menu-loop messages; when a hook takes one, result holds
  // its answer and the host never sees it.
  if (isMain && FW().state != kStateClosed && IsMenuLoopMessage(msg) &&
      g_menuHooks.menuMessage != nullptr) {
    taken = g_menuHooks.menuMessage(w, msg, wp, lp, &result);
  }
  if (!taken) {
    // previous was read at entry, so the host's procedure is still called even after a close
    // within this message put it back.
    result = previous != nullptr ? CallWindowProc(previous, w, msg, wp, lp)
                                 : DefWindowProc(w, msg, wp, lp);
  }
  // The state is checked again because handling above may have closed the adapter.
  if (FW().state != kStateClosed) {
    switch (msg) {
      case WM_ACTIVATEAPP: ADAPT_RelayActivateApp(wp); break;
      case WM_ACTIVATE:
        if (FW().container != 0) {
          // Activation announces the container's top visible child; deactivation announces 0.
          ADAPT_AnnounceActive((wp & 0xFFFF) != WA_INACTIVE ? ContainerTopChild() : 0);
        }
        break;
      case WM_ENABLE:
        if (isMain) ADAPT_RelayEnabled(w, wp != 0 ? 1 : 0);
        break;
      default: break;
    }
    if (IsMenuLoopMessage(msg) && g_menuHooks.afterMessage != nullptr) {
      g_menuHooks.afterMessage(w, msg, wp, lp);
    }
  }
  if (FW().state >= kStateEngineStarted) {
    if (msg == WM_QUERYNEWPALETTE && !g_palettePending) {
      g_palettePending = true;
    } else {
      if (msg == WM_PALETTECHANGED) g_palettePending = false;
      // The TMP's answer is or-ed into the host's result rather than replacing it.
      if (FW().tmp != nullptr) result |= FW().tmp(w, msg, wp);
    }
  }
  return result;
}

// Registers the message first so that the procedure recognises it from the window's first message;
// the window is a zero-sized popup that is never shown.
Window ADAPT_CreatePrivateWindow(Instance module) {
  ADAPT_PrivateMessage();
  WndClass wc;
  wc.proc = ADAPT_PrivateWndProc;
  wc.instance = module;
  wc.className = kPrivateWindowClass;
  RegisterClass(wc);  // already registered by an earlier open: the same procedure
  const Window w =
      CreateWindow(0, kPrivateWindowClass, "", WS_POPUP, 0, 0, 0, 0, 0, 0, module, nullptr);
  if (w == 0) return 0;
  FW().privateWindow = w;
  return w;
}

void ADAPT_DestroyPrivateWindow() {
  const Window w = FW().privateWindow;
  if (w == 0) return;
  // Cleared before DestroyWindow, so the WM_DESTROY that follows no longer matches the private
  // window and does not close the adapter; posts then go to the main window.
  KillTimer(w, kRelayTimer);
  FW().privateWindow = 0;
  DestroyWindow(w);
}

int32_t ADAPT_SubclassMainWindow(Window main) {
  if (!IsWindow(main)) return 0;
  ADAPT_PrivateMessage();
  // SetWindowLongPtr answers the replaced procedure, which is saved for CallWindowProc; a null
  // answer gives 0.
  FW().prevMainProc = reinterpret_cast<WindowProc>(
      SetWindowLongPtr(main, GWLP_WNDPROC, reinterpret_cast<intptr_t>(ADAPT_PrivateWndProc)));
  return FW().prevMainProc != nullptr ? 1 : 0;
}

int32_t ADAPT_UnsubclassMainWindow() {
  const Window main = FW().mainWindow;
  // Nothing to undo answers 1; a main window already gone only forgets the saved procedure.
  if (FW().prevMainProc == nullptr) return 1;
  if (!IsWindow(main)) {
    FW().prevMainProc = nullptr;
    return 1;
  }
  const auto current = reinterpret_cast<WindowProc>(GetWindowLongPtr(main, GWLP_WNDPROC));
  // Answering 0 keeps prevMainProc, since the window still reaches this procedure through the
  // later subclass.
  if (current != ADAPT_PrivateWndProc) return 0;  // someone subclassed after us
  SetWindowLongPtr(main, GWLP_WNDPROC, reinterpret_cast<intptr_t>(FW().prevMainProc));
  FW().prevMainProc = nullptr;
  return 1;
}
