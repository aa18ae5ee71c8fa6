/*
 * Turns engine shortcuts typed in the host into posted commands. Install records the target window
 * and hooks the calling thread's keyboard. While the target is enabled, the hook asks the engine
 * through FW().ifXR about each key press. For a positive answer it posts the command to the target
 * as private code 1 and swallows the key. Removal clears the handle, so calling it again does
 * nothing.
 */
#include "adapters/framework/keyboard_hook.h"

#include "adapters/framework/framework_state.h"
#include "standins/winsys/winsys.h"

namespace {

winsys::Hook g_hook = 0;
winsys::Window g_target = 0;
constexpr winsys::WParam kPrivateEngineCommand = 1;

}  // namespace

void ADAPT_InstallKeyboardHook(void* module, winsys::Window target) {
  g_target = target;
  g_hook = winsys::SetWindowsHookEx(winsys::WH_KEYBOARD, ADAPT_KeyboardHook, module,
                                    winsys::GetCurrentThreadId());
}

void ADAPT_RemoveKeyboardHook() {
  if (g_hook != 0) winsys::UnhookWindowsHookEx(g_hook);
  g_hook = 0;
}

bool ADAPT_KeyboardHookInstalled() { return g_hook != 0; }

winsys::LResult ADAPT_KeyboardHook(int code, winsys::WParam virtualKey, winsys::LParam keyData) {
  // Bit 31 of the key data is set on a release, so releases are always passed on without asking.
  const bool goingDown = (static_cast<uint32_t>(keyData) & 0x80000000u) == 0;
  if (code == winsys::HC_ACTION && goingDown && winsys::IsWindowEnabled(g_target) &&
      FW().ifXR != nullptr) {
    const int8_t key = static_cast<int8_t>(virtualKey & 0xFF);
    const auto command = static_cast<int32_t>(FW().ifXR(kQueryKeyCommand, key, 0));
    if (command > 0) {
      winsys::PostMessage(g_target, FW().privateMessage, kPrivateEngineCommand, command);
      return 1;
    }
  }
  return winsys::CallNextHookEx(g_hook, code, virtualKey, keyData);
}
