/*
 * Turns key messages of document windows into the engine's key codes and asks the adapter side
 * about each key down. FilterKeyDown gets a code through KeyCode, checks it against the shared
 * g_last for a double press, asks kReqKeyDown and stores the result as the new g_last. Key ups
 * only count into g_last. ADAPT_SendPendingKey hands a taken key back once, and every access to
 * g_last holds g_lock.
 */
#include "adapters/framework/key_filter.h"

#include <mutex>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/hot_keys.h"
#include "adapters/framework/posted_records.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

std::mutex g_lock;
// Replaced whole by each key down with a nonzero code, which resets keyUps to 0 and drops any
// earlier pending key.
KeyEventRecord g_last{};  // guarded by g_lock

void PostPrivate(Window window, uint16_t code) {
  if (FW().privateMessage != 0) PostMessage(window, FW().privateMessage, code, 0);
}

// Shortcuts are looked up for key downs only, and a match puts the modifiers in the high half:
// Ctrl+K bound to command 5 gives (kModCtrl << 16) | 5. Otherwise eventKeyEx decides, and 0 means
// no code.
uint32_t KeyCode(const Msg& msg) {
  uint16_t modifiers = 0;
  uint8_t command = 0;
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    modifiers = FW().modifierDown ? FW().modifierDown() : 0;
    command = ADAPT_FindHotKeyCommand(static_cast<uint8_t>(msg.wParam & 0xFF), modifiers);
  }
  if (command != 0) return (static_cast<uint32_t>(modifiers) << 16) | command;
  return FW().eventKeyEx ? FW().eventKeyEx(&msg) : 0;
}

// Under g_lock. Message times wrap every 49.7 days: compare their unsigned difference.
bool IsDoublePress(const KeyEvent& last, Window document, const Msg& msg, uint32_t code) {
  if (last.window != msg.window && code != kKeyAnyWindow) return false;
  // The stored code keeps kKeyDoublePress, so a press right after a double press does not match
  // it.
  if ((last.code & ~kKeyCodeVariant) != (code & ~kKeyCodeVariant)) return false;
  if (last.keyUps != 1 || last.document != document) return false;
  // From 0xFFFFFF00 to 0x10 the difference is 0x110, which counts; an earlier time wraps to a huge
  // difference and fails.
  return static_cast<uint32_t>(msg.time - last.msg.time) < GetDoubleClickTime();
}

int32_t FilterKeyDown(Window document, Msg* msg) {
  uint32_t code = KeyCode(*msg);
  if (code == 0) return 1;
  KeyEventRecord record{};
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // The lock is not held across ADAPT_Request.
    if (IsDoublePress(g_last.event, document, *msg, code)) code |= kKeyDoublePress;
  }
  record.event.document = document;
  record.event.window = msg->window;
  record.event.code = code;
  record.event.msg = *msg;
  intptr_t answer = ADAPT_Request(kReqKeyDown, reinterpret_cast<intptr_t>(&record.event));
  int32_t through = answer == kKeySwallow ? 0 : 1;
  if (answer == kKeyTaken) {
    // The repeat count in the low 16 bits becomes 1, so 0x001E0003 becomes 0x001E0001.
    msg->lParam = (msg->lParam & ~static_cast<LParam>(0xFFFF)) | 1;
    record.pending = 1;
    PostPrivate(msg->window, kPrivKeyTaken);
  }
  std::lock_guard<std::mutex> hold(g_lock);
  g_last = record;
  return through;
}

}  // namespace

int32_t ADAPT_FilterKeyEvent(Window document, Msg* msg) {
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR: return FilterKeyDown(document, msg);
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      // Only WM_KEYUP posts the release notice; both kinds count toward keyUps.
      if (msg->message == WM_KEYUP) PostPrivate(msg->window, kPrivKeyReleased);
      std::lock_guard<std::mutex> hold(g_lock);
      ++g_last.event.keyUps;
      return 1;
    }
    default: break;
  }
  if (FW().privateMessage != 0 && msg->message == FW().privateMessage) {
    uint16_t code = static_cast<uint16_t>(msg->wParam & 0xFFFF);
    if (code == kPrivDocumentSelector) {
      intptr_t request[3] = {static_cast<intptr_t>(msg->lParam), static_cast<intptr_t>(document),
                             static_cast<intptr_t>(msg->window)};
      ADAPT_Request(kReqDocumentSelector, reinterpret_cast<intptr_t>(request));
      return 0;
    }
    if (code == kPrivKeyReleased) {
      intptr_t request[3] = {static_cast<intptr_t>(document), static_cast<intptr_t>(msg->window),
                             0};
      ADAPT_Request(kReqKeyReleased, reinterpret_cast<intptr_t>(request));
    }
  }
  return 1;
}

void ADAPT_SendPendingKey() {
  KeyEvent event;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // Cleared before the request, so a second call sends nothing.
    if (!g_last.pending) return;
    g_last.pending = 0;
    event = g_last.event;
  }
  // A copy: a key filtered on another thread may replace the last record meanwhile.
  ADAPT_Request(kReqKeyUp, reinterpret_cast<intptr_t>(&event));
}

void ADAPT_ForgetLastKeyWindow() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_last.event.window = 0;
}

KeyEventRecord ADAPT_LastKeyRecord() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_last;
}

void ADAPT_ResetKeyFilter() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_last = KeyEventRecord{};
}
