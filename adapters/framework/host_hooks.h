// The framework's thread hooks on the host's user-interface thread: the WH_GETMESSAGE hook
// (framework option 0x1000) filters the keys of document windows once, as they leave the
// queue; the WH_CBT hook tells the adapter side of windows made and destroyed and of focus
// changes, and hands a pending key record back first. Installed, called and removed on the
// user-interface thread only.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

// Full (open state 5): the WH_GETMESSAGE hook with option 0x1000 and the WH_CBT hook, in
// place of the activation-only one; not full (open state 2): the activation-only WH_CBT hook
// when there is no host main window.
// Answers 1 when the hooks of the mode are in place, 0 when one could not be installed.
int32_t ADAPT_InstallHooks(int32_t full);
// Removes the hooks; the first form puts the activation-only hook back when there is no host
// main window, the final form removes it too.
void ADAPT_RemoveHooks(int32_t final);

// Bits of ADAPT_HooksInstalled.
enum InstalledHook : int32_t {
  kHookCbt = 0x1,
  kHookActivation = 0x2,
  kHookGetMessage = 0x4,
};
int32_t ADAPT_HooksInstalled();

// GetFenXRFlags bits the hooks read.
enum EngineFrameFlag : uint32_t {
  kFenKeepsAdapter = 0x1,  // its death does not close the adapter
  kFenNoActivate = 0x2,
  kFenActivatable = 0x20,
};

winsys::LResult ADAPT_ActivationHook(int code, winsys::WParam wp, winsys::LParam lp);
winsys::LResult ADAPT_CbtHook(int code, winsys::WParam wp, winsys::LParam lp);
winsys::LResult ADAPT_GetMessageHook(int code, winsys::WParam wp, winsys::LParam lp);
