// Message queues: send with cross-thread waiting, post, thread messages and quit, get and
// peek with filters and hooks, translate and dispatch, timers on the window system's clock,
// registered messages.
#include <algorithm>
#include <chrono>

#include "standins/winsys/atom_table.h"
#include "standins/winsys/desktop.h"
#include "standins/winsys/internal.h"
#include "standins/winsys/paint_internal.h"

namespace winsys {
namespace detail {

// Uses the procedure from the window's snapshot when there is one, and otherwise looks it up under
// the lock. The guard ends with the else block, so the procedure always runs unlocked; an unknown
// window or a null procedure gives 0.
LResult Deliver(Window w, uint32_t msg, WParam wp, LParam lp) {
  WindowProc proc;
  if (const WindowSnapshot* c = SnapshotOf(w)) {
    proc = c->proc;
  } else {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    if (!o) return 0;
    proc = o->proc;
  }
  return proc ? proc(w, msg, wp, lp) : 0;
}

// Called with S().mu held. Takes at most one sent message; callers loop until it returns false.
bool HandleOneIncoming(const std::shared_ptr<ThreadQueue>& q) {
  if (!q->incoming.empty()) {
    auto sm = q->incoming.front();
    q->incoming.pop_front();
    // abandoned is read while still locked. A sender that timed out still gets done set, and its
    // SentMessage is kept alive by the shared_ptr.
    bool run = !sm->abandoned;
    bool valid = true;
    // Window sends run only if the window still exists and belongs to this queue's thread. Queued
    // calls skip that check.
    if (!sm->call) {
      WindowObj* o = Find(sm->window);
      valid = o && o->thread == q->tid;
    }
    // The lock is released around the call so the procedure can itself send, post or take
    // messages.
    S().mu.Unlock();
    LResult r = 0;
    if (run && valid) {
      q->inSend++;
      r = sm->call ? sm->call() : Deliver(sm->window, sm->msg, sm->wp, sm->lp);
      q->inSend--;
    }
    S().mu.Lock();
    sm->result = r;
    sm->done = true;
    // RunOnThread leaves sender null, so nobody is woken.
    if (sm->sender) sm->sender->cv.NotifyAll();
    return true;
  }
  return false;
}

// Callers in this file hold S().mu. msgSeq numbers every queued message uniquely, and the null key
// snapshot means taking this message leaves the thread's key state alone.
void PostToQueue(const std::shared_ptr<ThreadQueue>& q, const Msg& m, bool input) {
  QueuedMsg qm{m, ++S().msgSeq, nullptr};
  (input ? q->input : q->posted).push_back(qm);
  q->cv.NotifyAll();
}

// Copies the global key state at posting time. Retrieve later installs that copy as the thread's
// key state when the message is removed.
void PostInput(const std::shared_ptr<ThreadQueue>& q, const Msg& m) {
  QueuedMsg qm{m, ++S().msgSeq, std::make_shared<std::array<uint8_t, 256>>()};
  std::copy(std::begin(S().keys), std::end(S().keys), qm.keys->begin());
  q->input.push_back(qm);
  q->cv.NotifyAll();
}

// Runs inline on the calling thread. Otherwise it queues the work and returns without waiting,
// giving false only for a missing or dead queue.
bool RunOnThread(uint32_t tid, std::function<void()> fn) {
  if (tid == ThisThread()) {
    fn();
    return true;
  }
  Guard lk(S().mu);
  auto q = QueueOf(tid);
  if (!q || !q->alive) return false;
  // Queued with the sent messages, so that work and sends keep their order.
  auto sm = std::make_shared<SentMessage>();
  sm->call = [fn = std::move(fn)]() -> LResult {
    fn();
    return 0;
  };
  q->incoming.push_back(sm);
  q->cv.NotifyAll();
  return true;
}

namespace {

// Waits for a sent message's answer, handling what is sent to this thread meanwhile.
bool WaitForAnswer(const std::shared_ptr<ThreadQueue>& me, const std::shared_ptr<SentMessage>& sm,
                   const std::shared_ptr<ThreadQueue>& target, int64_t timeoutMs) REQUIRES(S().mu) {
  // A negative timeout means wait forever. It is clamped only so a deadline can be computed; that
  // deadline is then unused.
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (!sm->done) {
    // Sends to this thread are served while it waits, so two threads sending to each other do not
    // deadlock.
    if (HandleOneIncoming(me)) continue;
    if (timeoutMs < 0) {
      me->cv.Wait(S().mu);
    } else if (me->cv.WaitUntil(S().mu, deadline) == std::cv_status::timeout && !sm->done) {
      // The mark is set under the lock. If the target has not yet taken the message it is also
      // removed from the target's queue, so it never runs.
      sm->abandoned = true;
      auto& in = target->incoming;
      in.erase(std::remove(in.begin(), in.end(), sm), in.end());
      return false;
    }
  }
  return true;
}

}  // namespace

// ok is false only when the target queue is missing or dead. Otherwise it waits without limit for
// fn's result.
LResult RunOnThreadSync(uint32_t tid, std::function<LResult()> fn, bool* ok) {
  *ok = true;
  if (tid == ThisThread()) return fn();
  auto me = CurrentQueue();
  Guard lk(S().mu);
  auto target = QueueOf(tid);
  if (!target || !target->alive) {
    *ok = false;
    return 0;
  }
  auto sm = std::make_shared<SentMessage>();
  sm->sender = me;
  sm->call = std::move(fn);
  target->incoming.push_back(sm);
  target->cv.NotifyAll();
  WaitForAnswer(me, sm, target, -1);
  return sm->result;
}

namespace {

// A send to a window of another thread or process, or to none.
__attribute__((noinline)) LResult SendElsewhere(Window w, uint32_t msg, WParam wp, LParam lp,
                                                bool* ok, int64_t timeoutMs) {
  *ok = false;
  // Reached when the window has no snapshot with callers. Windows unknown here are tried as
  // foreign windows before the invalid-handle error is set.
  auto me = CurrentQueue();
  Guard lk(S().mu);
  WindowObj* o = Find(w);
  if (!o) {
    lk.Unlock();
    if (w != 0 && !desktop::IsOwnHandle(w)) {
      LResult r = 0;
      *ok = desktop::SendForeign(w, msg, wp, lp, &r);
      if (*ok) return r;
    }
    SetError(kErrInvalidWindowHandle);
    return 0;
  }
  // The window belongs to this thread, so it is delivered directly once the lock is dropped.
  if (o->thread == me->tid) {
    lk.Unlock();
    *ok = true;
    return Deliver(w, msg, wp, lp);
  }
  auto target = QueueOf(o->thread);
  // A dead owner thread gives 0 with ok false, and no error is set.
  if (!target || !target->alive) return 0;
  auto sm = std::make_shared<SentMessage>();
  sm->window = w;
  sm->msg = msg;
  sm->wp = wp;
  sm->lp = lp;
  sm->sender = me;
  // The bytes are copied into the SentMessage and lp is redirected to its own CopyData. For
  // example, size 5 with data gives 5 copied bytes; a null pointer keeps the size but passes a
  // null pointer.
  if (msg == WM_COPYDATA && lp != 0) {
    // The receiver gets a copy of the data, as it would from another process.
    const auto* cd = reinterpret_cast<const CopyData*>(lp);
    const auto* p = static_cast<const uint8_t*>(cd->ptr);
    if (p) sm->copyBytes.assign(p, p + cd->size);
    sm->copyData = CopyData{cd->data, cd->size, p ? sm->copyBytes.data() : nullptr};
    sm->lp = reinterpret_cast<LParam>(&sm->copyData);
  }
  target->incoming.push_back(sm);
  target->cv.NotifyAll();
  // On timeout ok stays false.
  if (!WaitForAnswer(me, sm, target, timeoutMs)) return 0;
  *ok = true;
  return sm->result;
}

}  // namespace

// A timeout of -1 waits forever. The fast path takes no lock at all.
LResult SendInternal(Window w, uint32_t msg, WParam wp, LParam lp, bool* ok, int64_t timeoutMs) {
  // A window of the calling thread: its procedure is called at once, without the lock.
  if (const WindowSnapshot* o = SnapshotOf(w); o && o->callers) {
    *ok = true;
    WindowProc proc = o->proc;
    return proc ? proc(w, msg, wp, lp) : 0;
  }
  return SendElsewhere(w, msg, wp, lp, ok, timeoutMs);
}

// Only posted and input messages of every queue are dropped; sends already queued stay.
void DropWindowMessages(Window w) {
  for (auto& [tid, q] : S().queues) {
    auto drop = [&](std::deque<QueuedMsg>& d) {
      d.erase(
          std::remove_if(d.begin(), d.end(), [&](const QueuedMsg& m) { return m.m.window == w; }),
          d.end());
    };
    drop(q->posted);
    drop(q->input);
  }
}

// The w != 0 test keeps thread timers, which have window 0, from ever being removed here.
void DropWindowTimers(Window w) {
  auto& t = S().timers;
  t.erase(std::remove_if(t.begin(), t.end(),
                         [&](const TimerObj& x) { return x.window == w && w != 0; }),
          t.end());
}

}  // namespace detail

using namespace detail;

namespace {

// A 0,0 range accepts everything. Otherwise both bounds are inclusive: min 0x100 and max 0x108
// accept both 0x100 and 0x108.
bool InRange(uint32_t msg, uint32_t min, uint32_t max) {
  if (min == 0 && max == 0) return true;
  return msg >= min && msg <= max;
}

// A filter of 0 accepts any message, -1 accepts only thread messages (window 0), and any other
// filter accepts that window or its descendants.
bool WindowMatches(Window w, Window filter) REQUIRES(S().mu) {
  if (filter == 0) return true;
  if (filter == static_cast<Window>(-1)) return w == 0;
  return w == filter || IsDescendant(filter, w);
}

bool IsKeyMessage(uint32_t m) {
  return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

// One retrieval: sent messages first, then posted, input, quit and timers.
bool Retrieve(Msg* out, Window filter, uint32_t min, uint32_t max, uint32_t flags, bool wait,
              bool* isQuit) {
  auto q = CurrentQueue();
  State& s = S();
  bool remove = (flags & PM_REMOVE) != 0;
  Guard lk(S().mu);
  for (;;) {
    // Every pending send is handled before any queue is searched.
    while (HandleOneIncoming(q)) {
    }
    FollowRealClock();
    Msg m{};
    bool found = false;
    uint64_t seq = 0;
    bool fromInput = false;
    std::shared_ptr<std::array<uint8_t, 256>> keys;
    // The whole posted queue is searched before the input queue, so a matching posted message wins
    // over older input.
    for (auto* d : {&q->posted, &q->input}) {
      for (auto it = d->begin(); it != d->end(); ++it) {
        if (WindowMatches(it->m.window, filter) && InRange(it->m.message, min, max)) {
          m = it->m;
          seq = it->seq;
          keys = it->keys;
          fromInput = d == &q->input;
          // The loop breaks right after erasing, so the erased iterator is never used again.
          if (remove) d->erase(it);
          found = true;
          break;
        }
      }
      if (found) break;
    }
    // The quit flag ignores the window filter and the range. Without PM_REMOVE it stays set, and
    // one flag yields one WM_QUIT however often it was posted.
    if (!found && q->quit) {
      m = Msg{0, WM_QUIT, static_cast<WParam>(q->quitCode), 0, NowMs(), s.cursor};
      if (remove) q->quit = false;
      found = true;
    }
    // A paint waits until nothing else does, and stays until its window is validated.
    if (!found) found = TakePaint(q->tid, filter, min, max, &m);
    if (!found) {
      // The first pending timer of this thread that passes the filter is taken. Its lParam carries
      // the callback so DispatchMessage can find it.
      for (auto& t : s.timers) {
        if (t.thread != q->tid || !t.pending) continue;
        if (!WindowMatches(t.window, filter) || !InRange(WM_TIMER, min, max)) continue;
        m = Msg{t.window, WM_TIMER, t.id, reinterpret_cast<LParam>(t.proc), NowMs(), s.cursor};
        if (remove) t.pending = false;
        found = true;
        break;
      }
    }
    if (found) {
      // Taking an input message moves the thread's key state to that message's moment.
      if (remove && keys) q->keys = *keys;
      q->msgTime = m.time;
      q->msgPos = m.pt;
      // Hooks run unlocked.
      lk.Unlock();
      // If a keyboard hook eats a removed key message, that message is already gone. A peeked one
      // is erased by its unique seq; either way the search starts over.
      if (fromInput && IsKeyMessage(m.message)) {
        LResult eaten =
            CallHooks(WH_KEYBOARD, remove ? HC_ACTION : HC_NOREMOVE, m.wParam, m.lParam);
        if (eaten != 0) {
          lk.Lock();
          if (!remove) {
            auto& d = q->input;
            d.erase(std::remove_if(d.begin(), d.end(),
                                   [&](const QueuedMsg& x) { return x.seq == seq; }),
                    d.end());
          }
          continue;
        }
      }
      // The hook gets a pointer to m, and any change it makes is what the caller receives.
      CallHooks(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE,
                reinterpret_cast<LParam>(&m));
      *out = m;
      *isQuit = m.message == WM_QUIT;
      return true;
    }
    // Only PeekMessage gets here; with wait set the loop sleeps and searches again.
    if (!wait) return false;
    WaitForMessageOrTimer(q);
  }
}

// The character each key types on the keyboard layout (the one VkKeyScan answers for),
// without and with Shift; -1 for none.
struct KeyChars {
  int plain = -1, shifted = -1;
};
// Built once, on first use, from printable ASCII 0x20 to 0x7E. VkKeyScan's low byte picks the key
// and bit 0x100 picks the shifted slot; a later character landing on the same slot overwrites an
// earlier one.
const std::array<KeyChars, 256>& LayoutChars() {
  static const std::array<KeyChars, 256> table = [] {
    std::array<KeyChars, 256> t{};
    for (int c = 0x20; c < 0x7F; ++c) {
      int16_t k = VkKeyScan(static_cast<char>(c));
      if (k == -1) continue;
      KeyChars& e = t[static_cast<size_t>(k & 0xFF)];
      ((k & 0x100) ? e.shifted : e.plain) = c;
    }
    return t;
  }();
  return table;
}

// 0 and -1 are always accepted. Any other filter must be a window of the calling thread.
bool CheckFilter(Window filter) {
  if (filter == 0 || filter == static_cast<Window>(-1)) return true;
  Guard lk(S().mu);
  WindowObj* o = Find(filter);
  if (!o || o->thread != ThisThread()) {
    SetError(kErrInvalidWindowHandle);
    return false;
  }
  return true;
}

}  // namespace

namespace {

// The list is copied under the lock and the sends are made after it is released, since each send
// takes the lock and may wait on other threads.
__attribute__((noinline)) void SendToAllTopLevel(uint32_t msg, WParam wp, LParam lp) {
  std::vector<Window> all;
  {
    Guard lk(S().mu);
    all = TopLevelSnapshot();
  }
  for (Window t : all) SendMessage(t, msg, wp, lp);
}

}  // namespace

LResult SendMessage(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (w == kHwndBroadcast) {
    SendToAllTopLevel(msg, wp, lp);
    return 0;
  }
  bool ok;
  return SendInternal(w, msg, wp, lp, &ok, -1);
}

// result receives 0 when the send fails. The return value is ok, which is false on a timeout or an
// unknown window.
bool SendMessageTimeout(Window w, uint32_t msg, WParam wp, LParam lp, uint32_t timeoutMs,
                        LResult* result) {
  bool ok;
  LResult r = SendInternal(w, msg, wp, lp, &ok, timeoutMs);
  if (result) *result = r;
  return ok;
}

// Window 0 posts a thread message to the caller. A broadcast reaches local top-level windows and
// foreign windows, and reports true regardless of their results.
bool PostMessage(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (w == 0) return PostThreadMessage(ThisThread(), msg, wp, lp);
  if (w == kHwndBroadcast) {
    std::vector<Window> all;
    {
      Guard lk(S().mu);
      all = TopLevelSnapshot();
    }
    for (Window t : all) PostMessage(t, msg, wp, lp);
    for (const auto& e : desktop::ForeignWindows()) desktop::PostForeign(e.window, msg, wp, lp);
    return true;
  }
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    if (o) {
      auto q = QueueOf(o->thread);
      if (!q || !q->alive) return false;
      PostToQueue(q, Msg{w, msg, wp, lp, NowMs(), S().cursor}, false);
      return true;
    }
  }
  if (!desktop::IsOwnHandle(w) && desktop::PostForeign(w, msg, wp, lp)) return true;
  SetError(kErrInvalidWindowHandle);
  return false;
}

bool PostThreadMessage(uint32_t threadId, uint32_t msg, WParam wp, LParam lp) {
  // Creates the caller's own queue if needed, so a thread can post to itself before any other
  // call.
  if (threadId == ThisThread()) CurrentQueue();
  Guard lk(S().mu);
  auto q = QueueOf(threadId);
  if (!q || !q->alive) {
    SetError(kErrInvalidThreadId);
    return false;
  }
  PostToQueue(q, Msg{0, msg, wp, lp, NowMs(), S().cursor}, false);
  return true;
}

void PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  Guard lk(S().mu);
  q->quit = true;
  q->quitCode = exitCode;
  q->cv.NotifyAll();
}

