// The subclass procedures of the utility windows. A utility window's close box closes the
// engine window that works on it (its close target) rather than the window itself; in the
// HTML view the edit keys typed into the view's focus child act on the bound document; an
// engine window owned by a utility window keeps that window alive until it goes itself.
// Host user-interface thread only.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

// Subclasses a new utility window (html: the HTML view, whose focus child is watched).
void OL_SubclassUtility(winsys::Window utility, bool html);
// The window WM_CLOSE goes to instead (0: none).
void OL_SetCloseTarget(winsys::Window utility, winsys::Window target);
winsys::Window OL_CloseTarget(winsys::Window utility);
// Whether the utility window is still subclassed (tests).
bool OL_IsSubclassedUtility(winsys::Window utility);
// Keeps the utility window until `engine` (a window it owns) is destroyed, then closes it.
void OL_CloseUtilityAfter(winsys::Window engine, winsys::Window utility);

winsys::LResult OL_UtilitySubclassProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                       winsys::LParam lp);
winsys::LResult OL_FocusChildSubclassProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                          winsys::LParam lp);
winsys::LResult OL_OwnedWindowSubclassProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                           winsys::LParam lp);
// Cut, copy or paste on the current document's bound document when the key (with the
// modifiers down now) is the host's; false when it is no such key or anything fails.
bool OL_HandleEditKey(winsys::Window window, uint32_t virtualKey);
