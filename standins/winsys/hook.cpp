// Hooks: thread-local and global chains of CBT, GETMESSAGE and KEYBOARD procedures, called
// newest first (a thread's own hooks before the global ones). A hook may unhook itself or
// others while the chain runs: the next hook is always found from the live chain.
#include "standins/winsys/internal.h"
#include "standins/winsys/winsys_test.h"

namespace winsys {
namespace detail {
namespace {

struct Position {
  int group;     // 0 thread hooks, 1 global hooks
  uint64_t seq;  // newer first within a group
};

bool Before(const Position& a, const Position& b) {
  if (a.group != b.group) return a.group < b.group;
  return a.seq > b.seq;
}

Position PositionOf(const HookObj& h) { return Position{h.thread == 0 ? 1 : 0, h.seq}; }

// The first live hook of the chain of (kind, thread) placed after `from`
// (or the first of the chain without `from`).
std::shared_ptr<HookObj> NextHook(int kind, uint32_t tid, const Position* from) REQUIRES(S().mu) {
  std::shared_ptr<HookObj> best;
  for (auto& [handle, h] : S().hooks) {
    if (!h->alive || h->kind != kind) continue;
    if (h->thread != 0 && h->thread != tid) continue;
    Position p = PositionOf(*h);
    if (from && !Before(*from, p)) continue;
    if (!best || Before(p, PositionOf(*best))) best = h;
  }
  return best;
}

bool Supported(int kind) { return kind == WH_CBT || kind == WH_GETMESSAGE || kind == WH_KEYBOARD; }

// The hooks running on this thread, innermost last: the chain goes on after the innermost
// one, whatever handle its procedure passes on (a handle it has just unhooked and cleared,
// or another hook's), as the system does.
thread_local std::vector<std::shared_ptr<HookObj>> t_running;

LResult RunHook(const std::shared_ptr<HookObj>& h, int code, WParam wp, LParam lp) {
  t_running.push_back(h);
  struct Pop {
    ~Pop() { t_running.pop_back(); }
  } pop;
  return h->proc(code, wp, lp);
}

}  // namespace

LResult CallHooks(int kind, int code, WParam wp, LParam lp, bool* any) {
  std::shared_ptr<HookObj> first;
  {
    Guard lk(S().mu);
    first = NextHook(kind, ThisThread(), nullptr);
  }
  if (any) *any = first != nullptr;
  if (!first) return 0;
  return RunHook(first, code, wp, lp);
}

void DropThreadHooks(uint32_t tid) {
  for (auto& [handle, h] : S().hooks)
    if (h->thread == tid) h->alive = false;
}

}  // namespace detail

using namespace detail;

Hook SetWindowsHookEx(int kind, HookProc proc, Instance module, uint32_t threadId) {
  if (!Supported(kind)) {
    SetError(kErrInvalidHookFilter);
    return 0;
  }
  if (proc == nullptr) {
    SetError(kErrInvalidParameter);
    return 0;
  }
  if (threadId == 0 && module == nullptr) {
    SetError(kErrHookNeedsModule);
    return 0;
  }
  if (threadId == ThisThread()) CurrentQueue();
  Guard lk(S().mu);
  State& s = S();
  if (threadId != 0 && !QueueOf(threadId)) {
    SetError(kErrInvalidParameter);
    return 0;
  }
  auto h = std::make_shared<HookObj>();
  h->handle = ++s.nextHook;
  h->kind = kind;
  h->proc = proc;
  h->module = module;
  h->thread = threadId;
  h->seq = ++s.hookSeq;
  s.hooks[h->handle] = h;
  return h->handle;
}

bool UnhookWindowsHookEx(Hook handle) {
  Guard lk(S().mu);
  auto it = S().hooks.find(handle);
  if (it == S().hooks.end() || !it->second->alive) {
    SetError(kErrInvalidHookHandle);
    return false;
  }
  it->second->alive = false;
  return true;
}

LResult CallNextHookEx(Hook handle, int code, WParam wp, LParam lp) {
  std::shared_ptr<HookObj> next;
  {
    Guard lk(S().mu);
    std::shared_ptr<HookObj> current;
    if (!t_running.empty()) {
      current = t_running.back();
    } else {
      // Outside any hook procedure only the handle tells where the chain stands.
      auto it = S().hooks.find(handle);
      if (it == S().hooks.end()) return 0;
      current = it->second;
    }
    Position from = PositionOf(*current);
    next = NextHook(current->kind, ThisThread(), &from);
  }
  if (!next) return 0;
  return RunHook(next, code, wp, lp);
}

namespace test {

std::vector<GlobalHookInfo> GlobalHooks() {
  Guard lk(S().mu);
  std::vector<GlobalHookInfo> out;
  for (auto& [handle, h] : S().hooks)
    if (h->alive && h->thread == 0) out.push_back(GlobalHookInfo{handle, h->kind, h->module});
  return out;
}

}  // namespace test
}  // namespace winsys
