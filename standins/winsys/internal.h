// Internal state of the window system shared by its source files. One process-wide lock,
// S().mu, guards every table and every thread queue (the compiler checks it: GUARDED_BY,
// REQUIRES, EXCLUDES); window procedures, hooks and callbacks are always called with the
// lock released.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "interfaces/checked_mutex.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_shell.h"

namespace winsys::detail {

using Guard = brev::CheckedLock;

struct ThreadQueue;

struct ClassObj {
  uint16_t id = 0;
  std::string name;
  std::string menuName;
  WndClass wc;           // name pointers refer to the strings above
  uint32_t windows = 0;  // windows of the class alive
};

struct WindowObj {
  Window handle = 0;
  std::shared_ptr<ClassObj> cls;
  WindowProc proc = nullptr;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  std::string text;
  Window parent = 0;  // 0 for top-level
  Window owner = 0;
  std::vector<Window> children;  // z-order, top first
  uintptr_t id = 0;              // child id
  intptr_t userData = 0;
  std::vector<uint8_t> extra;
  Instance instance = nullptr;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  Menu menu = 0;  // menu bar of a top-level window
  Menu sysMenu = 0;
  std::map<std::string, uintptr_t, std::less<>> props;  // found by string_view too
  uint32_t thread = 0;
  bool created = false;  // creation messages done
  bool destroying = false;
  bool ncDestroyed = false;
  Icon bigIcon = 0, smallIcon = 0;
  // Dialogs.
  bool isDialog = false;
  DialogProc dlgProc = nullptr;
  intptr_t dlgResult = 0;
  bool dlgEnded = false;
  intptr_t dlgMsgResult = 0;
  intptr_t dlgUser = 0;
  // Buttons and statics.
  int checkState = 0;
  Icon staticIcon = 0;
  bool shield = false;
};

struct SentMessage {
  Window window = 0;
  uint32_t msg = 0;
  WParam wp = 0;
  LParam lp = 0;
  LResult result = 0;
  bool done = false;
  bool abandoned = false;  // the sender gave up (time-out)
  std::shared_ptr<ThreadQueue> sender;
  std::function<LResult()> call;   // work run on the owner thread instead of a message
  std::vector<uint8_t> copyBytes;  // WM_COPYDATA: the receiver's own copy of the data
  CopyData copyData{};
};

struct QueuedMsg {
  Msg m;
  uint64_t seq = 0;
  std::shared_ptr<std::array<uint8_t, 256>> keys;  // key state when an input event happened
};

struct TimerObj {
  Window window = 0;
  uintptr_t id = 0;
  uint32_t thread = 0;
  uint32_t elapse = 1;
  uint64_t due = 0;
  bool pending = false;
  TimerProc proc = nullptr;
};

struct HookObj {
  Hook handle = 0;
  int kind = 0;
  HookProc proc = nullptr;
  Instance module = nullptr;
  uint32_t thread = 0;  // 0: global
  uint64_t seq = 0;     // install order
  bool alive = true;
};

struct State;
// The process's one window-system state; its lock also guards each thread queue's contents.
State& S();

// Every table of the process, each under S().mu (whichever way the state is reached).
struct State {
  brev::CheckedMutex mu;  // the one lock; annotations name it S().mu
  uint32_t pid = 0;       // set once, before the state is shared
  std::unordered_map<Window, std::unique_ptr<WindowObj>> windows GUARDED_BY(S().mu);
  std::vector<Window> topLevel GUARDED_BY(S().mu);  // z-order, top first
  std::vector<std::shared_ptr<ClassObj>> classes GUARDED_BY(S().mu);
  uint16_t nextClassId GUARDED_BY(S().mu) = 0xC000;
  std::unordered_map<uint32_t, std::shared_ptr<ThreadQueue>> queues GUARDED_BY(S().mu);
  std::vector<TimerObj> timers GUARDED_BY(S().mu);
  uintptr_t nextThreadTimer GUARDED_BY(S().mu) = 0x7FFF0000;  // ids of timers without a window
  std::map<Hook, std::shared_ptr<HookObj>> hooks GUARDED_BY(S().mu);
  Hook nextHook GUARDED_BY(S().mu) = 0x1000;
  uint64_t hookSeq GUARDED_BY(S().mu) = 0;
  uint64_t clock GUARDED_BY(S().mu) = 1000;
  uint64_t msgSeq GUARDED_BY(S().mu) = 0;
  Window foreground GUARDED_BY(S().mu) = 0;  // this process's record of the foreground
  uint8_t keys[256] GUARDED_BY(S().mu) = {};
  Point cursor GUARDED_BY(S().mu);
  Window nextLocalHandle GUARDED_BY(S().mu) = 0;  // low 16 bits of the next window handle
  uint32_t handleBlock GUARDED_BY(S().mu) = 0;  // high 16 bits: this process's block on the desktop
  std::unordered_map<Window, bool> hotKeyWindows GUARDED_BY(S().mu);  // windows with hot keys
};

// A thread's queues and input state. Owned jointly by the thread and the state's queue table.
struct ThreadQueue {
  uint32_t tid = 0;  // set once, before the queue is shared
  bool alive GUARDED_BY(S().mu) = true;
  std::deque<QueuedMsg> posted GUARDED_BY(S().mu);
  std::deque<QueuedMsg> input GUARDED_BY(S().mu);  // key and mouse messages
  // Sends and work handed to this thread.
  std::deque<std::shared_ptr<SentMessage>> incoming GUARDED_BY(S().mu);
  bool quit GUARDED_BY(S().mu) = false;
  int quitCode GUARDED_BY(S().mu) = 0;
  brev::CheckedCondVar cv;  // waited on with S().mu
  Window active GUARDED_BY(S().mu) = 0;
  Window focus GUARDED_BY(S().mu) = 0;
  Window capture GUARDED_BY(S().mu) = 0;
  uint32_t msgTime GUARDED_BY(S().mu) = 0;
  Point msgPos GUARDED_BY(S().mu);
  // Touched only by the queue's own thread, lock or not.
  int inSend = 0;  // handling a message sent from another thread
  // Key state as of the last input message taken.
  std::array<uint8_t, 256> keys GUARDED_BY(S().mu){};
  // The desktop's registrations need cleaning at the thread's end. The own thread's only.
  bool registeredHotKeys = false;
};

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue() EXCLUDES(S().mu);
// The queue of a thread, or null.
std::shared_ptr<ThreadQueue> QueueOf(uint32_t tid) REQUIRES(S().mu);
WindowObj* Find(Window w) REQUIRES(S().mu);  // null when not a live window
// The same, setting the invalid-handle error on null.
WindowObj* FindOrFail(Window w) REQUIRES(S().mu);
void SetError(uint32_t code);
std::string Lower(const std::string& s);
bool EqualNoCase(const std::string& a, const std::string& b);
uint32_t ThisThread();
std::shared_ptr<ClassObj> FindClass(const std::string& name) REQUIRES(S().mu);

// Messages (message.cpp).
// On the owner thread.
LResult Deliver(Window w, uint32_t msg, WParam wp, LParam lp) EXCLUDES(S().mu);
LResult SendInternal(Window w, uint32_t msg, WParam wp, LParam lp, bool* ok, int64_t timeoutMs)
    EXCLUDES(S().mu);
// Handles one incoming send or piece of work of q, releasing the lock while it runs; answers
// whether it did.
bool HandleOneIncoming(const std::shared_ptr<ThreadQueue>& q) REQUIRES(S().mu);
void PostToQueue(const std::shared_ptr<ThreadQueue>& q, const Msg& m, bool input) REQUIRES(S().mu);
// With the key state.
void PostInput(const std::shared_ptr<ThreadQueue>& q, const Msg& m) REQUIRES(S().mu);
// Runs fn on the thread tid: at once when it is the caller, else queued as a task.
bool RunOnThread(uint32_t tid, std::function<void()> fn) EXCLUDES(S().mu);
// Runs fn on the thread tid and waits for its answer (handling incoming sends meanwhile).
LResult RunOnThreadSync(uint32_t tid, std::function<LResult()> fn, bool* ok) EXCLUDES(S().mu);
void DropWindowMessages(Window w) REQUIRES(S().mu);
// WaitMessage for at most ms of real time: for a loop that also watches what no message
// announces (an answer another process queues for a box).
void WaitMessageUpTo(uint32_t ms) EXCLUDES(S().mu);
void DropWindowTimers(Window w) REQUIRES(S().mu);
uint32_t NowMs() REQUIRES(S().mu);

// Hooks (hook.cpp). Answers the chain's result (0 without hooks).
LResult CallHooks(int kind, int code, WParam wp, LParam lp, bool* any = nullptr) EXCLUDES(S().mu);
void DropThreadHooks(uint32_t tid) REQUIRES(S().mu);

// Windows (window.cpp).
// Silent removal; answers whether top-level windows went (the desktop's list of this process
// must then be rewritten, without the lock).
bool TeardownThreadWindows(uint32_t tid) REQUIRES(S().mu);
bool IsDescendant(Window ancestor, Window w) REQUIRES(S().mu);
std::vector<Window> TopLevelSnapshot() REQUIRES(S().mu);
void PublishTopLevel() EXCLUDES(S().mu);  // rewrites the desktop's list

// The top-level walk (toplevel_walk.cpp): every top-level window of the user, front first.
std::vector<Window> TopLevelOrder() EXCLUDES(S().mu);
// GW_HWNDFIRST/LAST/NEXT/PREV of a top-level window in that order; false when w is not in it
// or cmd is another.
bool TopLevelNeighbour(Window w, uint32_t cmd, Window* out) EXCLUDES(S().mu);

// Focus (focus.cpp).
// The window is about to vanish: moves activation.
void OnWindowGone(Window w) EXCLUDES(S().mu);
void ActivateOnOwnThread(Window w, bool mouse) EXCLUDES(S().mu);

// Menus (menu.cpp).
void DestroyWindowMenus(Window w, Menu bar, Menu sys) EXCLUDES(S().mu);
// The menus a window record holds go with it, however it ends.
void DropWindowMenus(Window w, Menu bar, Menu sys) REQUIRES(S().mu);
void PaintMenuBar(Window w) EXCLUDES(S().mu);  // on the window's thread

// Shell (shell.cpp).
void DropWindowHotKeys(Window w, uint32_t tid) EXCLUDES(S().mu);
void DropWindowIcons(Window w) REQUIRES(S().mu);
}  // namespace winsys::detail

