// Process-wide state, thread queues, errors, the clock and window classes.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "standins/winsys/desktop.h"
#include "standins/winsys/internal.h"

namespace winsys {
namespace detail {
namespace {

// Each thread keeps its own last error, starting at 0, so SetError on one thread never changes
// what GetLastError returns on another.
thread_local uint32_t t_lastError = 0;

// Removes what the thread owned when it ends: windows (without messages: the thread's code
// can no longer run them), timers, hooks on it, hot keys; waiting senders are released.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> q;
  // Runs when a thread that ever called CurrentQueue exits, since t_queue is thread_local; threads
  // without a queue return at once.
  ~QueueHolder() {
    if (!q) return;
    // Passing window 0 makes RemoveHotKeysOf drop every registration of this process made for the
    // thread id. This goes through the desktop's hot-key lock before the state lock is taken.
    if (q->registeredHotKeys) desktop::RemoveHotKeysOf(0, q->tid);
    State& s = S();
    Guard lk(S().mu);
    bool hadTopLevel = TeardownThreadWindows(q->tid);
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                  [&](const TimerObj& t) { return t.thread == q->tid; }),
                   s.timers.end());
    DropThreadHooks(q->tid);
    // Once alive is false, TakesPosts refuses posts from other processes to this thread's windows.
    q->alive = false;
    // Each sender blocked on a message this thread will never handle is marked done and woken, so
    // none waits forever.
    for (auto& sm : q->incoming) {
      sm->done = true;
      if (sm->sender) sm->sender->cv.NotifyAll();
    }
    q->incoming.clear();
    s.queues.erase(q->tid);
    lk.Unlock();
    // Other processes must no longer find the thread's windows.
    if (hadTopLevel) PublishTopLevel();
  }
};
thread_local QueueHolder t_queue;

}  // namespace

// The window system lives as long as the process, as the platform's does: a module that loaded
// it and goes away must not take the classes, windows and desktop with it, nor the exit handler
// that removes this process's desktop files.
void PinWindowSystem() {
  // dladdr names the loaded object that holds this function; if it cannot, nothing is pinned.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PinWindowSystem), &info) == 0 || info.dli_fname == nullptr)
    return;
  // RTLD_NOLOAD only reopens the object already loaded, and RTLD_NODELETE keeps a later dlclose
  // from unloading it.
  dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

State& S() {
  // Never destroyed: windows may still be touched by threads while the process exits.
  static State* state = [] {
    PinWindowSystem();
    auto* st = new State;
    st->pid = static_cast<uint32_t>(getpid());
    return st;
  }();
  return *state;
}

uint32_t ThisThread() {
  // thread_local caches the kernel thread id, so the system call is made once per thread.
  thread_local uint32_t tid = static_cast<uint32_t>(syscall(SYS_gettid));
  return tid;
}

// The first call on a thread creates its queue and registers it by thread id. Later calls return
// the same queue until the thread ends.
std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (t_queue.q) return t_queue.q;
  auto q = std::make_shared<ThreadQueue>();
  q->tid = ThisThread();
  State& s = S();
  {
    Guard lk(S().mu);
    s.queues[q->tid] = q;
  }
  t_queue.q = q;
  return q;
}

// Reads S().queues without locking; the callers shown take S().mu first. A thread that never made
// a queue gives null.
std::shared_ptr<ThreadQueue> QueueOf(uint32_t tid) {
  auto it = S().queues.find(tid);
  if (it == S().queues.end()) return nullptr;
  return it->second;
}

// Handle 0 is never a window. A window whose ncDestroyed is set is treated as gone even while its
// entry remains.
WindowObj* Find(Window w) {
  if (w == 0) return nullptr;
  auto it = S().windows.find(w);
  if (it == S().windows.end() || it->second->ncDestroyed) return nullptr;
  return it->second.get();
}

WindowObj* FindOrFail(Window w) {
  WindowObj* o = Find(w);
  if (o == nullptr) SetError(kErrInvalidWindowHandle);
  return o;
}

void SetError(uint32_t code) { t_lastError = code; }

// Only ASCII A–Z change, so "MyClass" becomes "myclass" and other bytes stay as they are.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && Lower(a) == Lower(b);
}

// Linear scan; RegisterClass refuses a name that matches case-insensitively, so at most one class
// matches.
std::shared_ptr<ClassObj> FindClass(const std::string& name) {
  for (auto& c : S().classes)
    if (EqualNoCase(c->name, name)) return c;
  return nullptr;
}

// The clock is cut to 32 bits, so the count wraps to 0 after 2^32 ms.
uint32_t NowMs() {
  FollowRealClock();
  return static_cast<uint32_t>(S().clock);
}

}  // namespace detail

using namespace detail;

uint32_t GetLastError() { return detail::t_lastError; }
void SetLastError(uint32_t code) { detail::t_lastError = code; }
uint32_t GetCurrentThreadId() { return ThisThread(); }
uint32_t GetCurrentProcessId() { return S().pid; }

