// The keyboard hook that lets the engine's shortcuts work inside the host: a thread-local
// keyboard hook on the user-interface thread asks the engine (ifXR 43) whether a pressed key
// is one of its commands and, when it is, posts the command to the framework's window as
// private code 1 and swallows the key. Installed by pDLL, removed by the close.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

inline constexpr int32_t kQueryKeyCommand = 43;

// Installs the hook for the calling thread and remembers the target window.
void ADAPT_InstallKeyboardHook(void* module, winsys::Window target);
void ADAPT_RemoveKeyboardHook();
bool ADAPT_KeyboardHookInstalled();
winsys::LResult ADAPT_KeyboardHook(int code, winsys::WParam virtualKey, winsys::LParam keyData);