namespace winsys {
const ResourceProvider* CurrentResourceProvider();  // the process's resource reader, or null
}  // namespace winsys

namespace winsys::detail {

// Dialogs (dialog.cpp).
void RegisterSystemClasses() EXCLUDES(S().mu);  // once

}  // namespace winsys::detail

namespace winsys::detail {

// The clock (clock.cpp), all under the lock: it follows the monotonic clock until a test
// takes it over (then only the test moves it).
void FollowRealClock() REQUIRES(S().mu);  // brings S().clock up to date, marks timers due
void TakeOverClock() REQUIRES(S().mu);    // from now on only AdvanceClock moves the clock
// Waits on the queue until woken, or until the thread's next timer falls due.
void WaitForMessageOrTimer(const std::shared_ptr<ThreadQueue>& q) REQUIRES(S().mu);

}  // namespace winsys::detail

namespace winsys {
// The name of a registered window message (or clipboard format): its length, 0 when unknown.
unsigned RegisteredMessageName(uint32_t id, char16_t* buffer, int size);
}  // namespace winsys

namespace winsys::detail {
// A modal dialog the window system builds itself (message boxes aside): shown as
// DialogBoxIndirectParam shows it, acted on by the test's answerer when one is set, else by
// `unanswered` on idle turns (answering whether it acted). Answers the dialog's result.
intptr_t RunSystemDialog(Instance module, const DialogTemplate& tpl, Window owner, DialogProc proc,
                         LParam param, const std::function<bool(Window)>& unanswered)
    EXCLUDES(S().mu);
}  // namespace winsys::detail

