/*
 * Helpers the framework's window code calls on the user-interface thread. They recognise the
 * engine's windows by class name or by the engine's own flags, and send an open failure to an
 * error box or to the engine's alert, depending on how far start-up has got. They also pass
 * button-down messages to the adapter side as a request, and build or flush window messages. They
 * share the framework state returned by FW(): its state, bound engine entry points, main window
 * and current frame.
 */
#include "adapters/framework/window_helpers.h"

#include <cstring>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/boot_errors.h"
#include "adapters/framework/framework_state.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_gdi.h"

using namespace winsys;

namespace {
const char* g_engineClass = kEngineWindowClass;
constexpr int kClassNameSize = 257;
constexpr int32_t kAlertList = 1;
}  // namespace

const char* ADAPT_EngineWindowClassName() { return g_engineClass; }

int32_t ADAPT_IsEngineWindowClass(Window window) {
  char name[kClassNameSize];
  // A result of zero or less (no class, or window 0) counts as not the engine's, so the comparison
  // never reads an unfilled buffer.
  if (GetClassName(window, name, sizeof name) <= 0) return 0;
  // The compare is bounded at 256 characters, and the 257-byte buffer leaves room for the
  // terminator; it is case-sensitive.
  return std::strncmp(name, g_engineClass, kClassNameSize - 1) == 0 ? 1 : 0;
}

int32_t ADAPT_GetEngineWindowFlags(Window window, int32_t* modal) {
  // Without the bound engine entry no window counts as the engine's, and modal is left untouched.
  if (FW().getBrevWndFlags == nullptr) return 0;
  const uint32_t flags = FW().getBrevWndFlags(window);
  if ((flags & kEngineWindow) == 0) return 0;
  if (modal != nullptr) *modal = (flags & kEngineWindowModal) != 0 ? 1 : 0;
  return 1;
}

void ADAPT_ShowError(int32_t first, int32_t second) {
  if (FW().state < kStateEngineStarted) {
    // Only the low bytes of each value are kept: first 0x100 and second 0x10F give 0x00 * 256 +
    // 0x0F = 15.
    ADAPT_ErrorBox(FW().mainWindow, (first & 0xFF) * 256 + (second & 0xFF), nullptr, 0);
  } else if (FW().alXR != nullptr) {
    FW().alXR(reinterpret_cast<intptr_t>(FW().adapterModule), kAlertList, first, second, nullptr);
  }
}

int32_t ADAPT_NotifyClick(const Msg* msg) {
  if (msg == nullptr) return 0;
  switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN: {
      // The request gets a local copy stamped with the current message time, so the caller's
      // message is unchanged; the pointer is valid only until ADAPT_Request returns.
      Msg copy = *msg;
      copy.time = GetMessageTime();
      ADAPT_Request(kReqButtonDown, reinterpret_cast<intptr_t>(&copy));
      return 1;
    }
    default: return 0;
  }
}

int32_t ADAPT_NotifyClickParts(Window window, uint32_t message, WParam wParam, LParam lParam) {
  Msg msg;
  msg.window = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  return ADAPT_NotifyClick(&msg);
}

Msg ADAPT_MakeMsg(Window window, uint32_t message, WParam wParam, LParam lParam) {
  Msg m;
  m.window = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetMessageTime();
  m.pt = GetMessagePos();
  return m;
}

int32_t ADAPT_IsInsideFrame(Window window) {
  const Window frame = FW().currentFrame;
  if (frame == 0) return 0;
  // Walks up the parent chain, so the frame itself counts as inside; a window in another tree ends
  // at 0.
  for (Window w = window; w != 0; w = GetParent(w)) {
    if (w == frame) return 1;
  }
  return 0;
}

void ADAPT_FlushPaint() {
  Msg m;
  // PM_NOREMOVE leaves the message queued; the loop ends only because UpdateWindow and
  // ValidateRect clear the window's update region, so the next peek stops reporting it.
  while (PeekMessage(&m, 0, WM_PAINT, WM_PAINT, PM_NOREMOVE)) {
    UpdateWindow(m.window);
    ValidateRect(m.window, nullptr);
  }
}
