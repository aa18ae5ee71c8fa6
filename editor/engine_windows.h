// The engine's own windows as the editor treats them: brought to the front, subclassed so
// that activating them brings them forward, and the one floating window that follows the
// editor's activity. UI thread only.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

inline constexpr char kOriginalProcProperty[] = "_BA_ori_proc_";

// 1 when the call was not nested inside another, 0 when it was.
int32_t ED_BringToFront(winsys::Window w);
uint64_t ED_ForegroundProcessId();
void ED_SubclassEngineWindow(winsys::Window w, int32_t role);
void ED_ShowFloatingWindow(int32_t show);
winsys::Window ED_FloatingWindow();
