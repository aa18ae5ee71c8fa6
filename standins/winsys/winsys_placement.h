// Where windows lie on the screen: client to screen coordinates and back, points from one
// window's client area to another's, the window rectangle a client rectangle needs, and the
// placement record (show state and normal position). Windows of this system have no
// non-client area of their own (the client area is the whole window), so
// AdjustWindowRect answers what a frame of the style would take, from fixed metrics:
// a sizing frame 4 pixels on each side, a dialog frame 3, a thin border 1, a caption 19 on
// top (both caption bits), a menu bar 19 on top. Any thread.
#pragma once
#include <cstdint>

#include "standins/standin_export.h"
#include "standins/winsys/winsys_types.h"

namespace winsys {

inline constexpr int32_t kSizingFrame = 4, kDialogFrame = 3, kThinBorder = 1, kCaptionHeight = 19,
                         kMenuBarHeight = 19;

STANDIN_API bool ClientToScreen(Window w, Point* point);
STANDIN_API bool ScreenToClient(Window w, Point* point);
// From the client area of `from` to that of `to` (0: the screen). Answers the horizontal
// offset in the low 16 bits and the vertical in the high 16 bits; 0 with an error set when a
// window is not there.
STANDIN_API int32_t MapWindowPoints(Window from, Window to, Point* points, uint32_t count);
STANDIN_API bool AdjustWindowRect(Rect* rect, uint32_t style, bool menu);

struct WindowPlacement {
  uint32_t length;  // sizeof(WindowPlacement)
  uint32_t flags;
  uint32_t showCmd;
  Point minPosition;
  Point maxPosition;
  Rect normalPosition;  // in the parent's client coordinates (the screen for top-level windows)
};
static_assert(sizeof(WindowPlacement) == 44);
// False when the window is not there or the length is not set.
STANDIN_API bool GetWindowPlacement(Window w, WindowPlacement* placement);
// Moves the window to its normal position and shows it as showCmd says.
STANDIN_API bool SetWindowPlacement(Window w, const WindowPlacement* placement);

}  // namespace winsys
