// Activation, keyboard focus, the foreground window and mouse capture, with their
// notifications and hooks; keyboard state and synthesised input.
#include <algorithm>

#include "standins/winsys/desktop.h"
#include "standins/winsys/input_remote.h"
#include "standins/winsys/internal.h"
#include "standins/winsys/winsys_test.h"

namespace winsys {
namespace detail {
namespace {

// Same packing as WM_COMMAND words, but zero-extended from 32 bits; used for coordinate pairs and
// for the hit-test and mouse-message pair.
inline LParam MakeLong(uint32_t lo, uint32_t hi) {
  return static_cast<LParam>(static_cast<uint32_t>((lo & 0xFFFF) | (hi << 16)));
}

// Follows parent links up to the topmost window, whatever the style; returns 0 for an unknown
// window. The caller holds the lock.
Window RootOf(Window w) REQUIRES(S().mu) {
  WindowObj* o = Find(w);
  while (o && o->parent) o = Find(o->parent);
  return o ? o->handle : 0;
}

// Top-level windows of a thread, in z-order.
std::vector<Window> ThreadTopLevel(uint32_t tid) REQUIRES(S().mu) {
  // Order follows S().topLevel; windows still being created or already being destroyed are left
  // out.
  std::vector<Window> out;
  for (Window t : S().topLevel) {
    WindowObj* o = Find(t);
    if (o && o->thread == tid && o->created && !o->destroying) out.push_back(t);
  }
  return out;
}

// Keeps the in-process foreground and the desktop's shared record in step; clearing it records
// process id 0.
void SetForegroundRecord(Window w) REQUIRES(S().mu) {
  uint32_t pid = S().pid;
  S().foreground = w;
  desktop::WriteForeground(w, w ? pid : 0);
}

// Tells the threads losing and gaining the foreground (WM_ACTIVATEAPP), each on its own thread.
void AppActivation(uint32_t oldTid, uint32_t newTid) {
  // When the same thread both loses and gains, nothing is sent. A thread id of 0 stands for no
  // side. Each side hears WM_ACTIVATEAPP on its own thread, with the other side's thread id as
  // lParam.
  if (oldTid == newTid) return;
  auto tell = [](uint32_t tid, bool active, uint32_t other) {
    if (tid == 0) return;
    RunOnThread(tid, [tid, active, other] {
      std::vector<Window> list;
      {
        Guard lk(S().mu);
        list = ThreadTopLevel(tid);
      }
      for (Window t : list) Deliver(t, WM_ACTIVATEAPP, active ? 1 : 0, static_cast<LParam>(other));
    });
  };
  tell(oldTid, false, newTid);
  tell(newTid, true, oldTid);
}

// On the calling thread: a focus on the window or inside it is dropped, and told so.
void DropFocusInside(Window w) {
  // Focus belongs to the calling thread's queue, so only a focus held by this thread is cleared;
  // WM_KILLFOCUS is delivered after the lock is released.
  auto q = CurrentQueue();
  Window lost = 0;
  {
    Guard lk(S().mu);
    if (q->focus && (q->focus == w || IsDescendant(w, q->focus))) {
      lost = q->focus;
      q->focus = 0;
    }
  }
  if (lost && IsWindow(lost)) Deliver(lost, WM_KILLFOCUS, 0, 0);
}

}  // namespace

// On the window's own thread: makes the top-level window active (and foreground when this
// process holds the foreground or nobody does).
Window Activate(Window w, bool mouse) {
  // Any window is first mapped to its root. A root owned by another thread fails with
  // kErrInvalidWindowHandle, and w 0 deactivates the thread.
  auto q = CurrentQueue();
  Window old;
  uint32_t oldFgTid = 0;
  bool takeForeground;
  {
    Guard lk(S().mu);
    if (w != 0) {
      w = RootOf(w);
      WindowObj* o = Find(w);
      if (!o || o->thread != q->tid) {
        SetError(kErrInvalidWindowHandle);
        return 0;
      }
    }
    old = q->active;
    Window fg = 0;
    uint32_t fgPid = 0;
    // S().foreground and the old foreground thread are read only after the lock is taken again, so
    // they reflect any change made meanwhile.
    lk.Unlock();
    desktop::ReadForeground(&fg, &fgPid);
    // fgGone: the recorded foreground belongs to another process and its window no longer exists,
    // so this process may take the foreground.
    bool fgGone = fg != 0 && fgPid != S().pid && !IsWindow(fg);
    lk.Lock();
    if (WindowObj* f = Find(S().foreground)) oldFgTid = f->thread;
    // The foreground is taken when nobody holds it, when this process holds it, or when the
    // holder's window is gone; with a live window of another process in front, activation stays
    // inside this process.
    takeForeground = w != 0 && (fg == 0 || fgPid == S().pid || fgGone);
    // An already active window gets no activation messages, but may still claim the foreground.
    if (old == w) {
      if (takeForeground && S().foreground != w) {
        SetForegroundRecord(w);
        lk.Unlock();
        AppActivation(oldFgTid, q->tid);
      }
      return old;
    }
  }
  CbtActivate cbt{mouse ? 1 : 0, old};
  // A CBT hook that returns nonzero vetoes the activation: 0 is returned and nothing has changed.
  if (w != 0 && CallHooks(WH_CBT, HCBT_ACTIVATE, w, reinterpret_cast<LParam>(&cbt)) != 0) return 0;
  // The old window hears its deactivation first, with the new window in lParam, before the queue
  // records the change.
  if (old != 0 && IsWindow(old)) {
    Deliver(old, WM_NCACTIVATE, 0, 0);
    Deliver(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LParam>(w));
  }
  Window lostFocus = 0;
  {
    Guard lk(S().mu);
    q->active = w;
    // Deactivating the whole thread also drops the focus.
    if (w == 0 && q->focus) {
      lostFocus = q->focus;
      q->focus = 0;
    }
    if (takeForeground) SetForegroundRecord(w);
  }
  if (lostFocus && IsWindow(lostFocus)) Deliver(lostFocus, WM_KILLFOCUS, 0, 0);
  if (takeForeground) AppActivation(oldFgTid, q->tid);
  if (w != 0) {
    // Raised to the top of the z-order without SetWindowPos activating it again; WM_ACTIVATE tells
    // whether the activation came from a click.
    SetWindowPos(w, kHwndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Deliver(w, WM_NCACTIVATE, 1, 0);
    Deliver(w, WM_ACTIVATE, mouse ? WA_CLICKACTIVE : WA_ACTIVE, static_cast<LParam>(old));
  }
  return old;
}

// Activate accepts only windows of the calling thread, so it is run synchronously on the window's
// own thread; its result is ignored.
void ActivateOnOwnThread(Window w, bool mouse) {
  uint32_t tid;
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    if (!o) return;
    tid = o->thread;
  }
  bool ok;
  RunOnThreadSync(
      tid, [w, mouse]() -> LResult { return Activate(w, mouse); }, &ok);
}

// Releases any capture held by the window or a window inside it at once; all messages are left for
// the window's thread.
void OnWindowGone(Window w) {
  uint32_t tid;
  bool wasActive, wasForeground, focusInside;
  Window parent;
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    if (!o) return;
    tid = o->thread;
    auto q = QueueOf(tid);
    if (!q) return;
    if (q->capture && (q->capture == w || IsDescendant(w, q->capture))) q->capture = 0;
    wasActive = q->active == w;
    wasForeground = S().foreground == w;
    // The focus is handled here only when the window is not active; for the active window, the
    // deactivation path below drops the focus.
    focusInside = !wasActive && q->focus && (q->focus == w || IsDescendant(w, q->focus));
    parent = o->parent;
  }
  if (focusInside) {
    // A child window that goes with the focus in it hands the focus back to its parent
    // (on the focus's thread); where the parent cannot take it, the focus simply goes.
    RunOnThread(tid, [w, parent] {
      if (parent) SetFocus(parent);
      DropFocusInside(w);
    });
  }
  // A window that was neither active nor foreground needs nothing more.
  if (!wasActive && !wasForeground) return;
  // On the window's thread, while the window still exists: the activation passes to the
  // next window (the owner first), so that the window hears WM_NCACTIVATE and WM_ACTIVATE
  // of its deactivation and its focus window WM_KILLFOCUS, as the system sends them before
  // a window is hidden for good or destroyed.
  RunOnThread(tid, [w, wasForeground] {
    Window next = 0;
    auto q = CurrentQueue();
    {
      Guard lk(S().mu);
      WindowObj* o = Find(w);
      Window owner = o ? o->owner : 0;
      // A successor must be another window that is fully created, visible, enabled, not minimized
      // and owned by this same thread.
      auto usable = [&](Window c) REQUIRES(S().mu) {
        WindowObj* x = Find(c);
        return x && c != w && x->created && !x->destroying && (x->style & WS_VISIBLE) &&
               !(x->style & WS_DISABLED) && !(x->style & WS_MINIMIZE) && x->thread == ThisThread();
      };
      // The owner is tried first, then top-level windows in z-order.
      if (owner && usable(owner)) next = owner;
      for (Window t : S().topLevel) {
        if (next) break;
        if (usable(t)) next = t;
      }
      // With no successor on this thread, the process gives up the foreground too.
      if (!next && wasForeground) SetForegroundRecord(0);
    }
    if (next) Activate(next, false);
    bool stillActive;
    {
      Guard lk(S().mu);
      stillActive = q->active == w;
    }
    // If activating the successor failed, for example because a hook vetoed it, the thread is
    // fully deactivated so the going window is not left active.
    if (stillActive) Activate(0, false);
    // A focus left inside the window (the next window did not take it) goes too.
    DropFocusInside(w);
  });
}

}  // namespace detail

