#include "adapters/framework/host_hooks.h"

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/doc_table.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/key_filter.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

// The user-interface thread's hooks (only that thread installs and runs them).
Hook g_cbt = 0;
Hook g_getMessage = 0;
// Set while the WH_GETMESSAGE hook works, so that a message wait inside it does not re-enter.
thread_local bool t_inGetMessageHook = false;

bool IsButtonDown(uint32_t message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
         message == WM_XBUTTONDOWN;
}

bool IsFilteredMessage(uint32_t message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || message == WM_MOUSEWHEEL ||
         (FW().privateMessage != 0 && message == FW().privateMessage);
}

}  // namespace

int32_t ADAPT_InstallHooks(int32_t full) {
  if (!full) return 1;  // the activation-only hook belongs with the modal relay
  const uint32_t thread = GetCurrentThreadId();
  if ((FW().options & kOptGetMessageHook) && g_getMessage == 0) {
    g_getMessage = SetWindowsHookEx(WH_GETMESSAGE, ADAPT_GetMessageHook, nullptr, thread);
    if (g_getMessage == 0) return 0;
  }
  if (g_cbt == 0) {
    g_cbt = SetWindowsHookEx(WH_CBT, ADAPT_CbtHook, nullptr, thread);
    if (g_cbt == 0) return 0;
  }
  return 1;
}

void ADAPT_RemoveHooks(int32_t final) {
  (void) final;  // no per-thread record to free: the re-entry flag is thread_local
  if (g_cbt != 0) UnhookWindowsHookEx(g_cbt);
  if (g_getMessage != 0) UnhookWindowsHookEx(g_getMessage);
  g_cbt = 0;
  g_getMessage = 0;
}

LResult ADAPT_CbtHook(int code, WParam wp, LParam lp) {
  const LResult next = CallNextHookEx(g_cbt, code, wp, lp);
  const Window window = static_cast<Window>(wp);
  switch (code) {
    case HCBT_CREATEWND: {
      intptr_t request[2] = {static_cast<intptr_t>(window), static_cast<intptr_t>(lp)};
      ADAPT_Request(kReqWindowCreated, reinterpret_cast<intptr_t>(request));
      break;
    }
    case HCBT_DESTROYWND: ADAPT_Request(kReqWindowDestroyed, static_cast<intptr_t>(window)); break;
    case HCBT_SETFOCUS: {
      ADAPT_SendPendingKey();
      ADAPT_ForgetLastKeyWindow();
      intptr_t request[2] = {static_cast<intptr_t>(window), static_cast<intptr_t>(GetFocus())};
      ADAPT_Request(kReqFocusChanging, reinterpret_cast<intptr_t>(request));
      break;
    }
    default: break;
  }
  return next;
}

LResult ADAPT_GetMessageHook(int code, WParam wp, LParam lp) {
  ADAPT_SendPendingKey();
  if (!t_inGetMessageHook && code == HC_ACTION && wp == PM_REMOVE && lp != 0) {
    t_inGetMessageHook = true;
    Msg* msg = reinterpret_cast<Msg*>(lp);
    if (IsButtonDown(msg->message)) {
      ADAPT_Request(kReqButtonDown, reinterpret_cast<intptr_t>(msg));
    } else if (IsFilteredMessage(msg->message)) {
      if (DocWindowEntry* entry = ADAPT_FindDocWindow(msg->window, kFindDocumentOrAncestor)) {
        const Window document = entry->window;
        if (ADAPT_FilterKeyEvent(document, msg) == 0) msg->message = WM_NULL;
      }
    }
    t_inGetMessageHook = false;
  }
  return CallNextHookEx(g_getMessage, code, wp, lp);
}
