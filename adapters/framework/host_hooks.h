// The framework's thread hooks on the host's user-interface thread: the WH_GETMESSAGE hook
// (framework option 0x1000) filters the keys of document windows once, as they leave the
// queue; the WH_CBT hook tells the adapter side of windows made and destroyed and of focus
// changes, and hands a pending key record back first. Installed, called and removed on the
// user-interface thread only.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

// Answers 1 when the hooks of the mode are in place, 0 when one could not be installed.
int32_t ADAPT_InstallHooks(int32_t full);
// Removes the hooks (the final form also forgets the per-thread state when none remains).
void ADAPT_RemoveHooks(int32_t final);

winsys::LResult ADAPT_CbtHook(int code, winsys::WParam wp, winsys::LParam lp);
winsys::LResult ADAPT_GetMessageHook(int code, winsys::WParam wp, winsys::LParam lp);