using namespace detail;

namespace {

// Reads one window field of the calling thread's queue under the lock, for example
// Read(&ThreadQueue::focus).
Window Read(Window ThreadQueue::*field) {
  auto q = CurrentQueue();
  Guard lk(S().mu);
  return (*q).*field;
}

}  // namespace

Window GetActiveWindow() { return Read(&ThreadQueue::active); }
Window GetFocus() { return Read(&ThreadQueue::focus); }

// Fails with kErrInvalidWindowHandle for an unknown window or one of another thread; 0
// deactivates.
Window SetActiveWindow(Window w) {
  if (w != 0) {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    if (!o || o->thread != ThisThread()) {
      SetError(kErrInvalidWindowHandle);
      return 0;
    }
  }
  return Activate(w, false);
}

// Returns 0 for a window of another thread, a disabled window or an unknown one. The focus is read
// again after the hook and the activation, because either of them may have moved it already.
Window SetFocus(Window w) {
  auto q = CurrentQueue();
  Window old = Read(&ThreadQueue::focus);
  Window root = 0;
  if (w != 0) {
    Guard lk(S().mu);
    WindowObj* o = FindOrFail(w);
    if (!o) return 0;
    if (o->thread != q->tid) {
      SetError(kErrWindowOfOtherThread);
      return 0;
    }
    if (o->style & WS_DISABLED) return 0;
    root = RootOf(w);
  }
  if (w == old) return old;
  if (CallHooks(WH_CBT, HCBT_SETFOCUS, w, static_cast<LParam>(old)) != 0) return 0;
  // Activating the root may already have put the focus on w (through the window's own WM_ACTIVATE
  // handling); then nothing more is sent.
  if (root != 0 && Read(&ThreadQueue::active) != root) {
    Activate(root, false);
    if (Read(&ThreadQueue::focus) == w) return old;
  }
  old = Read(&ThreadQueue::focus);
  if (old == w) return old;
  if (old != 0 && IsWindow(old)) Deliver(old, WM_KILLFOCUS, w, 0);
  {
    Guard lk(S().mu);
    // If the WM_KILLFOCUS handler destroyed w, the focus becomes 0.
    q->focus = (w == 0 || Find(w)) ? w : 0;
  }
  if (w != 0) Deliver(w, WM_SETFOCUS, old, 0);
  return old;
}

