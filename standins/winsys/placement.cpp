/*
 * Converts points between window and screen coordinates, grows client rectangles into window
 * rectangles, and reads or restores a window's placement, all through public winsys calls. Origin
 * takes the top-left corner of GetWindowRect, and window 0 stands for the screen at (0,0). The
 * placement calls check the length field before touching the window.
 */
#include "standins/winsys/winsys_placement.h"

#include "standins/winsys/winsys.h"

namespace winsys {
namespace {

// The screen position of a window's client area (its top-left corner).
bool Origin(Window w, Point* out) {
  // Window 0 lets MapWindowPoints map to and from the screen.
  if (w == 0) {
    *out = Point{};
    return true;
  }
  Rect r{};
  if (!GetWindowRect(w, &r)) {
    SetLastError(kErrInvalidWindowHandle);
    return false;
  }
  *out = Point{r.left, r.top};
  return true;
}

uint32_t Style(Window w) { return static_cast<uint32_t>(GetWindowLongPtr(w, GWL_STYLE)); }

}  // namespace

bool ClientToScreen(Window w, Point* point) {
  Point origin{};
  // Unlike MapWindowPoints, these two reject window 0.
  if (point == nullptr || w == 0 || !Origin(w, &origin)) return false;
  point->x += origin.x;
  point->y += origin.y;
  return true;
}

bool ScreenToClient(Window w, Point* point) {
  Point origin{};
  if (point == nullptr || w == 0 || !Origin(w, &origin)) return false;
  point->x -= origin.x;
  point->y -= origin.y;
  return true;
}

int32_t MapWindowPoints(Window from, Window to, Point* points, uint32_t count) {
  Point a{}, b{};
  if (!Origin(from, &a) || !Origin(to, &b)) return 0;
  const int32_t dx = a.x - b.x, dy = a.y - b.y;
  for (uint32_t i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(0);
  // Packs dx into the low 16 bits and dy into the high 16 bits, so dx=-3 and dy=5 give 0x0005FFFD.
  // The last error is cleared so that a zero shift can be told apart from a failure.
  return static_cast<int32_t>((static_cast<uint32_t>(dx) & 0xFFFF) |
                              (static_cast<uint32_t>(dy) << 16));
}

bool AdjustWindowRect(Rect* rect, uint32_t style, bool menu) {
  if (rect == nullptr) return false;
  int32_t frame = 0;
  // Only the first matching style sets the frame, checked in order: sizing, dialog, then thin
  // border.
  if (style & WS_THICKFRAME)
    frame = kSizingFrame;
  else if (style & WS_DLGFRAME)
    frame = kDialogFrame;
  else if (style & WS_BORDER)
    frame = kThinBorder;
  int32_t top = frame;
  // The caption height is added only when every bit of WS_CAPTION is set.
  if ((style & WS_CAPTION) == WS_CAPTION) top += kCaptionHeight;
  if (menu) top += kMenuBarHeight;
  rect->left -= frame;
  rect->right += frame;
  rect->top -= top;
  // Caption and menu height grow only the top. For example, WS_THICKFRAME with a menu subtracts
  // kSizingFrame from left and kSizingFrame+kMenuBarHeight from top.
  rect->bottom += frame;
  return true;
}

bool GetWindowPlacement(Window w, WindowPlacement* placement) {
  if (placement == nullptr || placement->length != sizeof(WindowPlacement)) {
    SetLastError(kErrInvalidParameter);
    return false;
  }
  Rect r{};
  if (!GetWindowRect(w, &r)) return false;
  // A child window's rect is made relative to its parent; if Origin fails, the offset stays (0,0).
  if (Style(w) & WS_CHILD) {
    Point origin{};
    Origin(GetParent(w), &origin);
    r = Rect{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
  }
  placement->flags = 0;
  placement->showCmd = IsIconic(w)   ? SW_SHOWMINIMIZED
                       : IsZoomed(w) ? SW_SHOWMAXIMIZED
                                     : SW_SHOWNORMAL;
  // Minimized and maximized positions are not tracked and are always reported as -1,-1.
  placement->minPosition = Point{-1, -1};
  placement->maxPosition = Point{-1, -1};
  placement->normalPosition = r;
  return true;
}

bool SetWindowPlacement(Window w, const WindowPlacement* placement) {
  if (placement == nullptr || placement->length != sizeof(WindowPlacement)) {
    SetLastError(kErrInvalidParameter);
    return false;
  }
  const Rect& r = placement->normalPosition;
  if (!MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, true)) return false;
  // The window is shown only after the move has succeeded; ShowWindow's result is ignored.
  ShowWindow(w, static_cast<int>(placement->showCmd));
  return true;
}

}  // namespace winsys
