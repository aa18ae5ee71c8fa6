// Windows: creation and destruction with their notifications, the parent/owner tree and
// z-order, positions and showing, window fields, texts, finding and enumerating, the
// default window procedure and properties.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string_view>

#include "standins/winsys/atom_table.h"
#include "standins/winsys/desktop.h"
#include "standins/winsys/desktop_user.h"
#include "standins/winsys/internal.h"
#include "standins/winsys/winsys_gdi.h"

namespace winsys {
namespace detail {
namespace {

// Keeps the low 16 bits of lo and shifts hi into the high half, cutting the result to 32 bits
// before widening. Because of that cut, it is zero-extended rather than sign-extended. Example:
// MakeLong(640, 480) is 480 * 65536 + 640 = 31457920, and a lo of 70000 keeps only 70000 & 0xFFFF
// = 4464.
inline LParam MakeLong(uint32_t lo, uint32_t hi) {
  return static_cast<LParam>(static_cast<uint32_t>((lo & 0xFFFF) | (hi << 16)));
}

// A window with a parent uses that parent's children list, but only while the parent record still
// exists. A top-level window, or a child whose parent record is gone, falls back to the top-level
// list.
std::vector<Window>& Siblings(WindowObj* o) REQUIRES(S().mu) {
  if (o->parent != 0) {
    if (WindowObj* p = Find(o->parent)) return p->children;
  }
  return S().topLevel;
}

// Siblings follows o->parent, so this must run before parent is changed; otherwise the handle
// would stay behind in the old list. It removes every copy of the handle, not just the first.
void Unlink(WindowObj* o) REQUIRES(S().mu) {
  auto& list = Siblings(o);
  list.erase(std::remove(list.begin(), list.end(), o->handle), list.end());
}

// Unknown handles count as not topmost.
bool IsTopmost(Window w) REQUIRES(S().mu) {
  WindowObj* o = Find(w);
  return o && (o->exStyle & WS_EX_TOPMOST) != 0;
}

// Places o in its sibling list: after `after`, or at the top/bottom of its band (top-level
// windows keep topmost ones above the others).
void Place(WindowObj* o, Window after) REQUIRES(S().mu) {
  // The window is taken out first, so the positions below are indexes into the list without it.
  // Placing a window after itself then finds no anchor and falls back to the start of its band.
  auto& list = Siblings(o);
  list.erase(std::remove(list.begin(), list.end(), o->handle), list.end());
  bool topLevel = o->parent == 0;
  bool topmost = topLevel && (o->exStyle & WS_EX_TOPMOST);
  // Place relies on the topmost top-level windows forming an unbroken run at the front of the
  // list. Non-topmost windows start just after that run. Children and topmost windows start at
  // index 0.
  auto bandStart = [&]() REQUIRES(S().mu) -> size_t {
    if (!topLevel || topmost) return 0;
    size_t i = 0;
    while (i < list.size() && IsTopmost(list[i])) ++i;
    return i;
  };
  // For a topmost window the band ends where the topmost run ends; for anything else it is the
  // whole list. Example: in [T1, T2, N1] a topmost window sent to the bottom lands at index 2,
  // ahead of N1.
  auto bandEnd = [&]() REQUIRES(S().mu) -> size_t {
    if (!topLevel || !topmost) return list.size();
    size_t i = 0;
    while (i < list.size() && IsTopmost(list[i])) ++i;
    return i;
  };
  size_t pos;
  // The topmost and no-topmost requests only pick the top of the band here. SetWindowPos changes
  // WS_EX_TOPMOST before calling Place, so the band is already the new one.
  if (after == kHwndTop || after == kHwndTopmost || after == kHwndNoTopmost) {
    pos = bandStart();
  } else if (after == kHwndBottom) {
    pos = bandEnd();
  } else {
    auto it = std::find(list.begin(), list.end(), after);
    // An anchor that is not in this list counts as a top request; otherwise the window goes just
    // after the anchor. The clamp keeps it inside its own band. Example: a non-topmost window
    // placed after T1 in [T1, T2, N1] gets position 1, clamped up to 2.
    pos = it == list.end() ? bandStart() : static_cast<size_t>(it - list.begin()) + 1;
    pos = std::clamp(pos, bandStart(), bandEnd());
  }
  // The cast to long makes the iterator offset signed.
  list.insert(list.begin() + static_cast<long>(pos), o->handle);
}

// Collects the parent before its children, depth first. It iterates over a copy of each children
// vector, so the list it walks does not change under it. A handle with no record is skipped
// together with everything below it.
void CollectSubtree(Window w, std::vector<Window>& preorder) REQUIRES(S().mu) {
  WindowObj* o = Find(w);
  if (!o) return;
  preorder.push_back(w);
  for (Window c : std::vector<Window>(o->children)) CollectSubtree(c, preorder);
}

// Any window's properties changed: a thread's last property read and its window copies are
// taken again (internal.h).
void PropertiesChanged() REQUIRES(S().mu) { WindowsChanged(); }

// Removes a window record (its subtree must be gone already).
void Erase(Window w) REQUIRES(S().mu) {
  // The record is unlinked and its messages, timers, icons and menus are dropped before it leaves
  // the map. After that, no queue, timer or menu entry keeps naming the handle.
  State& s = S();
  auto it = s.windows.find(w);
  if (it == s.windows.end()) return;
  WindowObj* o = it->second.get();
  Unlink(o);
  // Undoes the count taken in CreateWindow, so the class knows how many of its windows still
  // exist.
  if (o->cls) o->cls->windows--;
  DropWindowMessages(w);
  DropWindowTimers(w);
  DropWindowIcons(w);
  // Only a non-child owns a menu bar; for a child, menuOrId was stored as the id, so 0 is passed
  // in its place.
  DropWindowMenus(w, (o->style & WS_CHILD) ? 0 : o->menu, o->sysMenu);
  // Clears active, focus and capture in every thread's queue, because another thread's queue may
  // still hold this window.
  for (auto& [tid, q] : s.queues) {
    if (q->active == w) q->active = 0;
    if (q->focus == w) q->focus = 0;
    if (q->capture == w) q->capture = 0;
  }
  if (s.foreground == w) s.foreground = 0;
  s.windows.erase(it);
  // Bumps the window generation, so cached property reads and thread window copies made before the
  // erase no longer match.
  PropertiesChanged();
}

// Sends synchronously and ignores whether the send succeeded. Callers get whatever result
// SendInternal returns.
LResult Notify(Window w, uint32_t msg, WParam wp, LParam lp) {
  bool ok = false;
  return SendInternal(w, msg, wp, lp, &ok, -1);
}

}  // namespace

// Walks the parent chain upward from w; a window is never its own descendant, and an unknown w
// gives false. It takes no lock; the callers here hold S().mu when they use it.
bool IsDescendant(Window ancestor, Window w) {
  WindowObj* o = Find(w);
  while (o && o->parent != 0) {
    if (o->parent == ancestor) return true;
    o = Find(o->parent);
  }
  return false;
}

// Returns a copy of the top-level list and takes no lock itself.
std::vector<Window> TopLevelSnapshot() { return S().topLevel; }

namespace {

// The screen record's view of the top-level windows: a line when one appears on the screen
// and when the title of one on the screen changes. Dialogs and message boxes have lines of
// their own. Called one list at a time (PublishTopLevel).
void RecordShownWindows(const std::vector<desktop::TopEntry>& list) {
  // Allocated once and never destroyed, so the map is still usable while the program exits. It
  // holds the visible windows of the last list and their titles.
  static auto* onScreen = new std::map<Window, std::string>;  // visible windows, their titles
  std::map<Window, std::string> now;
  for (const desktop::TopEntry& e : list) {
    // Hidden windows and dialog-class windows are left out of the new map. So a window that is
    // hidden and then shown again gets a fresh "shown" line.
    if (!e.visible || e.className == "#32770") continue;
    now[e.window] = e.title;
    auto was = onScreen->find(e.window);
    if (was == onScreen->end()) {
      desktop::Screen("window shown: " + e.title);
    } else if (was->second != e.title) {
      desktop::Screen("window title: " + e.title);
    }
  }
  // Windows missing from the new list drop out here, forgetting their titles.
  onScreen->swap(now);
}

}  // namespace

void PublishTopLevel() {
  // One list at a time, so that an older list never replaces a newer one.
  static std::mutex* order = new std::mutex;
  std::lock_guard<std::mutex> hold(*order);
  std::vector<desktop::TopEntry> list;
  {
    Guard lk(S().mu);
    // The list is built under S().mu, but it is published and recorded with only the ordering
    // mutex held. That keeps desktop work outside the state lock.
    for (Window w : S().topLevel) {
      WindowObj* o = Find(w);
      // Windows still inside their creation messages, or being destroyed, are left out, matching
      // the filter TopLevelOrder uses.
      if (!o || !o->created || o->destroying) continue;
      desktop::TopEntry e;
      e.window = w;
      e.thread = o->thread;
      e.pid = S().pid;
      e.visible = (o->style & WS_VISIBLE) != 0;
      e.className = o->cls->name;
      e.title = o->text;
      e.minimised = (o->style & WS_MINIMIZE) != 0;
      e.topmost = (o->exStyle & WS_EX_TOPMOST) != 0;
      list.push_back(std::move(e));
    }
  }
  // Publishing before recording means the screen lines follow the order in which lists reach the
  // desktop.
  desktop::Publish(list);
  RecordShownWindows(list);
}

// Called with S().mu held, as the annotated lambdas require. It returns whether the thread had at
// least one top-level window, so the caller knows the published list changed.
bool TeardownThreadWindows(uint32_t tid) {
  State& s = S();
  std::vector<Window> mine;
  bool topLevel = false;
  for (auto& [h, o] : s.windows) {
    if (o->thread != tid) continue;
    mine.push_back(h);
    if (o->parent == 0) topLevel = true;
  }
  // Children first so that every record is unlinked from a live parent.
  std::sort(mine.begin(), mine.end(), [&](Window a, Window b) REQUIRES(S().mu) {
    auto depth = [&](Window w) REQUIRES(S().mu) {
      int d = 0;
      for (WindowObj* o = Find(w); o && o->parent; o = Find(o->parent)) ++d;
      return d;
    };
    return depth(a) > depth(b);
  });
  for (Window w : mine) {
    if (WindowObj* o = Find(w)) {
      // Children of other threads lose their parent with it.
      for (Window c : std::vector<Window>(o->children)) Erase(c);
    }
    Erase(w);
  }
  return topLevel;
}

}  // namespace detail

using namespace detail;

namespace {

// Builds a handle from the desktop's block number in the high 16 bits and a wrapping 16-bit
// counter in the low bits. Example: block 3 and counter 7 give 3 * 65536 + 7 = 196615.
Window NewHandle() REQUIRES(S().mu) {
  State& s = S();
  if (s.handleBlock == 0) s.handleBlock = desktop::HandleBlock();
  for (int tries = 0; tries < 0x10000; ++tries) {
    s.nextLocalHandle = (s.nextLocalHandle + 1) & 0xFFFF;
    // Counter value 0 is skipped after a wrap.
    if (s.nextLocalHandle == 0) continue;
    Window h = (s.handleBlock << 16) | s.nextLocalHandle;
    // Refuses the broadcast handle, any value that fits in 16 bits (as when the block is 0) and
    // handles in use. After 0x10000 failed tries it returns 0, which CreateWindow reports as out
    // of memory.
    if (h != kHwndBroadcast && h > 0xFFFF && !s.windows.count(h)) return h;
  }
  return 0;
}

// Sends WM_PARENTNOTIFY up the chain of parents of a child window.
void ParentNotify(Window child, uint32_t event) {
  // Climbs one level per pass. It stops at the first window on the path that is not a child, has
  // no parent, or carries WS_EX_NOPARENTNOTIFY. The lock is dropped before each send so the
  // parent's procedure may call back in.
  Window cur = child;
  for (;;) {
    Window parent;
    uintptr_t id;
    {
      Guard lk(S().mu);
      WindowObj* o = Find(cur);
      if (!o || !(o->style & WS_CHILD) || (o->exStyle & WS_EX_NOPARENTNOTIFY) || o->parent == 0)
        return;
      parent = o->parent;
      WindowObj* c = Find(child);
      // The child's id is read again on each pass; if the child has been destroyed meanwhile, the
      // id sent is 0.
      id = c ? c->id : 0;
    }
    // wParam carries the event in its low word and the child's id in its high word; lParam is
    // always the original child, not the current level.
    Notify(parent, WM_PARENTNOTIFY, static_cast<WParam>(MakeLong(event, static_cast<uint32_t>(id))),
           static_cast<LParam>(child));
    cur = parent;
  }
}

// Final removal of a destroyed subtree: WM_NCDESTROY children first, then the window.
void FinishDestroy(Window w) {
  // The children are copied under the lock and the recursion runs without it. So the deepest
  // windows get WM_NCDESTROY first, and the given window gets it last.
  std::vector<Window> children;
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    if (!o) return;
    children = o->children;
  }
  for (Window c : children) FinishDestroy(c);
  // Delivered with no lock held, because the handler may call other window functions.
  Deliver(w, WM_NCDESTROY, 0, 0);
  Menu bar = 0, sys = 0;
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    // The WM_NCDESTROY handler may itself have removed the record, so the lookup is repeated.
    if (!o) return;
    if (!(o->style & WS_CHILD)) bar = o->menu;
    sys = o->sysMenu;
    // Marked before Erase so that, until the record goes, its state shows that WM_NCDESTROY has
    // been sent.
    o->ncDestroyed = true;
    Erase(w);
  }
  // Menus are destroyed after the state lock is released.
  DestroyWindowMenus(w, bar, sys);
}

}  // namespace

