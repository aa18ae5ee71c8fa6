/*
 * Carries a desktop user's input on another process's window (bringing it to the front, one key
 * press or release, a menu choice named by text) to the process that owns the window, and carries
 * it out there. The sender side builds a desktop::Request with InputRequest and waits on
 * SendInputRequest. The owner side's ServeInput refuses windows that are no longer live, checks
 * the request and acts. Activation runs on the window's own thread, keys go through SendKeyInput,
 * and a menu request is split back into its two texts and run through LocalMenuBarLoop. Both sides
 * compare menu items by MenuTextShown, so the texts name what the user reads rather than the raw
 * item strings.
 */
#include "standins/winsys/input_remote.h"

#include <string>

#include "standins/winsys/desktop.h"
#include "standins/winsys/internal.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_test.h"

namespace winsys {
namespace {

// The value of a key request's wParam for a release; 0 is a press, and ServeInput refuses any
// other value.
constexpr uint32_t kKeyGoesUp = 1;

desktop::Request InputRequest(desktop::RequestKind kind, Window w) {
  desktop::Request r;
  r.kind = kind;
  r.window = w;
  return r;
}

// The position of the bar item whose text reads barItem, or -1.
int BarPosition(Window w, const std::string& barItem) {
  // Without a menu bar the loop does not run, so the answer is -1.
  const Menu bar = GetMenu(w);
  for (int i = 0; bar != 0 && i < GetMenuItemCount(bar); ++i) {
    // Texts longer than 255 bytes are cut before comparison, so only their first 255 bytes can
    // match.
    char text[256] = {};
    GetMenuString(bar, uint32_t(i), text, sizeof text, MF_BYPOSITION);
    if (desktop::MenuTextShown(text) == barItem) return i;
  }
  return -1;
}

// The command of the popup's item whose text reads item (popups searched depth first), or 0.
uint32_t CommandOf(Menu popup, const std::string& item) {
  for (int i = 0; i < GetMenuItemCount(popup); ++i) {
    // A submenu item never matches itself: its popup is searched, and a miss moves on to the next
    // item.
    if (const Menu sub = GetSubMenu(popup, i); sub != 0) {
      if (const uint32_t found = CommandOf(sub, item); found != 0) return found;
      continue;
    }
    char text[256] = {};
    GetMenuString(popup, uint32_t(i), text, sizeof text, MF_BYPOSITION);
    if (desktop::MenuTextShown(text) == item) return GetMenuItemID(popup, i);
  }
  return 0;
}

// Opens the bar item found by its shown text, and picks the command only inside the chooser, after
// the popup's owner has filled it in WM_INITMENUPOPUP. False when no bar item matches or the loop
// did not run.
bool LocalMenuBarLoop(Window w, const std::string& barItem, const std::string& item) {
  const int position = BarPosition(w, barItem);
  if (position < 0) return false;
  return detail::RunMenuBarLoopChoosing(w, position,
                                        [&item](Menu popup) { return CommandOf(popup, item); });
}

}  // namespace

namespace desktop {

// Example: "&File\tCtrl+F" gives "File" and "A&&B" gives "A&B"; a lone trailing '&' is dropped.
std::string MenuTextShown(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // "&&" shows one ampersand.
      if (i + 1 < text.size() && text[i + 1] == '&') shown += text[++i];
      continue;
    }
    if (text[i] == '\t') break;  // the shortcut text is not part of the item's name
    shown += text[i];
  }
  return shown;
}

bool ActivateForeign(Window w) {
  int64_t result = 0;
  return SendInputRequest(InputRequest(RequestKind::kActivate, w), &result);
}

bool ForwardKey(Window w, uint32_t vk, bool up) {
  Request r = InputRequest(RequestKind::kKey, w);
  r.message = vk;
  r.wParam = up ? kKeyGoesUp : 0;
  int64_t result = 0;
  return SendInputRequest(r, &result);
}

bool MenuBarLoopForeign(Window w, const std::string& barItem, const std::string& item) {
  Request r = InputRequest(RequestKind::kMenuBarLoop, w);
  r.hasCopyData = true;
  // ServeInput splits at the first zero byte, so bar item "File" and item "Open" travel as
  // "File\0Open".
  const std::string bytes = barItem + '\0' + item;
  r.copyBytes.assign(bytes.begin(), bytes.end());
  int64_t result = 0;
  // True only when the owner ran a loop that chose, which ServeInput reports as result 1.
  return SendInputRequest(r, &result) && result == 1;
}

bool ServeInput(const Request& request, int64_t* result) {
  const Window w = request.window;
  // A window closed while the request travelled is refused, whatever its kind.
  if (!IsWindow(w)) return false;
  switch (request.kind) {
    case RequestKind::kActivate: {
      // On the window's own thread, so that the activation is done when the sender goes on.
      const uint32_t thread = GetWindowThreadProcessId(w, nullptr);
      bool ran = false;
      detail::RunOnThreadSync(
          thread,
          [w]() -> LResult {
            test::SetForeground(w);
            return 1;
          },
          &ran);
      return ran;
    }
    case RequestKind::kKey: {
      // Only virtual keys 1 to 255 and a wParam of 0 or kKeyGoesUp are accepted.
      if (request.message == 0 || request.message > 0xFF || request.wParam > kKeyGoesUp) {
        return false;
      }
      KeyInput input{};
      input.vk = request.message;
      input.flags = request.wParam == kKeyGoesUp ? KEYEVENTF_KEYUP : 0;
      SendKeyInput(&input, 1);
      return true;
    }
    case RequestKind::kMenuBarLoop: {
      const std::string bytes(request.copyBytes.begin(), request.copyBytes.end());
      const size_t zero = bytes.find('\0');
      // Text after the first zero byte, even if empty, is the item's text.
      if (!request.hasCopyData || zero == std::string::npos) return false;
      *result = LocalMenuBarLoop(w, bytes.substr(0, zero), bytes.substr(zero + 1)) ? 1 : 0;
      return true;
    }
    default: return false;
  }
}

}  // namespace desktop

namespace test {

bool RunMenuBarLoopByText(Window w, const std::string& barItem, const std::string& item) {
  if (w == 0) return false;
  // Windows of another process go through their owner; windows of this process run the loop
  // directly.
  if (!desktop::IsOwnHandle(w)) return desktop::MenuBarLoopForeign(w, barItem, item);
  return LocalMenuBarLoop(w, barItem, item);
}

}  // namespace test
}  // namespace winsys
