// Invalid areas and WM_PAINT. The table of invalid areas is guarded by the window system's
// lock, like every other table; entries of windows that went away are dropped when met.
#include <algorithm>
#include <unordered_map>

#include "standins/winsys/paint_internal.h"

namespace winsys {
namespace detail {
namespace {

// The bounding rectangle of everything invalidated since the last BeginPaint, and whether any of
// those invalidations asked for the background to be erased. A missing entry and an empty rect
// both mean that nothing needs painting.
struct InvalidArea {
  Rect rect;
  bool erase = false;
};

// Guarded by S().mu like every table of the window system.
std::unordered_map<Window, InvalidArea>& Areas() {
  static auto* areas = new std::unordered_map<Window, InvalidArea>;
  return *areas;
}

// Zero or negative width or height counts as empty; for example, {5,5,5,10} is empty.
bool Empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Gives a bounding box, not an exact union, and ignores empty operands so an area that is still
// empty takes the new rect unchanged. For example, {0,0,10,10} and {20,0,30,5} give {0,0,30,10}.
Rect Union(const Rect& a, const Rect& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

bool Covers(const Rect& outer, const Rect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// Under the lock: visible with every ancestor.
bool ShownUnderLock(Window w) REQUIRES(S().mu) {
  // Walks up through the parents. It fails on the first window without WS_VISIBLE or on a parent
  // id that no longer resolves, and succeeds at the top-level window.
  for (WindowObj* o = Find(w); o != nullptr; o = o->parent != 0 ? Find(o->parent) : nullptr) {
    if ((o->style & WS_VISIBLE) == 0) return false;
    if (o->parent == 0) return true;
  }
  return false;
}

}  // namespace

bool TakePaint(uint32_t thread, Window filter, uint32_t min, uint32_t max, Msg* out) {
  // A 0,0 range accepts any message; otherwise WM_PAINT must lie within [min, max].
  if (!(min == 0 && max == 0) && (WM_PAINT < min || WM_PAINT > max)) return false;
  auto& areas = Areas();
  // Drops entries of destroyed windows while scanning and returns the first match in the map's
  // order. The area is not removed here, so WM_PAINT keeps coming until BeginPaint or ValidateRect
  // clears it.
  for (auto it = areas.begin(); it != areas.end();) {
    WindowObj* o = Find(it->first);
    if (o == nullptr) {
      it = areas.erase(it);
      continue;
    }
    const bool matches = filter == 0 || it->first == filter || IsDescendant(filter, it->first);
    // The filter matches the window itself or any of its descendants.
    if (o->thread == thread && matches && !Empty(it->second.rect) && ShownUnderLock(it->first)) {
      *out = Msg{it->first, WM_PAINT, 0, 0, NowMs(), S().cursor};
      return true;
    }
    ++it;
  }
  return false;
}

}  // namespace detail

using namespace detail;

bool InvalidateRect(Window w, const Rect* rect, bool erase) {
  {
    Guard lk(S().mu);
    WindowObj* o = FindOrFail(w);
    if (o == nullptr) return false;
    const Rect client{0, 0, o->cx, o->cy};
    // A null rect means the whole client area. The rect is clipped to 0..cx by 0..cy, so with
    // cx=100 the rect {-10,20,150,40} becomes {0,20,100,40}.
    Rect r = rect != nullptr ? *rect : client;
    r = Rect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, client.right),
             std::min(r.bottom, client.bottom)};
    // A rect that is empty after clipping still succeeds, and nothing is recorded.
    if (Empty(r)) return true;
    InvalidArea& a = Areas()[w];
    a.rect = Union(a.rect, r);
    // Once set, the erase request stays until BeginPaint takes the area.
    a.erase = a.erase || erase;
    // The owner's message wait may now have a paint to make.
    if (auto q = QueueOf(o->thread)) q->cv.NotifyAll();
  }
  return true;
}

bool ValidateRect(Window w, const Rect* rect) {
  Guard lk(S().mu);
  if (FindOrFail(w) == nullptr) return false;
  auto it = Areas().find(w);
  if (it == Areas().end()) return true;
  // A rect that does not cover the whole area leaves it unchanged; validation never shrinks an
  // area, it only removes it.
  if (rect == nullptr || Covers(*rect, it->second.rect)) Areas().erase(it);
  return true;
}

bool GetUpdateRect(Window w, Rect* out, bool) {
  Guard lk(S().mu);
  if (FindOrFail(w) == nullptr) return false;
  auto it = Areas().find(w);
  const bool invalid = it != Areas().end() && !Empty(it->second.rect);
  if (out != nullptr) *out = invalid ? it->second.rect : Rect{};
  return invalid;
}

bool UpdateWindow(Window w) {
  bool invalid = false;
  {
    Guard lk(S().mu);
    if (FindOrFail(w) == nullptr) return false;
    auto it = Areas().find(w);
    // The lock is released before SendMessage, so the paint handler can call functions here that
    // take the same lock, such as BeginPaint.
    invalid = it != Areas().end() && !Empty(it->second.rect) && ShownUnderLock(w);
  }
  if (invalid) SendMessage(w, WM_PAINT, 0, 0);
  return true;
}

Dc BeginPaint(Window w, PaintStruct* ps) {
  if (ps == nullptr) return 0;
  InvalidArea area;
  {
    Guard lk(S().mu);
    if (FindOrFail(w) == nullptr) return 0;
    // The area is taken and erased under the lock, so an invalidation that arrives after this
    // point starts a new area.
    auto it = Areas().find(w);
    if (it != Areas().end()) {
      area = it->second;
      Areas().erase(it);
    }
  }
  ps->dc = GetDC(w);
  ps->paint = area.rect;
  ps->erase = false;
  // WM_ERASEBKGND is sent only when an erase was requested. ps->erase becomes true when the
  // handler returns 0, meaning it did not erase.
  if (area.erase) {
    ps->erase = SendMessage(w, WM_ERASEBKGND, ps->dc, 0) == 0;
  }
  return ps->dc;
}

bool EndPaint(Window w, const PaintStruct* ps) {
  if (ps == nullptr) return false;
  // Only the DC is released; the invalid area was already cleared by BeginPaint.
  ReleaseDC(w, ps->dc);
  return true;
}

}  // namespace winsys
