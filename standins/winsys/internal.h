// Internal state of the window system shared by its source files. One process-wide lock
// guards every table; window procedures, hooks and callbacks are always called with the
// lock released.
#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_shell.h"

namespace winsys::detail {

using Guard = std::unique_lock<std::mutex>;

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
  std::map<std::string, uintptr_t> props;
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

struct ThreadQueue {
  uint32_t tid = 0;
  bool alive = true;
  std::deque<QueuedMsg> posted;
  std::deque<QueuedMsg> input;                        // key and mouse messages
  std::deque<std::shared_ptr<SentMessage>> incoming;  // sends and work handed to this thread
  bool quit = false;
  int quitCode = 0;
  std::condition_variable cv;
  Window active = 0, focus = 0, capture = 0;
  uint32_t msgTime = 0;
  Point msgPos;
  int inSend = 0;                   // handling a message sent from another thread
  std::array<uint8_t, 256> keys{};  // key state as of the last input message taken
  bool registeredHotKeys = false;   // the desktop's registrations need cleaning at its end
};

struct State {
  std::mutex mu;
  uint32_t pid = 0;
  std::unordered_map<Window, std::unique_ptr<WindowObj>> windows;
  std::vector<Window> topLevel;  // z-order, top first
  std::vector<std::shared_ptr<ClassObj>> classes;
  uint16_t nextClassId = 0xC000;
  std::unordered_map<uint32_t, std::shared_ptr<ThreadQueue>> queues;
  std::vector<TimerObj> timers;
  uintptr_t nextThreadTimer = 0x7FFF0000;  // ids of timers without a window
  std::map<Hook, std::shared_ptr<HookObj>> hooks;
  Hook nextHook = 0x1000;
  uint64_t hookSeq = 0;
  uint64_t clock = 1000;
  uint64_t msgSeq = 0;
  Window foreground = 0;  // this process's record of the foreground
  uint8_t keys[256] = {};
  Point cursor;
  Window nextLocalHandle = 0;  // low 16 bits of the next window handle
  uint32_t handleBlock = 0;    // high 16 bits: this process's block on the desktop
  std::unordered_map<Window, bool> hotKeyWindows;  // windows that registered hot keys
};

State& S();
// The calling thread's queue, made on first use. Call without the lock held.
std::shared_ptr<ThreadQueue> CurrentQueue();
// Under the lock: the queue of a thread, or null.
std::shared_ptr<ThreadQueue> QueueOf(uint32_t tid);
WindowObj* Find(Window w);        // under the lock; null when not a live window
WindowObj* FindOrFail(Window w);  // the same, setting the invalid-handle error on null
void SetError(uint32_t code);
std::string Lower(const std::string& s);
bool EqualNoCase(const std::string& a, const std::string& b);
uint32_t ThisThread();
std::shared_ptr<ClassObj> FindClass(const std::string& name);  // under the lock

// Messages (message.cpp).
LResult Deliver(Window w, uint32_t msg, WParam wp, LParam lp);  // on the owner thread, no lock
LResult SendInternal(Window w, uint32_t msg, WParam wp, LParam lp, bool* ok, int64_t timeoutMs);
// Under the lock: handles one incoming send or piece of work of q; answers whether it did.
bool HandleOneIncoming(Guard& lk, const std::shared_ptr<ThreadQueue>& q);
void PostToQueue(const std::shared_ptr<ThreadQueue>& q, const Msg& m,
                 bool input);  // under the lock
void PostInput(const std::shared_ptr<ThreadQueue>& q,
               const Msg& m);  // under the lock, with the key state
// Runs fn on the thread tid: at once when it is the caller, else queued as a task. Under no lock.
bool RunOnThread(uint32_t tid, std::function<void()> fn);
// Runs fn on the thread tid and waits for its answer (handling incoming sends meanwhile).
LResult RunOnThreadSync(uint32_t tid, std::function<LResult()> fn, bool* ok);
void DropWindowMessages(Window w);  // under the lock
void DropWindowTimers(Window w);    // under the lock
uint32_t NowMs();                   // under the lock or not (atomic enough for tests)

// Hooks (hook.cpp). Under no lock. Answers the chain's result (0 without hooks).
LResult CallHooks(int kind, int code, WParam wp, LParam lp, bool* any = nullptr);
void DropThreadHooks(uint32_t tid);  // under the lock

// Windows (window.cpp).
// Under the lock: silent removal; answers whether top-level windows went (the desktop's
// list of this process must then be rewritten, without the lock).
bool TeardownThreadWindows(uint32_t tid);
bool IsDescendant(Window ancestor, Window w);  // under the lock
std::vector<Window> TopLevelSnapshot();        // under the lock
void PublishTopLevel();                        // no lock: rewrite the desktop's list

// Focus (focus.cpp).
void OnWindowGone(Window w);  // under no lock, window about to vanish: move activation
void ActivateOnOwnThread(Window w, bool mouse);

// Menus (menu.cpp).
void DestroyWindowMenus(Window w, Menu bar, Menu sys);  // under no lock
void PaintMenuBar(Window w);                            // under no lock, on the window's thread

// Shell (shell.cpp).
void DropWindowHotKeys(Window w, uint32_t tid);  // under no lock
void DropWindowIcons(Window w);                  // under the lock
}  // namespace winsys::detail

namespace winsys {
const ResourceProvider* CurrentResourceProvider();  // the process's resource reader, or null
}  // namespace winsys

namespace winsys::detail {

// Dialogs (dialog.cpp).
void RegisterSystemClasses();  // under no lock, once

}  // namespace winsys::detail

namespace winsys::detail {

// The clock (clock.cpp), all under the lock: it follows the monotonic clock until a test
// takes it over (then only the test moves it).
void FollowRealClock();     // brings S().clock up to date and marks the timers due
void TakeOverClock();       // from now on only AdvanceClock moves the clock
void WaitForMessageOrTimer(Guard& lk, const std::shared_ptr<ThreadQueue>& q);

}  // namespace winsys::detail