// Returns 0 for WM_QUIT, 1 for any other message, and kGetMessageFailed for bad arguments.
// Retrieve with wait returns only once it has found a message.
int GetMessage(Msg* out, Window filter, uint32_t min, uint32_t max) {
  if (out == nullptr) {
    SetError(kErrInvalidParameter);
    return kGetMessageFailed;
  }
  if (!CheckFilter(filter)) return kGetMessageFailed;
  bool quit = false;
  Retrieve(out, filter, min, max, PM_REMOVE, true, &quit);
  return quit ? 0 : 1;
}

// Of removeFlags, only the PM_REMOVE bit is tested in Retrieve.
bool PeekMessage(Msg* out, Window filter, uint32_t min, uint32_t max, uint32_t removeFlags) {
  if (out == nullptr || !CheckFilter(filter)) return false;
  bool quit = false;
  return Retrieve(out, filter, min, max, removeFlags, false, &quit);
}

namespace {

// Whether the thread has a message to retrieve (or a send to handle).
bool QueueReady(const std::shared_ptr<ThreadQueue>& q) REQUIRES(S().mu) {
  // Pending paints and the caller's filters are not considered here.
  if (!q->posted.empty() || !q->input.empty() || q->quit || !q->incoming.empty()) return true;
  for (auto& t : S().timers)
    if (t.thread == q->tid && t.pending) return true;
  return false;
}

}  // namespace