// The desktop's record takes precedence. A handle of this process is checked against the local
// table and any other through IsWindow. When the record cannot be read, the local foreground is
// used.
Window GetForegroundWindow() {
  Window fg = 0;
  uint32_t pid = 0;
  if (desktop::ReadForeground(&fg, &pid)) {
    if (fg == 0) return 0;
    if (pid == S().pid) {
      Guard lk(S().mu);
      return Find(fg) ? fg : 0;
    }
    return IsWindow(fg) ? fg : 0;
  }
  Guard lk(S().mu);
  return Find(S().foreground) ? S().foreground : 0;
}

// Records the foreground at once and tells the affected threads, then activates the window later
// on its own thread; the result is RunOnThread's.
bool SetForegroundWindow(Window w) {
  uint32_t tid;
  {
    Guard lk(S().mu);
    WindowObj* o = FindOrFail(w);
    if (!o) return false;
    w = RootOf(w);
    tid = o->thread;
  }
  uint32_t oldTid = 0;
  {
    Guard lk(S().mu);
    if (WindowObj* f = Find(S().foreground)) oldTid = f->thread;
    SetForegroundRecord(w);
  }
  AppActivation(oldTid, tid);
  return RunOnThread(tid, [w] { Activate(w, false); });
}

Window GetCapture() { return Read(&ThreadQueue::capture); }