// S().mu is held because NowMs updates the shared clock through FollowRealClock.
uint32_t GetTickCount() {
  Guard lk(S().mu);
  return NowMs();
}

uint32_t GetSysColor(int index) {
  switch (index) {
    case COLOR_MENU:
    case COLOR_BTNFACE:
    case COLOR_MENUBAR: return 0xF0F0F0;
    case COLOR_WINDOW:
    case COLOR_HIGHLIGHTTEXT: return 0xFFFFFF;
    case COLOR_HIGHLIGHT:
    case COLOR_MENUHILIGHT: return 0xFF9933;
    case COLOR_GRAYTEXT: return 0x6D6D6D;
    default: return 0;
  }
}

// Only SPI_GETFLATMENU with a non-null out succeeds, writing a 32-bit 1; any other action fails
// with kErrInvalidParameter.
bool SystemParametersInfo(uint32_t action, uint32_t param, void* out, uint32_t winIni) {
  (void)param;
  (void)winIni;
  if (action == SPI_GETFLATMENU && out != nullptr) {
    int32_t on = 1;
    std::memcpy(out, &on, sizeof on);
    return true;
  }
  SetError(kErrInvalidParameter);
  return false;
}

uint16_t RegisterClass(const WndClass& wc) {
  // System classes are registered first, so a caller's class cannot take one of their names.
  RegisterSystemClasses();
  if (wc.className == nullptr || *wc.className == '\0' || wc.proc == nullptr ||
      wc.windowExtra < 0 || wc.classExtra < 0) {
    SetError(kErrInvalidParameter);
    return 0;
  }
  State& s = S();
  Guard lk(S().mu);
  if (FindClass(wc.className)) {
    SetError(kErrClassAlreadyExists);
    return 0;
  }
  // Id 0 means failure, so ids are handed out only up to 0xFFFE.
  if (s.nextClassId == 0xFFFF) {
    SetError(kErrNotEnoughMemory);
    return 0;
  }
  auto c = std::make_shared<ClassObj>();
  c->id = s.nextClassId++;
  c->name = wc.className;
  c->wc = wc;
  if (wc.menuName) c->menuName = wc.menuName;
  // The stored name pointers are pointed at the class's own strings, so they outlive the caller's
  // buffers.
  c->wc.className = c->name.c_str();
  c->wc.menuName = wc.menuName ? c->menuName.c_str() : nullptr;
  s.classes.push_back(c);
  return c->id;
}

bool UnregisterClass(const char* className, Instance instance) {
  (void)instance;  // classes are process-wide here; the module is not part of the key
  if (className == nullptr) {
    SetError(kErrInvalidParameter);
    return false;
  }
  State& s = S();
  Guard lk(S().mu);
  for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
    if (!EqualNoCase((*it)->name, className)) continue;
    if ((*it)->windows > 0) {
      SetError(kErrClassHasWindows);
      return false;
    }
    s.classes.erase(it);
    return true;
  }
  SetError(kErrClassDoesNotExist);
  return false;
}

bool GetClassInfo(Instance instance, const char* className, WndClass* out) {
  (void)instance;
  RegisterSystemClasses();
  if (className == nullptr || out == nullptr) {
    SetError(kErrInvalidParameter);
    return false;
  }
  Guard lk(S().mu);
  auto c = FindClass(className);
  if (!c) {
    SetError(kErrClassDoesNotExist);
    return false;
  }
  *out = c->wc;
  // The name handed back is the caller's own, which outlives an unregistration.
  out->className = className;
  return true;
}

std::string ClassNameOf(Window w) {
  // The lookup order is the lock-free snapshot, then this process's windows under the lock, then
  // windows other processes published. The lock is dropped before files are read.
  if (const WindowSnapshot* c = SnapshotOf(w); c && c->classNameFits)
    return std::string(c->className, c->classNameLength);
  Guard lk(S().mu);
  WindowObj* o = Find(w);
  if (o) return o->cls->name;
  lk.Unlock();
  desktop::TopEntry e;
  if (!desktop::IsOwnHandle(w) && desktop::ForeignWindow(w, &e)) return e.className;
  return {};
}

// The name is cut to size - 1 characters and always null-terminated. For example, "Button" with
// size 4 gives "But" and returns 3.
int GetClassName(Window w, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    SetError(kErrInvalidParameter);
    return 0;
  }
  if (const WindowSnapshot* c = SnapshotOf(w); c && c->classNameFits) {
    size_t len = std::min<size_t>(c->classNameLength, static_cast<size_t>(size - 1));
    std::memcpy(buffer, c->className, len);
    buffer[len] = '\0';
    return static_cast<int>(len);
  }
  // An invalid handle leaves an empty string and returns 0.
  if (!IsWindow(w)) {
    SetError(kErrInvalidWindowHandle);
    buffer[0] = '\0';
    return 0;
  }
  std::string n = ClassNameOf(w);
  size_t len = std::min(n.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, n.data(), len);
  buffer[len] = '\0';
  return static_cast<int>(len);
}

}  // namespace winsys
