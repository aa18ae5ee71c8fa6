// Each thread's copies of the window fields that every message reads (see internal.h).
#include <cstring>

#include "standins/winsys/internal.h"

namespace winsys::detail {

std::atomic<uint64_t> g_windowGeneration{1};

constinit thread_local ThreadCopies* t_copies __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

// Marks the thread's copies gone: calls made while the thread's other objects end read
// without them.
ThreadCopies* const kCopiesGone = reinterpret_cast<ThreadCopies*>(uintptr_t{1});

struct CopiesOwner {
  ~CopiesOwner() {
    delete t_copies;
    t_copies = kCopiesGone;
  }
};

}  // namespace

ThreadCopies* MakeCopies() {
  thread_local CopiesOwner owner;  // ends the copies with the thread
  static_cast<void>(&owner);
  t_copies = new ThreadCopies;
  return t_copies;
}

const WindowSnapshot* TakeSnapshot(Window w) {
  if (w == 0) return nullptr;
  ThreadCopies* copies = Copies();
  if (copies == nullptr) return nullptr;  // the thread is ending
  WindowSnapshot& s = copies->slots[w & (ThreadCopies::kSlots - 1)];
  Guard lk(S().mu);
  const WindowObj* o = Find(w);
  if (o == nullptr) return nullptr;
  s.window = w;
  s.generation = g_windowGeneration.load(std::memory_order_relaxed);
  s.thread = o->thread;
  s.callers = o->thread == ThisThread();
  s.proc = o->proc;
  s.userData = o->userData;
  const std::string* name = o->cls ? &o->cls->name : nullptr;
  s.classNameFits = name != nullptr && name->size() < sizeof s.className;
  s.classNameLength = s.classNameFits ? static_cast<uint16_t>(name->size()) : 0;
  if (s.classNameFits) std::memcpy(s.className, name->c_str(), name->size() + 1);
  return &s;
}

}  // namespace winsys::detail