// An unknown window clears the capture; the previous capture is returned in either case.
Window SetCapture(Window w) {
  auto q = CurrentQueue();
  Guard lk(S().mu);
  Window old = q->capture;
  q->capture = Find(w) ? w : 0;
  return old;
}

bool ReleaseCapture() {
  auto q = CurrentQueue();
  Guard lk(S().mu);
  q->capture = 0;
  return true;
}

// ---- keyboard ----

int16_t GetKeyState(uint32_t vk) {
  // Built from the calling thread's key table: the 0x80 (down) bit becomes 0x8000 and bit 0
  // (toggled) stays 1. A key pressed once and released gives 0x0001.
  auto q = CurrentQueue();
  Guard lk(S().mu);
  uint8_t k = q->keys[vk & 0xFF];
  return static_cast<int16_t>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

// Reads the process-wide table and reports only whether the key is down.
int16_t GetAsyncKeyState(uint32_t vk) {
  Guard lk(S().mu);
  return static_cast<int16_t>((S().keys[vk & 0xFF] & 0x80) ? 0x8000 : 0);
}

// Copies the whole per-thread table; the caller's buffer must hold all of it.
bool GetKeyboardState(uint8_t* table256) {
  if (!table256) return false;
  auto q = CurrentQueue();
  Guard lk(S().mu);
  std::copy(q->keys.begin(), q->keys.end(), table256);
  return true;
}

// The low byte is the virtual key and 0x100 marks Shift: 'a' gives 0x41, 'A' gives 0x141, and '!'
// gives 0x131 (Shift with the 1 key).
int16_t VkKeyScan(char ch) {
  auto c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<int16_t>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<int16_t>(0x100 | c);
  if (c >= '0' && c <= '9') return static_cast<int16_t>(c);
  static const char shiftedDigits[] = ")!@#$%^&*(";
  for (int i = 0; i < 10; ++i)
    if (c == static_cast<unsigned char>(shiftedDigits[i]))
      return static_cast<int16_t>(0x100 | ('0' + i));
  struct Pair {
    char plain, shifted;
    uint32_t vk;
  };
  static const Pair oem[] = {
      {'-', '_', VK_OEM_MINUS}, {'=', '+', VK_OEM_PLUS},  {'[', '{', VK_OEM_4},
      {']', '}', VK_OEM_6},     {'\\', '|', VK_OEM_5},    {';', ':', VK_OEM_1},
      {'\'', '"', VK_OEM_7},    {',', '<', VK_OEM_COMMA}, {'.', '>', VK_OEM_PERIOD},
      {'/', '?', VK_OEM_2},     {'`', '~', VK_OEM_3}};
  for (const auto& p : oem) {
    if (c == static_cast<unsigned char>(p.plain)) return static_cast<int16_t>(p.vk);
    if (c == static_cast<unsigned char>(p.shifted)) return static_cast<int16_t>(0x100 | p.vk);
  }
  switch (c) {
    case ' ': return VK_SPACE;
    case '\t': return VK_TAB;
    case '\r': return VK_RETURN;
    case '\b': return VK_BACK;
    case 0x1B: return VK_ESCAPE;
    // Characters not in these tables give kNoKeyTypesIt.
    default: return kNoKeyTypesIt;
  }
}

uint32_t GetDoubleClickTime() { return 500; }

namespace detail {
namespace {

// Modifier keys never trigger hotkeys on their own.
bool IsModifierKey(uint32_t vk) {
  return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LWIN || vk == VK_RWIN ||
         (vk >= VK_LSHIFT && vk <= VK_RMENU);
}

// Only a fresh press flips the toggle bit; a repeat press with the key already down does not.
// Release clears the down bit and keeps the toggle.
void SetKey(uint32_t vk, bool down) REQUIRES(S().mu) {
  uint8_t& k = S().keys[vk & 0xFF];
  if (down) {
    if (!(k & 0x80)) k ^= 1;
    k |= 0x80;
  } else {
    k &= static_cast<uint8_t>(~0x80);
  }
}

// Updates the global key table, works out the modifiers including this key, and then does one of
// three things: offers the press to hotkeys, forwards it to another process in front, or posts it
// to the focus of the foreground window's thread.
void KeyEvent(uint32_t vk, bool up) {
  vk &= 0xFF;
  uint32_t modifiers = 0;
  bool wasDown;
  {
    Guard lk(S().mu);
    wasDown = (S().keys[vk] & 0x80) != 0;
    SetKey(vk, !up);
    // The generic and the sided modifier keys move together.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) SetKey(VK_SHIFT, !up);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) SetKey(VK_CONTROL, !up);
    if (vk == VK_LMENU || vk == VK_RMENU) SetKey(VK_MENU, !up);
    // A generic modifier also moves its left-sided key.
    if (vk == VK_SHIFT) SetKey(VK_LSHIFT, !up);
    if (vk == VK_CONTROL) SetKey(VK_LCONTROL, !up);
    if (vk == VK_MENU) SetKey(VK_LMENU, !up);
    const uint8_t* k = S().keys;
    if (k[VK_MENU] & 0x80) modifiers |= MOD_ALT;
    if (k[VK_CONTROL] & 0x80) modifiers |= MOD_CONTROL;
    if (k[VK_SHIFT] & 0x80) modifiers |= MOD_SHIFT;
    if ((k[VK_LWIN] | k[VK_RWIN]) & 0x80) modifiers |= MOD_WIN;
  }
  // A matching hotkey consumes the key-down; key-ups always go on.
  if (!up && !IsModifierKey(vk) && desktop::PressHotKey(modifiers, vk)) return;
  Window fg = GetForegroundWindow();
  // Another process is in front: the key reaches its focus there.
  if (fg != 0 && !desktop::IsOwnHandle(fg)) {
    desktop::ForwardKey(fg, vk, up);
    return;
  }
  Guard lk(S().mu);
  WindowObj* o = Find(fg);
  if (!o) return;
  auto q = QueueOf(o->thread);
  if (!q) return;
  // The target is the thread's focus, or else its active window, or else the foreground window
  // itself.
  Window target = q->focus ? q->focus : q->active ? q->active : fg;
  // Alt without Ctrl gives system key messages, so Alt+Ctrl+A posts a plain WM_KEYDOWN; VK_MENU
  // and VK_F1 + 9 are always system keys.
  bool alt = (modifiers & MOD_ALT) && !(modifiers & MOD_CONTROL);
  bool sys = alt || vk == VK_MENU || vk == VK_F1 + 9;
  uint32_t msg = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
  // lParam holds a repeat count of 1 and vk in bits 16 to 23. Bit 29 is set with Alt, bit 30 when
  // the key was already down or on release, and bit 31 only on release.
  uint32_t data = 1u | ((vk & 0xFF) << 16);
  if (alt) data |= 1u << 29;
  if (up)
    data |= (1u << 30) | (1u << 31);
  else if (wasDown)
    data |= 1u << 30;
  PostInput(q, Msg{target, msg, vk, static_cast<LParam>(data), NowMs(), S().cursor});
}

}  // namespace
}  // namespace detail

// Inputs are applied in order, and all count are reported as sent, even those consumed by hotkeys.
uint32_t SendKeyInput(const KeyInput* inputs, uint32_t count) {
  if (!inputs) return 0;
  for (uint32_t i = 0; i < count; ++i)
    KeyEvent(inputs[i].vk, (inputs[i].flags & KEYEVENTF_KEYUP) != 0);
  return count;
}

namespace test {

void KeyDown(uint32_t vk) { KeyEvent(vk, false); }
void KeyUp(uint32_t vk) { KeyEvent(vk, true); }
void TypeKey(uint32_t vk) {
  KeyEvent(vk, false);
  KeyEvent(vk, true);
}

// Only the recorded cursor moves; no mouse messages are sent.
void SetCursorPos(int32_t x, int32_t y) {
  Guard lk(S().mu);
  S().cursor = Point{x, y};
}

// With 0 or another process's window, this process gives up the foreground: its former foreground
// thread hears WM_ACTIVATEAPP 0 with lParam 0 and then deactivates.
void SetForeground(Window w) {
  if (w == 0 || !desktop::IsOwnHandle(w)) {
    // Nobody, or a window of another process: this process loses the foreground.
    uint32_t oldTid = 0;
    uint32_t pid = 0;
    if (w != 0) GetWindowThreadProcessId(w, &pid);
    {
      Guard lk(S().mu);
      if (WindowObj* f = Find(S().foreground)) oldTid = f->thread;
      S().foreground = 0;
    }
    // Records the foreign window with its process id, or window 0 with process id 0.
    desktop::WriteForeground(w, pid);
    // A real window of another process: its owner activates it.
    if (w != 0) desktop::ActivateForeign(w);
    if (oldTid) {
      RunOnThread(oldTid, [oldTid] {
        std::vector<Window> list;
        {
          Guard lk(S().mu);
          list = ThreadTopLevel(oldTid);
        }
        for (Window t : list) Deliver(t, WM_ACTIVATEAPP, 0, 0);
        Activate(0, false);
      });
    }
    return;
  }
  SetForegroundWindow(w);
}

void Click(Window w, int button) {
  // Button 1 is the right button, 2 the middle one, and any other value the left one.
  uint32_t down = button == 1 ? WM_RBUTTONDOWN : button == 2 ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
  uint32_t up = button == 1 ? WM_RBUTTONUP : button == 2 ? WM_MBUTTONUP : WM_LBUTTONUP;
  Window root;
  {
    Guard lk(S().mu);
    if (!Find(w)) return;
    root = RootOf(w);
  }
  // The window is asked how to treat the click, with the root window, the client hit-test and the
  // button-down message.
  LResult ma = SendMessage(w, WM_MOUSEACTIVATE, root, MakeLong(HTCLIENT, down));
  if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) {
    // The click brings the window's application to the front, then activates the window.
    if (GetForegroundWindow() != root) {
      uint32_t oldTid = 0, newTid = 0;
      {
        Guard lk(S().mu);
        if (WindowObj* f = Find(S().foreground)) oldTid = f->thread;
        if (WindowObj* r = Find(root)) newTid = r->thread;
        SetForegroundRecord(root);
      }
      AppActivation(oldTid, newTid);
    }
    ActivateOnOwnThread(root, true);
  }
  // The "eat" answers drop the click itself once activation is done.
  if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
  // Parents hear of the button going down.
  Point pt;
  {
    Guard lk(S().mu);
    pt = S().cursor;
  }
  // Walks up from w. A window that is not WS_CHILD or has WS_EX_NOPARENTNOTIFY stops the walk, so
  // neither it nor any window above it notifies a parent.
  for (Window cur = w;;) {
    Window parent = 0;
    {
      Guard lk(S().mu);
      WindowObj* o = Find(cur);
      if (!o || !(o->style & WS_CHILD) || (o->exStyle & WS_EX_NOPARENTNOTIFY)) break;
      parent = o->parent;
    }
    // The point in the parent's client coordinates, as Windows gives it.
    Rect origin;
    // The offset is taken from the parent's window rectangle: a cursor at (150, 120) with the
    // parent at (100, 100) gives (50, 20).
    GetWindowRect(parent, &origin);
    SendMessage(parent, WM_PARENTNOTIFY, down,
                MakeLong(static_cast<uint32_t>(pt.x - origin.left),
                         static_cast<uint32_t>(pt.y - origin.top)));
    cur = parent;
  }
  Guard lk(S().mu);
  WindowObj* o = Find(w);
  if (!o) return;
  auto q = QueueOf(o->thread);
  if (!q) return;
  // Down and up are queued as input for the window's thread, with lParam 0 and the current cursor
  // as the message point.
  PostInput(q, Msg{w, down, 0, MakeLong(0, 0), NowMs(), pt});
  PostInput(q, Msg{w, up, 0, MakeLong(0, 0), NowMs(), pt});
}

}  // namespace test
}  // namespace winsys
