// Fibers over getcontext/makecontext/swapcontext, with mapped stacks and a guard page.
#include "standins/kernel/fibers.h"

#include <setjmp.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "standins/kernel/kernel.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KERNEL_ASAN_FIBERS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KERNEL_ASAN_FIBERS 1
#endif
#ifdef KERNEL_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

#ifdef KERNEL_ASAN_FIBERS
constexpr size_t kDefaultStack = 4u << 20;  // instrumented frames are larger
#else
constexpr size_t kDefaultStack = 1u << 20;
#endif

struct Fiber {
  ucontext_t context{};  // the first entry of a made fiber
  jmp_buf resume{};      // where a fiber that switched away goes on (no signal mask saved)
  bool started = false;
  void* mapping = nullptr;  // guard page and stack; NULL for a thread's own fiber
  size_t mappingSize = 0;
  const void* stackBottom = nullptr;  // the thread's own stack is learnt at its first switch
  size_t stackSize = 0;
  FiberStart start = nullptr;
  void* data = nullptr;
  void* fakeStack = nullptr;  // the sanitizer's record while this fiber is switched away
};

thread_local Fiber* t_threadFiber = nullptr;
thread_local Fiber* t_current = nullptr;
thread_local Fiber* t_previous = nullptr;

void BeforeSwitch([[maybe_unused]] Fiber* from, [[maybe_unused]] Fiber* to) {
#ifdef KERNEL_ASAN_FIBERS
  __sanitizer_start_switch_fiber(&from->fakeStack, to->stackBottom, to->stackSize);
#endif
}

// Runs on the fiber that just got control; the fiber it came from learns its stack when it is
// the thread's own.
void AfterSwitch([[maybe_unused]] Fiber* self) {
#ifdef KERNEL_ASAN_FIBERS
  const void* bottom = nullptr;
  size_t size = 0;
  __sanitizer_finish_switch_fiber(self != nullptr ? self->fakeStack : nullptr, &bottom, &size);
  if (t_previous != nullptr && t_previous->mapping == nullptr && bottom != nullptr) {
    t_previous->stackBottom = bottom;
    t_previous->stackSize = size;
  }
#endif
}

void Trampoline(unsigned int high, unsigned int low) {
  Fiber* self = reinterpret_cast<Fiber*>((static_cast<uintptr_t>(high) << 32) | low);
  AfterSwitch(nullptr);
  self->start(self->data);
  std::abort();  // a fiber's start routine switches away for good instead of returning
}

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

extern "C" {

void* ConvertThreadToFiber(void* data) {
  if (t_threadFiber != nullptr) {
    kernel::SetLastError(kernel::kErrInvalidParameter);
    return nullptr;
  }
  auto* fiber = new Fiber;
  fiber->data = data;
  fiber->started = true;  // it runs already; it is only ever resumed
  t_threadFiber = fiber;
  t_current = fiber;
  return fiber;
}

bool ConvertFiberToThread() {
  if (t_threadFiber == nullptr || t_current != t_threadFiber) {
    kernel::SetLastError(kernel::kErrInvalidParameter);
    return false;
  }
  delete t_threadFiber;
  t_threadFiber = nullptr;
  t_current = nullptr;
  return true;
}

void* CreateFiber(size_t stackSize, FiberStart start, void* data) {
  if (start == nullptr) {
    kernel::SetLastError(kernel::kErrInvalidParameter);
    return nullptr;
  }
  const size_t page = PageSize();
  const size_t size = ((stackSize != 0 ? stackSize : kDefaultStack) + page - 1) / page * page;
  void* mapping = mmap(nullptr, size + page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) {
    kernel::SetLastError(kernel::kErrNotEnoughMemory);
    return nullptr;
  }
  mprotect(mapping, page, PROT_NONE);  // an overflow faults instead of writing over memory
  auto* fiber = new Fiber;
  fiber->mapping = mapping;
  fiber->mappingSize = size + page;
  fiber->stackBottom = static_cast<char*>(mapping) + page;
  fiber->stackSize = size;
  fiber->start = start;
  fiber->data = data;
  getcontext(&fiber->context);
  fiber->context.uc_stack.ss_sp = const_cast<void*>(fiber->stackBottom);
  fiber->context.uc_stack.ss_size = size;
  fiber->context.uc_link = nullptr;
  const auto self = reinterpret_cast<uintptr_t>(fiber);
  makecontext(&fiber->context, reinterpret_cast<void (*)()>(&Trampoline), 2,
              static_cast<unsigned int>(self >> 32), static_cast<unsigned int>(self));
  return fiber;
}

void DeleteFiber(void* fiber) {
  auto* f = static_cast<Fiber*>(fiber);
  if (f == nullptr || f == t_current || f->mapping == nullptr) return;
  munmap(f->mapping, f->mappingSize);
  delete f;
}

void SwitchToFiber(void* fiber) {
  auto* to = static_cast<Fiber*>(fiber);
  Fiber* from = t_current;
  if (to == nullptr || from == nullptr || to == from) return;
  t_previous = from;
  t_current = to;
  BeforeSwitch(from, to);
  // The signal mask is the thread's and stays as it is: after a fiber's first entry, switches
  // save and restore registers only, without the system calls of swapcontext.
  if (_setjmp(from->resume) == 0) {
    if (to->started) _longjmp(to->resume, 1);
    to->started = true;
    setcontext(&to->context);
  }
  AfterSwitch(from);
}

void* GetCurrentFiber() { return t_current; }

void* GetFiberData() { return t_current != nullptr ? t_current->data : nullptr; }

}  // extern "C"