namespace winsys::detail {

// What the hottest calls read of a window (window_snapshot.cpp): its thread, procedure, user
// data and class name. Each thread keeps copies taken under the lock and answers from them
// without it while the generation has not moved; it moves (under S().mu) with every change of
// these fields, of any window property, and with every window record that goes.
extern std::atomic<uint64_t> g_windowGeneration;
inline void WindowsChanged() REQUIRES(S().mu) {
  g_windowGeneration.fetch_add(1, std::memory_order_release);
}
struct WindowSnapshot {
  Window window = 0;
  uint64_t generation = 0;  // 0: empty
  uint32_t thread = 0;
  bool callers = false;  // the window belongs to the calling thread
  WindowProc proc = nullptr;
  intptr_t userData = 0;
  // The class name, when it fits (else `classNameFits` is false and callers ask the table).
  // Plain storage: the copies outlive the thread's other objects at its end.
  bool classNameFits = false;
  uint16_t classNameLength = 0;
  char className[256] = {};
};
// The calling thread's copy for a live window of this process (taken again when stale); null
// when there is none (not such a window, or the thread is ending): callers then ask the
// table. The copy may be retaken by the thread's next call into the window system.
const WindowSnapshot* TakeSnapshot(Window w) EXCLUDES(S().mu);  // the copy taken again

// The thread's last property read by name (window.cpp): a subclass chain reads the same
// property of the same window for every procedure of every message.
struct LastPropertyRead {
  static constexpr size_t kMaxName = 64;  // longer names are not kept
  static constexpr size_t kWords = (kMaxName + 7) / 8 + 1;
  Window window = 0;
  uint64_t generation = 0;  // 0: nothing read yet
  uintptr_t value = 0;
  const char* name = nullptr;  // the caller's pointer
  char text[kMaxName] = {};
  // The aligned words of memory that held the caller's text (its zero included), and masks of
  // the text's bytes in them.
  uint32_t words = 0;
  uint64_t wordText[kWords] = {};
  uint64_t wordMask[kWords] = {};
};

// A thread's copies, reached with one load of a thread-local pointer (initial-exec: the
// pointer takes 8 bytes of static TLS, which a library opened later also finds). Made on
// first use, freed when the thread ends; past that the thread reads without copies.
struct ThreadCopies {
  static constexpr size_t kSlots = 8;  // placed by the handle's low bits
  WindowSnapshot slots[kSlots];
  LastPropertyRead property;
};
extern constinit thread_local ThreadCopies* t_copies __attribute__((tls_model("initial-exec")));
ThreadCopies* MakeCopies();  // on first use
// The calling thread's copies, or null once the thread is ending.
inline ThreadCopies* Copies() {
  ThreadCopies* c = t_copies;
  if (reinterpret_cast<uintptr_t>(c) > 1) [[likely]]
    return c;
  return c == nullptr ? MakeCopies() : nullptr;
}

inline const WindowSnapshot* SnapshotOf(Window w) EXCLUDES(S().mu) {
  if (const ThreadCopies* c = t_copies; reinterpret_cast<uintptr_t>(c) > 1) [[likely]] {
    const WindowSnapshot& s = c->slots[w & (ThreadCopies::kSlots - 1)];
    if (s.window == w && w != 0 &&
        s.generation == g_windowGeneration.load(std::memory_order_acquire))
      return &s;
  }
  return TakeSnapshot(w);
}

}  // namespace winsys::detail