bool WaitMessage() {
  auto q = CurrentQueue();
  Guard lk(S().mu);
  while (HandleOneIncoming(q)) {
  }
  FollowRealClock();
  while (!QueueReady(q)) WaitForMessageOrTimer(q);
  return true;
}

// Waits once, up to ms, and may return early on any notify. The clock is followed again
// afterwards.
void detail::WaitMessageUpTo(uint32_t ms) {
  auto q = CurrentQueue();
  Guard lk(S().mu);
  while (HandleOneIncoming(q)) {
  }
  FollowRealClock();
  if (QueueReady(q)) return;
  // A spurious or early wake simply returns; callers cannot tell it from a timeout.
  q->cv.WaitUntil(S().mu, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
  FollowRealClock();
}

// Returns true for every key-down with a message, even when no character results.
bool TranslateMessage(const Msg* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return false;
  uint32_t vk = msg->wParam & 0xFF;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool caps = GetKeyState(VK_CAPITAL) & 1;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  int ch = -1;
  // With Shift and Caps Lock both on, vk 'A' gives 'a'. Control turns 'A'..'Z' into codes 1..26,
  // so 'C' gives 3.
  if (vk >= 'A' && vk <= 'Z') {
    ch = (shift != caps) ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
    if (ctrl) ch = static_cast<int>(vk - 'A' + 1);
  } else if (vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) {
    ch = static_cast<int>(vk);
  } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
    ch = static_cast<int>('0' + vk - VK_NUMPAD0);
  } else if (vk >= VK_MULTIPLY && vk <= VK_DIVIDE && vk != VK_MULTIPLY + 2) {
    ch = "*+?-./"[vk - VK_MULTIPLY];  // 0x6C (the separator key) types nothing here
  } else {
    // Digits, the space bar and punctuation: the layout that VkKeyScan describes.
    const KeyChars& kc = LayoutChars()[vk];
    ch = shift ? kc.shifted : kc.plain;
  }
  if (ch < 0) return true;
  uint32_t charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  Guard lk(S().mu);
  WindowObj* o = Find(msg->window);
  // The character goes to the window's thread, or to the caller when the window is unknown.
  auto q = o ? QueueOf(o->thread) : QueueOf(ThisThread());
  if (!q) return false;
  // It is posted, not queued as input, and keeps the key message's time and position.
  PostToQueue(q,
              Msg{msg->window, charMsg, static_cast<WParam>(ch), msg->lParam, msg->time, msg->pt},
              false);
  return true;
}

