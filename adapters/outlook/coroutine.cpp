// Coroutines on ucontext stacks, annotated for the address sanitizer so that it follows each
// switch of stack.
#include "adapters/outlook/coroutine.h"

#include <ucontext.h>

#include <cstdlib>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BREV_ASAN_FIBERS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BREV_ASAN_FIBERS 1
#endif
#ifdef BREV_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace Coroutine {

struct Stack {
  ucontext_t context{};
  std::vector<char> memory;   // empty for the thread routine
  void* fakeStack = nullptr;  // the sanitizer's record while this stack is switched away
  static void Start(unsigned int high, unsigned int low);
};

namespace {

constexpr size_t kStackSize = 256 * 1024;

struct ThreadState {
  int32_t count = 0;
  Routine* threadRoutine = nullptr;
  Routine* running = nullptr;          // NULL: the thread itself
  const void* threadBottom = nullptr;  // the thread's own stack, as the sanitizer saw it
  size_t threadSize = 0;
};
thread_local ThreadState t_state;

// The sanitizer is told of every change of stack; these do nothing without it.
void BeforeSwitch([[maybe_unused]] Stack* from, [[maybe_unused]] const Stack& to) {
#ifdef BREV_ASAN_FIBERS
  const bool toThread = to.memory.empty();
  __sanitizer_start_switch_fiber(from != nullptr ? &from->fakeStack : nullptr,
                                 toThread ? t_state.threadBottom : to.memory.data(),
                                 toThread ? t_state.threadSize : to.memory.size());
#endif
}

void AfterSwitch([[maybe_unused]] Stack* self) {
#ifdef BREV_ASAN_FIBERS
  const void* bottom = nullptr;
  size_t size = 0;
  __sanitizer_finish_switch_fiber(self != nullptr ? self->fakeStack : nullptr, &bottom, &size);
  if (t_state.running != nullptr && bottom != nullptr) {
    t_state.threadBottom = bottom;
    t_state.threadSize = size;
  }
#endif
}

}  // namespace

void Stack::Start(unsigned int high, unsigned int low) {
  Routine* routine = reinterpret_cast<Routine*>((static_cast<uintptr_t>(high) << 32) | low);
  AfterSwitch(nullptr);
  routine->Run();
  routine->Finish();
}

Routine::Routine(bool thread) : thread_(thread), stack_(std::make_unique<Stack>()) {
  if (thread) {
    if (t_state.threadRoutine != nullptr) throw Err(kThreadRoutineExists);
    t_state.threadRoutine = this;
  } else {
    stack_->memory.resize(kStackSize);
    if (getcontext(&stack_->context) != 0) throw Err(kFiberFailed);
    stack_->context.uc_stack.ss_sp = stack_->memory.data();
    stack_->context.uc_stack.ss_size = stack_->memory.size();
    stack_->context.uc_link = nullptr;
    const uintptr_t self = reinterpret_cast<uintptr_t>(this);
    makecontext(&stack_->context, reinterpret_cast<void (*)()>(&Stack::Start), 2,
                static_cast<unsigned int>(self >> 32), static_cast<unsigned int>(self));
  }
  alive_ = true;
  ++t_state.count;
}

Routine::~Routine() {
  if (t_state.threadRoutine == this) t_state.threadRoutine = nullptr;
  --t_state.count;
}

void Routine::Finish() {
  if (thread_) return;
  alive_ = false;
  if (t_state.running == this && t_state.threadRoutine != nullptr) {
    Routine* to = t_state.threadRoutine;
    to->transfer_ = -1;
    t_state.running = nullptr;
    BeforeSwitch(nullptr, *to->stack_);
    setcontext(&to->stack_->context);
  }
  std::abort();  // a routine must not end on a thread without thread routine
}

int32_t SwitchTo(Routine* from, Routine* to, int32_t value) {
  if (from == nullptr || to == nullptr || !to->alive_ || to == from) return 0;
  Routine* running = t_state.running;
  if (running == to || (running == nullptr && to->thread_)) return 0;
  to->transfer_ = value;
  t_state.running = to->thread_ ? nullptr : to;
  BeforeSwitch(from->stack_.get(), *to->stack_);
  swapcontext(&from->stack_->context, &to->stack_->context);
  t_state.running = from->thread_ ? nullptr : from;
  AfterSwitch(from->stack_.get());
  return from->transfer_;
}

}  // namespace Coroutine

bool CO_FibersAvailable() { return true; }