Window CreateWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, Window parent,
                    uintptr_t menuOrId, Instance instance, void* param) {
  // Makes sure the system classes exist before the class lookup below.
  RegisterSystemClasses();
  // Gives the calling thread its queue; the new window's thread id is taken from it.
  auto q = CurrentQueue();
  if (className == nullptr) {
    SetError(kErrInvalidParameter);
    return 0;
  }
  // A top-level window without a menu gets its class's menu from the resources; it goes again
  // when no window is made.
  Menu classLoaded = 0;
  // Only a top-level window that names no menu loads its class's menu. The loaded handle is also
  // kept in classLoaded, so the failure paths below can drop it again.
  if (!(style & WS_CHILD) && menuOrId == 0) {
    std::string classMenu;
    Instance classModule = nullptr;
    {
      Guard lk(S().mu);
      auto cls = FindClass(className);
      if (cls && cls->wc.menuName) {
        classMenu = cls->menuName;
        classModule = cls->wc.instance;
      }
    }
    if (!classMenu.empty()) menuOrId = classLoaded = LoadMenu(classModule, classMenu.c_str());
  }
  State& s = S();
  Window h;
  bool wantVisible = (style & WS_VISIBLE) != 0;
  CreateStruct cs{};
  {
    Guard lk(S().mu);
    auto cls = FindClass(className);
    if (!cls) {
      SetError(kErrCannotFindClass);
      return 0;
    }
    Window owner = 0;
    // A child needs an existing parent. A zero parent is reported with its own error, as a child
    // style on a window with no parent.
    if (style & WS_CHILD) {
      if (!Find(parent)) {
        SetError(parent ? kErrInvalidWindowHandle : kErrTopLevelWithChildStyle);
        return 0;
      }
    } else if (parent != 0) {
      WindowObj* p = FindOrFail(parent);
      if (!p) {
        DropWindowMenus(0, classLoaded, 0);
        return 0;
      }
      // The owner of a top-level window is always top-level.
      while (p->parent != 0) p = Find(p->parent);
      owner = p->handle;
      parent = 0;
    }
    h = NewHandle();
    if (h == 0) {
      DropWindowMenus(0, classLoaded, 0);
      SetError(kErrNotEnoughMemory);
      return 0;
    }
    auto o = std::make_unique<WindowObj>();
    o->handle = h;
    o->cls = cls;
    o->proc = cls->wc.proc;
    // WS_VISIBLE is removed, so the window stays hidden through its creation messages. ShowWindow
    // shows it at the end when the caller asked for it.
    o->style = style & ~WS_VISIBLE;
    // A window with neither WS_CHILD nor WS_POPUP always gets WS_CLIPSIBLINGS and WS_CAPTION.
    if (!(style & (WS_CHILD | WS_POPUP))) o->style |= WS_CLIPSIBLINGS | WS_CAPTION;
    o->exStyle = exStyle;
    o->parent = (style & WS_CHILD) ? parent : 0;
    o->owner = owner;
    o->instance = instance;
    // The class's extra window bytes start zeroed; GetWindowLongPtr and SetWindowLongPtr index
    // into them.
    o->extra.assign(static_cast<size_t>(cls->wc.windowExtra), 0);
    // kUseDefault for a position or size becomes 0.
    o->x = x == kUseDefault ? 0 : x;
    o->y = y == kUseDefault ? 0 : y;
    o->cx = width == kUseDefault ? 0 : width;
    o->cy = height == kUseDefault ? 0 : height;
    // The same argument is the control id for a child and the menu handle for any other window.
    if (style & WS_CHILD)
      o->id = menuOrId;
    else
      o->menu = static_cast<Menu>(menuOrId);
    o->thread = q->tid;
    cls->windows++;
    WindowObj* raw = o.get();
    s.windows[h] = std::move(o);
    // The window enters its sibling list at the top of its band before the hook runs, so the hook
    // already finds it in z-order.
    Place(raw, kHwndTop);
    cs.createParams = param;
    cs.instance = instance;
    cs.menu = static_cast<Menu>(menuOrId);
    // A top-level window's creation data names its owner as the parent.
    cs.parent = (style & WS_CHILD) ? parent : owner;
    cs.x = raw->x;
    cs.y = raw->y;
    cs.cx = raw->cx;
    cs.cy = raw->cy;
    cs.style = static_cast<int32_t>(style);
    cs.name = title;
    cs.className = className;
    cs.exStyle = exStyle;
  }
  // The creation hook sees the window before it is complete and may refuse it.
  CbtCreateWnd cbt{&cs, kHwndTop};
  // A nonzero hook result refuses the window. Its record is erased without any WM_NCCREATE or
  // WM_NCDESTROY being sent.
  if (CallHooks(WH_CBT, HCBT_CREATEWND, h, reinterpret_cast<LParam>(&cbt)) != 0) {
    Guard lk(S().mu);
    if (WindowObj* o = Find(h)) o->ncDestroyed = true;
    Erase(h);
    SetError(kErrInvalidWindowHandle);
    return 0;
  }
  {
    Guard lk(S().mu);
    WindowObj* o = Find(h);
    if (!o) return 0;
    // The hook may have changed the position and size in the creation data, so those values
    // replace the ones stored earlier.
    o->x = cs.x;
    o->y = cs.y;
    o->cx = cs.cx;
    o->cy = cs.cy;
    // The window is placed again only when the hook changed the insert-after value.
    if (cbt.insertAfter != kHwndTop) Place(o, cbt.insertAfter);
  }
  // A zero answer to WM_NCCREATE ends creation. FinishDestroy then sends only WM_NCDESTROY, with
  // no WM_DESTROY.
  if (!Deliver(h, WM_NCCREATE, 0, reinterpret_cast<LParam>(&cs))) {
    FinishDestroy(h);
    return 0;
  }
  Rect rc{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
  // The calculated rectangle is not read back.
  Deliver(h, WM_NCCALCSIZE, 0, reinterpret_cast<LParam>(&rc));
  // Only -1 from WM_CREATE refuses the window; it then goes through the full DestroyWindow path,
  // including WM_DESTROY.
  if (Deliver(h, WM_CREATE, 0, reinterpret_cast<LParam>(&cs)) == -1) {
    DestroyWindow(h);
    return 0;
  }
  {
    Guard lk(S().mu);
    WindowObj* o = Find(h);
    if (!o) return 0;  // destroyed by its own creation messages
    // Until this flag is set, searches, enumerations and published lists all skip the window.
    o->created = true;
  }
  // The size kind follows the requested style; WS_MINIMIZE wins over WS_MAXIMIZE.
  uint32_t sizeKind = (style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                      : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                              : SIZE_RESTORED;
  Deliver(h, WM_SIZE, sizeKind,
          MakeLong(static_cast<uint32_t>(cs.cx), static_cast<uint32_t>(cs.cy)));
  Deliver(h, WM_MOVE, 0, MakeLong(static_cast<uint32_t>(cs.x), static_cast<uint32_t>(cs.y)));
  if (style & WS_CHILD) ParentNotify(h, WM_CREATE);
  // The handlers of the messages above may have destroyed the window.
  if (!IsWindow(h)) return 0;
  if (wantVisible) {
    // Children and WS_EX_NOACTIVATE windows are shown without taking activation.
    bool noActivate = (style & WS_CHILD) || (exStyle & WS_EX_NOACTIVATE);
    ShowWindow(h, noActivate ? SW_SHOWNA : SW_SHOW);
  }
  // Every new top-level window is published, even a hidden one, so other processes see it.
  if (!(style & WS_CHILD)) PublishTopLevel();
  return IsWindow(h) ? h : 0;
}

bool DestroyWindow(Window w) {
  // Gives the calling thread its queue.
  CurrentQueue();
  State& s = S();
  bool topLevel;
  {
    Guard lk(S().mu);
    WindowObj* o = FindOrFail(w);
    if (!o) return false;
    // Only the owning thread may destroy a window.
    if (o->thread != ThisThread()) {
      SetError(kErrAccessDenied);
      return false;
    }
    // A window already being destroyed refuses a second DestroyWindow, for example one made from
    // its own WM_DESTROY handler.
    if (o->destroying) return false;
    topLevel = !(o->style & WS_CHILD);
  }
  if (CallHooks(WH_CBT, HCBT_DESTROYWND, w, 0) != 0) return false;
  // Owned windows go first.
  std::vector<Window> owned;
  {
    Guard lk(S().mu);
    for (Window t : s.topLevel) {
      WindowObj* o = Find(t);
      // Only owned windows of the calling thread are destroyed here, each through its own full
      // DestroyWindow. Owned windows of other threads are left alone.
      if (o && o->owner == w && !o->destroying && o->thread == ThisThread()) owned.push_back(t);
    }
  }
  for (Window t : owned) DestroyWindow(t);
  // The style check also catches a window that has WS_VISIBLE itself but sits under a hidden
  // parent, which IsWindowVisible reports as hidden.
  if (IsWindowVisible(w) || (IsWindow(w) && (GetWindowLongPtr(w, GWL_STYLE) & WS_VISIBLE))) {
    SetWindowPos(w, 0, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!topLevel) ParentNotify(w, WM_DESTROY);
  std::vector<Window> subtree;
  {
    Guard lk(S().mu);
    // The hooks and messages above may already have removed the window.
    if (!Find(w)) return true;
    CollectSubtree(w, subtree);
    // Every window in the subtree is marked before any WM_DESTROY goes out. Nested destroy calls
    // on them then return false, and searches and enumerations skip them.
    for (Window c : subtree)
      if (WindowObj* o = Find(c)) o->destroying = true;
  }
  OnWindowGone(w);
  // WM_DESTROY goes to the window, then down its children; WM_NCDESTROY comes back up.
  for (size_t i = 0; i < subtree.size(); ++i) {
    // The root passed through the destroy hook already, so only descendants are offered to it
    // here.
    if (i > 0) CallHooks(WH_CBT, HCBT_DESTROYWND, subtree[i], 0);
    // Delivered parent before children, in the order CollectSubtree produced.
    Deliver(subtree[i], WM_DESTROY, 0, 0);
  }
  for (Window c : subtree) DropWindowHotKeys(c, 0);
  FinishDestroy(w);
  // Only a top-level window's removal changes the published list.
  if (topLevel) PublishTopLevel();
  return true;
}

bool IsWindow(Window w) {
  // The thread's window copy is checked before S().mu is taken.
  if (SnapshotOf(w)) return true;
  {
    Guard lk(S().mu);
    if (Find(w)) return true;
  }
  // A handle from this process's own block that has no record is a destroyed window, so the
  // desktop is not asked about it.
  if (w == 0 || desktop::IsOwnHandle(w)) return false;
  desktop::TopEntry e;
  return desktop::ForeignWindow(w, &e);
}

// Own windows need WS_VISIBLE on themselves and on every ancestor. Example: a visible child of a
// hidden parent reports false. Windows of other processes use their published visible flag.
bool IsWindowVisible(Window w) {
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    if (o) {
      for (; o; o = o->parent ? Find(o->parent) : nullptr)
        if (!(o->style & WS_VISIBLE)) return false;
      return true;
    }
  }
  desktop::TopEntry e;
  return w != 0 && !desktop::IsOwnHandle(w) && desktop::ForeignWindow(w, &e) && e.visible;
}

// Only this process's windows are looked up; unknown handles report false.
bool IsWindowEnabled(Window w) {
  Guard lk(S().mu);
  WindowObj* o = Find(w);
  return o && !(o->style & WS_DISABLED);
}

bool IsIconic(Window w) {
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    if (o) return (o->style & WS_MINIMIZE) != 0;
  }
  desktop::TopEntry e;
  return w != 0 && !desktop::IsOwnHandle(w) && desktop::ForeignWindow(w, &e) && e.minimised;
}

bool IsZoomed(Window w) {
  Guard lk(S().mu);
  WindowObj* o = Find(w);
  return o && (o->style & WS_MAXIMIZE);
}

// The climb stops at the first window without WS_CHILD, so an owner never counts as a parent.
bool IsChild(Window parent, Window w) {
  Guard lk(S().mu);
  WindowObj* o = Find(w);
  while (o && (o->style & WS_CHILD) && o->parent) {
    if (o->parent == parent) return true;
    o = Find(o->parent);
  }
  return false;
}

// Returns whether the window was disabled before the call; an unknown handle returns false.
bool EnableWindow(Window w, bool enable) {
  bool wasDisabled;
  {
    Guard lk(S().mu);
    WindowObj* o = FindOrFail(w);
    if (!o) return false;
    wasDisabled = (o->style & WS_DISABLED) != 0;
    // With no change in state, nothing else happens and WM_ENABLE is not sent.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable)
      o->style &= ~WS_DISABLED;
    else
      o->style |= WS_DISABLED;
    if (!enable) {
      auto q = QueueOf(o->thread);
      // Disabling a window takes the focus away from it and from any of its descendants in its
      // thread's queue.
      if (q && (q->focus == w || IsDescendant(w, q->focus))) q->focus = 0;
    }
  }
  Notify(w, WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

bool SetWindowPos(Window w, Window insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                  uint32_t flags) {
  WindowPos pos{w, insertAfter, x, y, cx, cy, flags};
  bool wasVisible;
  {
    Guard lk(S().mu);
    WindowObj* o = FindOrFail(w);
    if (!o) return false;
    wasVisible = (o->style & WS_VISIBLE) != 0;
    // With the no-move or no-size flags, the current values are filled in, so the
    // WM_WINDOWPOSCHANGING handler sees the real geometry.
    if (flags & SWP_NOMOVE) {
      pos.x = o->x;
      pos.y = o->y;
    }
    if (flags & SWP_NOSIZE) {
      pos.cx = o->cx;
      pos.cy = o->cy;
    }
  }
  // The handler may rewrite every field of pos, including the flags; everything below works from
  // its version.
  if (!(flags & SWP_NOSENDCHANGING))
    Notify(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LParam>(&pos));
  bool topLevel, activate = false;
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    if (!o) return false;
    uint32_t f = pos.flags;
    // Changes are judged against the stored values before they are overwritten.
    bool moved = !(f & SWP_NOMOVE) && (pos.x != o->x || pos.y != o->y);
    bool sized = !(f & SWP_NOSIZE) && (pos.cx != o->cx || pos.cy != o->cy);
    if (!(f & SWP_NOMOVE)) {
      o->x = pos.x;
      o->y = pos.y;
    }
    if (!(f & SWP_NOSIZE)) {
      o->cx = pos.cx;
      o->cy = pos.cy;
    }
    // An unchanged position or size adds its no-change flag. DefWindowProc's WM_WINDOWPOSCHANGED
    // then sends WM_MOVE or WM_SIZE only for real changes. Example: MoveWindow to the current
    // rectangle sends neither.
    if (!moved) f |= SWP_NOMOVE;
    if (!sized) f |= SWP_NOSIZE;
    if (!(f & SWP_NOZORDER)) {
      // The topmost style is switched before Place, so Place picks the band of the new style;
      // children ignore both requests.
      if (pos.insertAfter == kHwndTopmost && o->parent == 0) o->exStyle |= WS_EX_TOPMOST;
      if (pos.insertAfter == kHwndNoTopmost && o->parent == 0) o->exStyle &= ~WS_EX_TOPMOST;
      Place(o, pos.insertAfter);
    }
    if (f & SWP_SHOWWINDOW) o->style |= WS_VISIBLE;
    if (f & SWP_HIDEWINDOW) o->style &= ~WS_VISIBLE;
    pos.flags = f;
    topLevel = !(o->style & WS_CHILD);
    // Activation is only for a top-level window of the calling thread that ends up visible. It
    // also needs no no-activate or hide flag and no WS_EX_NOACTIVATE.
    activate = topLevel && !(f & SWP_NOACTIVATE) && !(f & SWP_HIDEWINDOW) &&
               (o->style & WS_VISIBLE) && o->thread == ThisThread() &&
               !(o->exStyle & WS_EX_NOACTIVATE);
  }
  Notify(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LParam>(&pos));
  if (activate) SetActiveWindow(w);
  // Only hiding a window that was visible counts as the window going away.
  if ((pos.flags & SWP_HIDEWINDOW) && wasVisible) OnWindowGone(w);
  // The list is republished when a top-level window's visibility or z-order may have changed; a
  // pure move or resize does not republish.
  if (topLevel && ((pos.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) || !(pos.flags & SWP_NOZORDER)))
    PublishTopLevel();
  return true;
}

bool MoveWindow(Window w, int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint) {
  // The insert-after argument is unused because SWP_NOZORDER is set.
  return SetWindowPos(w, 0, x, y, cx, cy,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

bool BringWindowToTop(Window w) {
  // Neither SWP_NOZORDER nor SWP_NOACTIVATE is set, so a top-level window of this thread is also
  // activated.
  return SetWindowPos(w, kHwndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was visible before the call.
bool ShowWindow(Window w, int cmd) {
  uint32_t style;
  bool child;
  {
    Guard lk(S().mu);
    WindowObj* o = FindOrFail(w);
    if (!o) return false;
    style = o->style;
    child = (o->style & WS_CHILD) != 0;
  }
  bool wasVisible = (style & WS_VISIBLE) != 0;
  if (cmd == SW_HIDE) {
    // Hiding a hidden window sends nothing and returns false.
    if (!wasVisible) return false;
    Notify(w, WM_SHOWWINDOW, 0, 0);
    SetWindowPos(w, 0, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
  }
  // Starts from the current minimised or maximised state, which SW_SHOW and SW_SHOWNA keep.
  uint32_t newState = style & (WS_MINIMIZE | WS_MAXIMIZE);
  // Only top-level windows are activated by default.
  bool activate = !child;
  switch (cmd) {
    case SW_SHOWMINIMIZED: newState = WS_MINIMIZE; break;
    case SW_MINIMIZE:
      newState = WS_MINIMIZE;
      activate = false;
      break;
    case SW_SHOWMINNOACTIVE:
      newState = WS_MINIMIZE;
      activate = false;
      break;
    case SW_SHOWMAXIMIZED: newState = WS_MAXIMIZE; break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT: newState = 0; break;
    case SW_SHOWNOACTIVATE:
      newState = 0;
      activate = false;
      break;
    case SW_SHOWNA: activate = false; break;
    case SW_SHOW: break;
    // Any other command sets an error and changes nothing.
    default: SetError(kErrInvalidParameter); return wasVisible;
  }
  bool stateChange = newState != (style & (WS_MINIMIZE | WS_MAXIMIZE));
  // The min/max hook is consulted only when the state actually changes, and it can veto the whole
  // call.
  if (stateChange && CallHooks(WH_CBT, HCBT_MINMAX, w, cmd) != 0) return wasVisible;
  // WM_SHOWWINDOW is sent only when the window was hidden.
  if (!wasVisible) Notify(w, WM_SHOWWINDOW, 1, 0);
  if (stateChange) {
    Guard lk(S().mu);
    if (WindowObj* o = Find(w)) o->style = (o->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | newState;
  }
  SetWindowPos(
      w, 0, 0, 0, 0, 0,
      SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | (activate ? 0 : SWP_NOACTIVATE | SWP_NOZORDER));
  if (stateChange) {
    int32_t cx = 0, cy = 0;
    {
      Guard lk(S().mu);
      if (WindowObj* o = Find(w)) {
        cx = o->cx;
        cy = o->cy;
      }
    }
    uint32_t kind = newState == WS_MINIMIZE   ? SIZE_MINIMIZED
                    : newState == WS_MAXIMIZE ? SIZE_MAXIMIZED
                                              : SIZE_RESTORED;
    // Reports the stored size, which the state change does not alter.
    Notify(w, WM_SIZE, kind, MakeLong(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy)));
    // A minimised window gives up the activation.
    if (newState == WS_MINIMIZE && (cmd == SW_MINIMIZE)) OnWindowGone(w);
    // Only a state change of a top-level window republishes here; the SetWindowPos above already
    // republishes a change in visibility.
    if (!child) PublishTopLevel();
  }
  return wasVisible;
}

// Adds the stored offsets of every ancestor to the window's own. Example: a child at (5, 5) inside
// a top-level window at (100, 50) gives left 105 and top 55, with the width and height added on.
bool GetWindowRect(Window w, Rect* out) {
  if (!out) return false;
  Guard lk(S().mu);
  WindowObj* o = FindOrFail(w);
  if (!o) return false;
  int32_t x = o->x, y = o->y;
  for (WindowObj* p = o->parent ? Find(o->parent) : nullptr; p;
       p = p->parent ? Find(p->parent) : nullptr) {
    x += p->x;
    y += p->y;
  }
  *out = Rect{x, y, x + o->cx, y + o->cy};
  return true;
}

bool GetClientRect(Window w, Rect* out) {
  if (!out) return false;
  Guard lk(S().mu);
  WindowObj* o = FindOrFail(w);
  if (!o) return false;
  *out = Rect{0, 0, o->cx, o->cy};
  return true;
}

// A child answers its parent, a popup its owner, and any other window 0.
Window GetParent(Window w) {
  Guard lk(S().mu);
  WindowObj* o = FindOrFail(w);
  if (!o) return 0;
  if (o->style & WS_CHILD) return o->parent;
  return (o->style & WS_POPUP) ? o->owner : 0;
}

Window SetParent(Window w, Window newParent) {
  Window old;
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    // Refuses an unknown new parent, the window itself, and any of its descendants, since any of
    // these would put a cycle in the tree.
    if (!o || (newParent && !Find(newParent)) || newParent == w ||
        (newParent && IsDescendant(w, newParent))) {
      SetError(o ? kErrInvalidParameter : kErrInvalidWindowHandle);
      return 0;
    }
    old = o->parent;
    // Unlink must run while o->parent still names the old parent, because Siblings chooses the
    // list from it.
    Unlink(o);
    o->parent = newParent;
    // The window's styles are left unchanged; it goes to the top of its new sibling list.
    Place(o, kHwndTop);
  }
  // Publishes in every case, because the window may have joined or left the top-level list.
  PublishTopLevel();
  return old;
}

Window GetAncestor(Window w, uint32_t flags) {
  Guard lk(S().mu);
  WindowObj* o = Find(w);
  if (!o) return 0;
  switch (flags) {
    // A top-level window reports the desktop window as its parent.
    case GA_PARENT: return o->parent ? o->parent : GetDesktopWindow();
    case GA_ROOT:
      while (o->parent) o = Find(o->parent);
      return o->handle;
    case GA_ROOTOWNER:
      while (o->parent) o = Find(o->parent);
      while (o->owner && Find(o->owner)) o = Find(o->owner);
      return o->handle;
    default: return 0;
  }
}

Window GetWindow(Window w, uint32_t cmd) {
  // For z-order commands on a top-level window, the cross-process order is used, so a window of
  // another process can be a neighbour.
  if (cmd == GW_HWNDFIRST || cmd == GW_HWNDLAST || cmd == GW_HWNDNEXT || cmd == GW_HWNDPREV) {
    bool topLevel;
    {
      Guard lk(S().mu);
      WindowObj* o = Find(w);
      // A handle with no record counts as top-level if it is nonzero and outside this process's
      // block.
      topLevel = o ? o->parent == 0 : w != 0 && !desktop::IsOwnHandle(w);
    }
    Window next = 0;
    // If the window is not in that order, such as one still being created, the sibling list below
    // answers instead.
    if (topLevel && TopLevelNeighbour(w, cmd, &next)) return next;
  }
  Guard lk(S().mu);
  WindowObj* o = FindOrFail(w);
  if (!o) return 0;
  auto& list = Siblings(o);
  auto it = std::find(list.begin(), list.end(), w);
  switch (cmd) {
    case GW_HWNDFIRST: return list.empty() ? 0 : list.front();
    case GW_HWNDLAST: return list.empty() ? 0 : list.back();
    case GW_HWNDNEXT: return (it == list.end() || it + 1 == list.end()) ? 0 : *(it + 1);
    case GW_HWNDPREV: return (it == list.end() || it == list.begin()) ? 0 : *(it - 1);
    case GW_OWNER: return (o->style & WS_CHILD) ? 0 : o->owner;
    case GW_CHILD: return o->children.empty() ? 0 : o->children.front();
    case GW_ENABLEDPOPUP:
      // Finds the first visible, enabled window in the top-level list whose owner is w.
      for (Window t : S().topLevel) {
        WindowObj* p = Find(t);
        if (p && p->owner == w && (p->style & WS_VISIBLE) && !(p->style & WS_DISABLED)) return t;
      }
      return 0;
    default: SetError(kErrInvalidParameter); return 0;
  }
}

Window GetTopWindow(Window parent) {
  // Both 0 and the desktop handle ask for the front window of the cross-process order.
  if (parent == 0 || parent == GetDesktopWindow()) {
    const std::vector<Window> order = TopLevelOrder();
    return order.empty() ? 0 : order.front();
  }
  Guard lk(S().mu);
  WindowObj* o = Find(parent);
  return (o && !o->children.empty()) ? o->children.front() : 0;
}

// Returns the same fixed handle every time; GetAncestor and GetTopWindow compare with it.
Window GetDesktopWindow() { return 0x00010010; }

intptr_t GetWindowLongPtr(Window w, int index) {
  // The procedure and the user data are answered from the thread's window copy when there is one,
  // without taking the lock.
  if (index == GWLP_WNDPROC || index == GWLP_USERDATA) {
    if (const WindowSnapshot* c = SnapshotOf(w))
      return index == GWLP_WNDPROC ? reinterpret_cast<intptr_t>(c->proc) : c->userData;
  }
  Guard lk(S().mu);
  WindowObj* o = Find(w);
  if (!o) {
    // The lock is released before the desktop is asked. A window of another process reports only
    // the visible and minimised bits of its style and the topmost bit of its extended style.
    lk.Unlock();
    desktop::TopEntry e;
    if (w && !desktop::IsOwnHandle(w) && desktop::ForeignWindow(w, &e)) {
      if (index == GWL_STYLE)
        return static_cast<intptr_t>((e.visible ? WS_VISIBLE : 0) | (e.minimised ? WS_MINIMIZE : 0));
      if (index == GWL_EXSTYLE) return static_cast<intptr_t>(e.topmost ? WS_EX_TOPMOST : 0);
    }
    SetError(kErrInvalidWindowHandle);
    return 0;
  }
  // For dialogs, indexes from 0 up to DWLP_USER reach the dialog fields before the extra bytes.
  if (o->isDialog && index >= 0 && index <= DWLP_USER) {
    if (index == DWLP_MSGRESULT) return o->dlgMsgResult;
    if (index == DWLP_DLGPROC) return reinterpret_cast<intptr_t>(o->dlgProc);
    if (index == DWLP_USER) return o->dlgUser;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(o->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<intptr_t>(o->instance);
    case GWLP_HWNDPARENT:
      return static_cast<intptr_t>((o->style & WS_CHILD) ? o->parent : o->owner);
    case GWLP_ID: return static_cast<intptr_t>(o->id);
    // The cast through int32_t sign-extends, so a style with the top bit set comes back negative.
    case GWL_STYLE: return static_cast<intptr_t>(static_cast<int32_t>(o->style));
    case GWL_EXSTYLE: return static_cast<intptr_t>(o->exStyle);
    case GWLP_USERDATA: return o->userData;
    default: break;
  }
  // A read needs the whole intptr_t inside the extra bytes. Example: with 16 extra bytes and an
  // 8-byte intptr_t, indexes 0 to 8 work and 9 fails.
  if (index < 0 || static_cast<size_t>(index) + sizeof(intptr_t) > o->extra.size()) {
    SetError(kErrInvalidIndex);
    return 0;
  }
  intptr_t v;
  std::memcpy(&v, o->extra.data() + index, sizeof v);
  return v;
}

intptr_t SetWindowLongPtr(Window w, int index, intptr_t value) {
  struct StyleChange {
    uint32_t oldStyle, newStyle;
  } sc{};
  // Stays 0 unless a style is being changed; every other index returns from inside the locked
  // block.
  int styleKind = 0;
  {
    Guard lk(S().mu);
    WindowObj* o = FindOrFail(w);
    if (!o) return 0;
    intptr_t old = 0;
    if (o->isDialog && index >= 0 && index <= DWLP_USER) {
      if (index == DWLP_MSGRESULT) {
        old = o->dlgMsgResult;
        o->dlgMsgResult = value;
        return old;
      }
      if (index == DWLP_DLGPROC) {
        old = reinterpret_cast<intptr_t>(o->dlgProc);
        o->dlgProc = reinterpret_cast<DialogProc>(value);
        return old;
      }
      if (index == DWLP_USER) {
        old = o->dlgUser;
        o->dlgUser = value;
        return old;
      }
    }
    switch (index) {
      case GWLP_WNDPROC:
        // A null procedure is refused and leaves the old one in place.
        if (value == 0) {
          SetError(kErrInvalidParameter);
          return 0;
        }
        old = reinterpret_cast<intptr_t>(o->proc);
        o->proc = reinterpret_cast<WindowProc>(value);
        // Bumps the generation, so threads' window copies, which hold the procedure and user data,
        // are taken again.
        WindowsChanged();
        return old;
      case GWLP_HINSTANCE:
        old = reinterpret_cast<intptr_t>(o->instance);
        o->instance = reinterpret_cast<Instance>(value);
        return old;
      case GWLP_HWNDPARENT:
        // Setting the owner of a child returns 0 and changes nothing.
        if (o->style & WS_CHILD) return 0;
        old = o->owner;
        o->owner = static_cast<Window>(value);
        return old;
      case GWLP_ID:
        old = static_cast<intptr_t>(o->id);
        o->id = static_cast<uintptr_t>(value);
        return old;
      case GWLP_USERDATA:
        old = o->userData;
        o->userData = value;
        WindowsChanged();
        return old;
      case GWL_STYLE:
        sc = {o->style, static_cast<uint32_t>(value)};
        styleKind = GWL_STYLE;
        break;
      case GWL_EXSTYLE:
        sc = {o->exStyle, static_cast<uint32_t>(value)};
        styleKind = GWL_EXSTYLE;
        break;
      default:
        if (index < 0 || static_cast<size_t>(index) + sizeof(intptr_t) > o->extra.size()) {
          SetError(kErrInvalidIndex);
          return 0;
        }
        std::memcpy(&old, o->extra.data() + index, sizeof old);
        std::memcpy(o->extra.data() + index, &value, sizeof value);
        return old;
    }
  }
  // The WM_STYLECHANGING handler may rewrite sc.newStyle, and the value after the send is the one
  // stored.
  Notify(w, WM_STYLECHANGING, static_cast<WParam>(styleKind), reinterpret_cast<LParam>(&sc));
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    // A window destroyed by the handler returns 0 and gets no WM_STYLECHANGED.
    if (!o) return 0;
    if (styleKind == GWL_STYLE)
      o->style = sc.newStyle;
    else
      o->exStyle = sc.newStyle;
  }
  Notify(w, WM_STYLECHANGED, static_cast<WParam>(styleKind), reinterpret_cast<LParam>(&sc));
  // Returns the old style sign-extended through int32_t.
  return static_cast<intptr_t>(static_cast<int32_t>(sc.oldStyle));
}

int GetWindowText(Window w, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // The buffer is emptied first, so a failed call still leaves it as an empty string.
  buffer[0] = '\0';
  {
    Guard lk(S().mu);
    if (!Find(w)) {
      lk.Unlock();
      desktop::TopEntry e;
      if (w && !desktop::IsOwnHandle(w) && desktop::ForeignWindow(w, &e)) {
        // A title from another process is cut to size - 1 bytes. Example: a 10-byte title into an
        // 8-byte buffer copies 7 bytes and returns 7.
        size_t len = std::min(e.title.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, e.title.data(), len);
        buffer[len] = '\0';
        return static_cast<int>(len);
      }
      SetError(kErrInvalidWindowHandle);
      return 0;
    }
  }
  // Own windows answer through WM_GETTEXT, so a window procedure can supply its own text.
  return static_cast<int>(
      Notify(w, WM_GETTEXT, static_cast<WParam>(size), reinterpret_cast<LParam>(buffer)));
}

int GetWindowTextLength(Window w) {
  {
    Guard lk(S().mu);
    if (!Find(w)) {
      lk.Unlock();
      desktop::TopEntry e;
      if (w && !desktop::IsOwnHandle(w) && desktop::ForeignWindow(w, &e))
        return static_cast<int>(e.title.size());
      SetError(kErrInvalidWindowHandle);
      return 0;
    }
  }
  return static_cast<int>(Notify(w, WM_GETTEXTLENGTH, 0, 0));
}

bool SetWindowText(Window w, const char* text) {
  if (!IsWindow(w)) {
    SetError(kErrInvalidWindowHandle);
    return false;
  }
  // A null text is sent as an empty string; success is any nonzero reply.
  return Notify(w, WM_SETTEXT, 0, reinterpret_cast<LParam>(text ? text : "")) != 0;
}

std::string WindowTextOf(Window w) {
  int len = GetWindowTextLength(w);
  // One extra byte is allowed for the terminator. If the text grows between the two calls, the
  // result is cut to the first length.
  std::string s(static_cast<size_t>(len) + 1, '\0');
  int got = GetWindowText(w, s.data(), len + 1);
  s.resize(static_cast<size_t>(std::max(got, 0)));
  return s;
}

uint32_t GetWindowThreadProcessId(Window w, uint32_t* pid) {
  {
    Guard lk(S().mu);
    if (WindowObj* o = Find(w)) {
      // Every window of this process reports the process id stored in the state.
      if (pid) *pid = S().pid;
      return o->thread;
    }
  }
  desktop::TopEntry e;
  if (w && !desktop::IsOwnHandle(w) && desktop::ForeignWindow(w, &e)) {
    if (pid) *pid = e.pid;
    return e.thread;
  }
  // For an unknown handle, both the process id and the thread id come back as 0.
  if (pid) *pid = 0;
  SetError(kErrInvalidWindowHandle);
  return 0;
}

namespace {

// Both comparisons ignore case, a null criterion matches anything, and hidden windows still match.
bool Matches(WindowObj* o, const char* className, const char* title) {
  if (!o->created || o->destroying) return false;
  if (className && !EqualNoCase(o->cls->name, className)) return false;
  if (title && !EqualNoCase(o->text, title)) return false;
  return true;
}

}  // namespace

Window FindWindowEx(Window parent, Window childAfter, const char* className, const char* title) {
  // A thread's first call of a window function gives it its message queue: from then on
  // messages posted to the thread are kept. A program's first call is often a search for a
  // window, well before it makes one of its own.
  CurrentQueue();
  if (parent != 0 && parent != GetDesktopWindow()) {
    Guard lk(S().mu);
    WindowObj* p = FindOrFail(parent);
    if (!p) return 0;
    // With childAfter 0 the search starts at once; otherwise it starts just after childAfter, and
    // an absent childAfter finds nothing.
    bool started = childAfter == 0;
    for (Window c : p->children) {
      if (!started) {
        started = c == childAfter;
        continue;
      }
      WindowObj* o = Find(c);
      if (o && Matches(o, className, title)) return c;
    }
    return 0;
  }
  // A single started flag covers both lists: a childAfter found among this process's windows
  // continues into the other processes' windows. This process's windows are searched in list
  // order, not in the cross-process order.
  bool started = childAfter == 0;
  {
    Guard lk(S().mu);
    for (Window t : S().topLevel) {
      if (!started) {
        started = t == childAfter;
        continue;
      }
      WindowObj* o = Find(t);
      if (o && Matches(o, className, title)) return t;
    }
  }
  for (const auto& e : desktop::ForeignWindows()) {
    if (!started) {
      started = e.window == childAfter;
      continue;
    }
    if (className && !EqualNoCase(e.className, className)) continue;
    if (title && !EqualNoCase(e.title, title)) continue;
    return e.window;
  }
  return 0;
}

Window FindWindow(const char* className, const char* title) {
  return FindWindowEx(0, 0, className, title);
}

bool EnumWindows(EnumWindowsProc proc, LParam data) {
  if (!proc) return false;
  // The order is taken once, so windows created or destroyed by the callbacks do not change the
  // walk.
  std::vector<Window> list = TopLevelOrder();
  // A callback that stops the walk makes the answer false, as callers check.
  for (Window w : list)
    if (!proc(w, data)) return false;
  return true;
}

namespace {

// Walks depth first, visiting each child before its own children. It skips windows destroyed
// during the walk. An unknown parent counts as a finished walk.
bool EnumChildren(Window parent, EnumWindowsProc proc, LParam data) {
  std::vector<Window> kids;
  {
    Guard lk(S().mu);
    WindowObj* o = Find(parent);
    if (!o) return true;
    kids = o->children;
  }
  for (Window c : kids) {
    if (!IsWindow(c)) continue;
    if (!proc(c, data)) return false;
    if (!EnumChildren(c, proc, data)) return false;
  }
  return true;
}

}  // namespace

bool EnumChildWindows(Window parent, EnumWindowsProc proc, LParam data) {
  if (!proc) return false;
  // A zero parent enumerates the top-level windows instead.
  if (parent == 0) return EnumWindows(proc, data);
  return EnumChildren(parent, proc, data);
}

bool EnumThreadWindows(uint32_t threadId, EnumWindowsProc proc, LParam data) {
  if (!proc) return false;
  std::vector<Window> list;
  {
    Guard lk(S().mu);
    for (Window t : S().topLevel) {
      WindowObj* o = Find(t);
      if (o && o->thread == threadId && o->created && !o->destroying) list.push_back(t);
    }
  }
  for (Window w : list)
    if (!proc(w, data)) return false;
  // Only top-level windows are visited, and a thread with none reports false.
  return !list.empty();
}

LResult CallWindowProc(WindowProc proc, Window w, uint32_t msg, WParam wp, LParam lp) {
  // A null procedure answers 0.
  if (!proc) return 0;
  return proc(w, msg, wp, lp);
}

LResult DefWindowProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case WM_PAINT: {
      // Validating is what ends the paint; a window that draws nothing still does it.
      PaintStruct ps;
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CreateStruct*>(lp);
      if (cs && cs->name) {
        Guard lk(S().mu);
        if (WindowObj* o = Find(w)) o->text = cs->name;
      }
      // Returning 1 lets creation go on, since CreateWindow ends creation when WM_NCCREATE gets 0.
      return 1;
    }
    case WM_SETTEXT: {
      bool top = false;
      {
        Guard lk(S().mu);
        WindowObj* o = Find(w);
        if (!o) return 0;
        o->text = lp ? reinterpret_cast<const char*>(lp) : "";
        // Only a top-level window that has finished creation republishes, so the title stored
        // during creation publishes nothing.
        top = !(o->style & WS_CHILD) && o->created;
      }
      if (top) PublishTopLevel();
      return 1;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char*>(lp);
      if (!buf || wp == 0) return 0;
      Guard lk(S().mu);
      WindowObj* o = Find(w);
      if (!o) return 0;
      // One byte of the buffer is kept for the terminator. Example: wp 4 with the text "hello"
      // copies "hel" and returns 3.
      size_t len = std::min(o->text.size(), static_cast<size_t>(wp - 1));
      std::memcpy(buf, o->text.data(), len);
      buf[len] = '\0';
      return static_cast<LResult>(len);
    }
    case WM_GETTEXTLENGTH: {
      Guard lk(S().mu);
      WindowObj* o = Find(w);
      return o ? static_cast<LResult>(o->text.size()) : 0;
    }
    // Closing destroys the window directly.
    case WM_CLOSE: DestroyWindow(w); return 0;
    case WM_SYSCOMMAND: {
      if (CallHooks(WH_CBT, HCBT_SYSCOMMAND, wp, lp) != 0) return 0;
      // The low four bits of the command are masked off before it is matched.
      switch (wp & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(w, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(w, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(w, SW_RESTORE); break;
        case SC_CLOSE: SendMessage(w, WM_CLOSE, 0, 0); break;
        default: break;
      }
      return 0;
    }
    case WM_MOUSEACTIVATE: {
      Window parent = 0;
      {
        Guard lk(S().mu);
        WindowObj* o = Find(w);
        if (o && (o->style & WS_CHILD)) parent = o->parent;
      }
      if (parent) {
        // A child asks its parent first, and any nonzero answer from the parent is returned as it
        // is.
        LResult r = SendMessage(parent, WM_MOUSEACTIVATE, wp, lp);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_ACTIVATE:
      // Activation gives a window the focus unless it is minimised.
      if ((wp & 0xFFFF) != WA_INACTIVE && !IsIconic(w)) SetFocus(w);
      return 0;
    case WM_NCACTIVATE: PaintMenuBar(w); return 1;
    case WM_NCPAINT: PaintMenuBar(w); return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WindowPos*>(lp);
      if (!pos) return 0;
      if (!(pos->flags & SWP_NOMOVE))
        SendMessage(w, WM_MOVE, 0,
                    MakeLong(static_cast<uint32_t>(pos->x), static_cast<uint32_t>(pos->y)));
      if (!(pos->flags & SWP_NOSIZE)) {
        // The size kind comes from the window's current minimised or maximised style.
        uint32_t kind = IsIconic(w) ? SIZE_MINIMIZED : IsZoomed(w) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessage(w, WM_SIZE, kind,
                    MakeLong(static_cast<uint32_t>(pos->cx), static_cast<uint32_t>(pos->cy)));
      }
      return 0;
    }
    case WM_SETICON: {
      Guard lk(S().mu);
      WindowObj* o = Find(w);
      if (!o) return 0;
      // wParam 0 selects the small icon and any other value the big one; the previous icon is
      // returned.
      Icon& slot = wp == 0 ? o->smallIcon : o->bigIcon;
      Icon old = slot;
      slot = static_cast<Icon>(lp);
      return old;
    }
    case WM_GETICON: {
      Guard lk(S().mu);
      WindowObj* o = Find(w);
      if (!o) return 0;
      return wp == 0 ? o->smallIcon : o->bigIcon;
    }
    case WM_CONTEXTMENU: {
      Window parent = 0;
      {
        Guard lk(S().mu);
        WindowObj* o = Find(w);
        if (o && (o->style & WS_CHILD)) parent = o->parent;
      }
      if (parent) SendMessage(parent, WM_CONTEXTMENU, wp, lp);
      return 0;
    }
    case WM_QUERYENDSESSION: return 1;
    case WM_NCHITTEST: return HTCLIENT;
    default: return 0;
  }
}

// ---- properties ----
namespace {

// Atom 0 and a failed name lookup both give an empty key, which SetPropKey refuses. An integer
// atom becomes "#" and its number, so SetPropAtom(w, 5) and SetProp(w, "#5") reach the same
// property.
std::string AtomKey(uint16_t atom) {
  if (atom == 0) return {};
  if (atom < kFirstStringAtom) return "#" + std::to_string(atom);
  char16_t name[kMaxAtomName + 1];
  unsigned n = GlobalGetAtomName(atom, name, kMaxAtomName + 1);
  if (n == 0) return {};
  std::string key;
  for (unsigned i = 0; i < n; ++i) {
    char16_t c = name[i];
    // ASCII capitals are folded to lower case, so names differing only in case share a key.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c < 0x80) {
      key.push_back(static_cast<char>(c));
    } else {  // keep other units distinct and reversible
      key += "\\u" + std::to_string(static_cast<unsigned>(c)) + ";";
    }
  }
  return key;
}

// Writes the key of a property name into `key`: ASCII letters folded to lower case, other
// bytes spelled out so they stay distinct. Look-ups pass a buffer of their thread, so a message
// that reads a property builds no string of its own.
void NameKey(const char* name, std::string& key) {
  // A null name leaves the key empty, which makes set calls fail and reads return 0.
  key.clear();
  if (name == nullptr) return;
  const size_t n = std::strlen(name);
  key.resize(n);
  size_t i = 0;
  for (; i < n; ++i) {  // the usual all-ASCII name, folded in place
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) break;
    key[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  key.resize(i);
  for (; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c < 0x80)
      key.push_back(static_cast<char>(c));
    else
      key += "\\u" + std::to_string(static_cast<unsigned>(c)) + ";";
  }
}

// SetProp uses this copy because the key is stored in the window's map.
std::string NameKey(const char* name) {
  std::string key;
  NameKey(name, key);
  return key;
}

// The returned reference points at a buffer of the calling thread and stays valid only until that
// thread's next LookupKey.
const std::string& LookupKey(const char* name) {
  thread_local std::string key;
  NameKey(name, key);
  return key;
}

bool SetPropKey(Window w, const std::string& key, uintptr_t value) {
  // Empty keys come from a null name, atom 0 or a failed atom lookup.
  if (key.empty()) {
    SetError(kErrInvalidParameter);
    return false;
  }
  Guard lk(S().mu);
  WindowObj* o = FindOrFail(w);
  if (!o) return false;
  // Setting an existing name overwrites its value.
  o->props[key] = value;
  PropertiesChanged();
  return true;
}

uintptr_t GetPropKeyLocked(Window w, std::string_view key, bool remove) REQUIRES(S().mu) {
  WindowObj* o = Find(w);
  // An absent property and a stored 0 both read as 0.
  if (!o || key.empty()) return 0;
  auto it = o->props.find(key);
  if (it == o->props.end()) return 0;
  uintptr_t v = it->second;
  if (remove) {
    o->props.erase(it);
    // Only an actual removal bumps the generation; a plain read leaves cached answers valid.
    PropertiesChanged();
  }
  return v;
}

uintptr_t GetPropKey(Window w, std::string_view key, bool remove) {
  Guard lk(S().mu);
  return GetPropKeyLocked(w, key, remove);
}

}  // namespace

bool SetProp(Window w, const char* name, uintptr_t value) {
  return SetPropKey(w, NameKey(name), value);
}
namespace {

using AliasedWord = uint64_t __attribute__((may_alias));

// Whether the text at `name` (the pointer kept) still reads as the kept text: a word at a time,
// as string functions read, so a word is read only once the words before it matched the kept
// text's non-zero bytes, and therefore holds a byte of the text and lies on a page of it.
// The bytes around the text that share its words are masked off and never judged.
__attribute__((no_sanitize_address, no_sanitize_thread)) bool SameTextAt(
    const char* name, const LastPropertyRead& r) {
  // The address is rounded down to 8, so every word read is aligned. Example: "abc" at offset 3
  // spans 4 bytes with its terminator. That is (3 + 4 + 7) / 8 = 1 word, of which only bytes 3 to
  // 6 are masked in.
  const uintptr_t base = reinterpret_cast<uintptr_t>(name) & ~uintptr_t{7};
  for (uint32_t k = 0; k < r.words; ++k) {
    const uint64_t word = *reinterpret_cast<const AliasedWord*>(base + 8 * k);
    // A change to any of the kept bytes, including the terminator, makes the kept answer unusable.
    if (((word ^ r.wordText[k]) & r.wordMask[k]) != 0) return false;
  }
  return true;
}

// Keeps `name` (of length n, which fits) as the text the next reads compare with.
void KeepName(LastPropertyRead& r, const char* name, size_t n) {
  // Keeps a copy of the text with its terminator, for the strcmp in GetPropSlow, as well as the
  // caller's pointer.
  std::memcpy(r.text, name, n + 1);
  r.name = name;
  const size_t offset = reinterpret_cast<uintptr_t>(name) & 7;
  unsigned char text[LastPropertyRead::kWords * 8] = {};
  unsigned char mask[LastPropertyRead::kWords * 8] = {};
  std::memcpy(text + offset, name, n + 1);
  std::memset(mask + offset, 0xFF, n + 1);
  // The number of words runs from the aligned start up to the terminator.
  r.words = static_cast<uint32_t>((offset + n + 1 + 7) / 8);
  std::memcpy(r.wordText, text, sizeof r.wordText);
  std::memcpy(r.wordMask, mask, sizeof r.wordMask);
}

__attribute__((noinline)) uintptr_t GetPropSlow(Window w, const char* name) {
  ThreadCopies* copies = Copies();
  // With no thread copies, the property is looked up under the lock and nothing is cached.
  if (copies == nullptr) {  // the thread is ending
    Guard lk(S().mu);
    return GetPropKeyLocked(w, LookupKey(name), false);
  }
  LastPropertyRead& last = copies->property;
  // The same window and text, still unchanged, seen through a new pointer. The length is the kept
  // text's length, which already passed the kMaxName check, so KeepName only needs to take the new
  // address.
  if (name != nullptr && w != 0 && last.window == w &&
      last.generation == g_windowGeneration.load(std::memory_order_acquire) &&
      std::strcmp(last.text, name) == 0) {
    KeepName(last, name, std::strlen(name));  // the same text at another address
    return last.value;
  }
  Guard lk(S().mu);
  const uintptr_t value = GetPropKeyLocked(w, LookupKey(name), false);
  const size_t n = name != nullptr ? std::strlen(name) : 0;
  // Only a nonzero window and a non-null name shorter than kMaxName are kept for later reads.
  if (name != nullptr && w != 0 && n < LastPropertyRead::kMaxName) {
    last.window = w;
    // Read while S().mu is held, where changes to the state are made.
    last.generation = g_windowGeneration.load(std::memory_order_relaxed);
    last.value = value;
    KeepName(last, name, n);
  }
  return value;
}

}  // namespace

uintptr_t GetProp(Window w, const char* name) {
  // While nothing changed and the caller passes the same text, the thread's last answer
  // stands.
  if (const ThreadCopies* copies = t_copies; reinterpret_cast<uintptr_t>(copies) > 1) {
    const LastPropertyRead& last = copies->property;
    // The cached answer holds only for the same pointer, the same nonzero window and an unchanged
    // generation. The bytes at that pointer must also still match the kept text.
    if (last.name == name && last.window == w && w != 0 &&
        last.generation == g_windowGeneration.load(std::memory_order_acquire) &&
        SameTextAt(name, last))
      return last.value;
  }
  return GetPropSlow(w, name);
}
// Returns the removed value, or 0 when there was none.
uintptr_t RemoveProp(Window w, const char* name) { return GetPropKey(w, LookupKey(name), true); }
// SetPropAtom, GetPropAtom and RemovePropAtom use the same map as the name functions, through
// AtomKey.
bool SetPropAtom(Window w, uint16_t atom, uintptr_t value) {
  return SetPropKey(w, AtomKey(atom), value);
}
uintptr_t GetPropAtom(Window w, uint16_t atom) { return GetPropKey(w, AtomKey(atom), false); }
uintptr_t RemovePropAtom(Window w, uint16_t atom) { return GetPropKey(w, AtomKey(atom), true); }

}  // namespace winsys