LResult DispatchMessage(const Msg* msg) {
  if (!msg) return 0;
  // The callback must still belong to one of the caller's timers with the same window, id and
  // procedure. A killed timer calls nothing, and the tick count replaces the lParam.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    TimerProc proc = nullptr;
    {
      Guard lk(S().mu);
      for (auto& t : S().timers)
        if (t.window == msg->window && t.id == msg->wParam && t.thread == ThisThread() &&
            reinterpret_cast<LParam>(t.proc) == msg->lParam)
          proc = t.proc;
    }
    if (proc) proc(msg->window, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (msg->window == 0) return 0;
  {
    Guard lk(S().mu);
    WindowObj* o = FindOrFail(msg->window);
    if (!o) return 0;
    if (o->thread != ThisThread()) {
      SetError(kErrWindowOfOtherThread);
      return 0;
    }
  }
  return Deliver(msg->window, msg->message, msg->wParam, msg->lParam);
}

// Both values are those of the last message this thread retrieved.
uint32_t GetMessageTime() {
  auto q = CurrentQueue();
  Guard lk(S().mu);
  return q->msgTime;
}
Point GetMessagePos() {
  auto q = CurrentQueue();
  Guard lk(S().mu);
  return q->msgPos;
}
// Counts procedures and queued calls that HandleOneIncoming is running on this thread.
bool InSendMessage() { return CurrentQueue()->inSend > 0; }

namespace {
// Created once and never deleted.
SharedAtomTable& RegisteredNames() {
  static SharedAtomTable* table = new SharedAtomTable("registered-messages");
  return *table;
}
}  // namespace

unsigned RegisteredMessageName(uint32_t id, char16_t* buffer, int size) {
  if (id < kFirstStringAtom || id > 0xFFFF) return 0;
  return RegisteredNames().GetName(static_cast<Atom>(id), buffer, size);
}

// Each byte is widened to one UTF-16 unit, so bytes above 0x7F map to U+0080..U+00FF.
uint32_t RegisterWindowMessage(const char* name) {
  if (name == nullptr || *name == '\0') {
    SetError(kErrInvalidParameter);
    return 0;
  }
  SharedAtomTable* table = &RegisteredNames();
  std::u16string wide;
  for (const char* p = name; *p; ++p)
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  // Names that read as integer atoms ("#12") are not message names.
  if (wide[0] == u'#') {
    SetError(kErrInvalidParameter);
    return 0;
  }
  Atom a = table->Add(wide.c_str());
  // Atoms below kFirstStringAtom are not accepted as message ids.
  if (a < kFirstStringAtom) {
    SetError(kErrInvalidParameter);
    return 0;
  }
  return a;
}

uintptr_t SetTimer(Window w, uintptr_t id, uint32_t elapseMs, TimerProc proc) {
  auto q = CurrentQueue();
  Guard lk(S().mu);
  State& s = S();
  // A window's timer belongs to the window's thread, whichever thread of the process sets
  // it; a timer without a window belongs to the caller.
  uint32_t owner = q->tid;
  if (w != 0) {
    WindowObj* o = FindOrFail(w);
    if (!o) return 0;
    owner = o->thread;
  }
  // Intervals below 10 ms are raised to 10, so 0 becomes 10 while 25 stays 25.
  uint32_t elapse = std::max<uint32_t>(elapseMs, 10);
  FollowRealClock();
  for (auto& t : s.timers) {
    // An existing timer with the same window, id and owner is reset, restarting its interval. A
    // thread timer with id 0 never matches, so it always makes a new one.
    if (t.window == w && t.id == id && t.thread == owner && (w != 0 || id != 0)) {
      t.elapse = elapse;
      t.due = s.clock + elapse;
      t.proc = proc;
      return w != 0 ? id : t.id;
    }
  }
  TimerObj t;
  t.window = w;
  // Thread timers get a fresh id from nextThreadTimer; window timers keep the caller's id.
  t.id = w != 0 ? id : ++s.nextThreadTimer;
  t.thread = owner;
  t.elapse = elapse;
  t.due = s.clock + elapse;
  t.proc = proc;
  s.timers.push_back(t);
  // A window timer created with id 0 is stored with id 0, yet 1 is returned.
  return w != 0 ? (id != 0 ? id : 1) : t.id;
}

// Window timers can be killed from any thread, thread timers only by their own thread. Only the
// first match is removed.
bool KillTimer(Window w, uintptr_t id) {
  Guard lk(S().mu);
  auto& ts = S().timers;
  for (auto it = ts.begin(); it != ts.end(); ++it) {
    if (it->window == w && it->id == id && (w != 0 || it->thread == ThisThread())) {
      ts.erase(it);
      return true;
    }
  }
  SetError(kErrInvalidParameter);
  return false;
}

}  // namespace winsys
