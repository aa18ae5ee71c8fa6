// What the message wait and the menus need of painting and drawing (inside the window
// system only).
#pragma once
#include "standins/winsys/internal.h"
#include "standins/winsys/winsys_gdi.h"

namespace winsys::detail {

// WM_PAINT for a shown window of the thread with an invalid area, matching the filter.
bool TakePaint(uint32_t thread, Window filter, uint32_t min, uint32_t max, Msg* out)
    REQUIRES(S().mu);
// A DC on the window's menu-bar surface (the window's width, 20 pixels high).
Dc MenuBarDc(Window w) EXCLUDES(S().mu);

}  // namespace winsys::detail
