// Coroutines on the system's fibers, looked up by name so that the adapter loads without them.
#include "adapters/outlook/coroutine.h"

#include <dlfcn.h>

#include <cstdlib>

#include "adapters/framework/version_probes.h"
#include "platform/system/debug_trace.h"
#include "platform/system/sys_library.h"
#include "standins/kernel/fibers.h"
#include "standins/kernel/kernel.h"

namespace {

using ConvertThreadToFiberFn = void* (*)(void*);
using ConvertFiberToThreadFn = bool (*)();
using CreateFiberFn = void* (*)(size_t, FiberStart, void*);
using DeleteFiberFn = void (*)(void*);
using SwitchToFiberFn = void (*)(void*);
using GetFiberDataFn = void* (*)();

struct FiberApi {
  bool initialised = false;
  ConvertThreadToFiberFn convertThreadToFiber = nullptr;
  ConvertFiberToThreadFn convertFiberToThread = nullptr;  // may be missing
  CreateFiberFn createFiber = nullptr;
  DeleteFiberFn deleteFiber = nullptr;
  SwitchToFiberFn switchToFiber = nullptr;
  GetFiberDataFn getFiberData = nullptr;
};
FiberApi g_api;
FiberLookup g_lookup = nullptr;

// The per-thread state (the slot of the thread's local storage).
struct ThreadState {
  int32_t count = 0;
  void* threadFiber = nullptr;
  Coroutine::Routine* threadRoutine = nullptr;
};
thread_local ThreadState* t_state = nullptr;

constexpr uint32_t kFirst9xWithFibers = 0x040A0000;  // Windows 98
constexpr uint32_t kFirstNtWithFibers = 0x03330003;  // NT 3.51 service pack 3

void* KernelSymbol(const char* name) {
  static void* module = dlopen("kernel32.dll", RTLD_LAZY | RTLD_NOLOAD);
  return DLIB_GetModuleSymbol(module, name);
}

template <typename Fn>
Fn Lookup(const char* name) {
  return reinterpret_cast<Fn>(g_lookup != nullptr ? g_lookup(name) : KernelSymbol(name));
}

ThreadState* MakeThreadState() {
  if (!g_api.initialised) throw Coroutine::Err(Coroutine::kNotInitialised);
  if (t_state != nullptr) throw Coroutine::Err(Coroutine::kThreadStateExists);
  auto* state = new ThreadState;
  t_state = state;
  state->threadFiber = g_api.convertThreadToFiber(nullptr);
  if (state->threadFiber == nullptr) {
    t_state = nullptr;
    delete state;
    throw Coroutine::Err(Coroutine::kFiberFailed);
  }
  return state;
}

void ReleaseThreadState(ThreadState* state) {
  t_state = nullptr;
  if (g_api.convertFiberToThread != nullptr) g_api.convertFiberToThread();
  delete state;
}

// The routine whose fiber runs now; NULL for the thread's own fiber.
Coroutine::Routine* Running() { return static_cast<Coroutine::Routine*>(g_api.getFiberData()); }

}  // namespace

// Platform 0 is the 9x line and 1 the NT line; other values, and versions below the thresholds,
// give false. Versions compare as packed numbers.
bool CO_FibersAvailable() {
  int32_t platform = -1;
  const uint32_t version = ADAPT_GetWindowsVersion(&platform);
  if (platform == 0) return version >= kFirst9xWithFibers;
  if (platform == 1) return version >= kFirstNtWithFibers;
  return false;
}

void CO_Init() {
  if (g_api.initialised) return;
  if (!CO_FibersAvailable()) throw Coroutine::Err(Coroutine::kNoFibers);
  // The lookup fills a local copy, and g_api is assigned only once every required function is
  // found. After a failure g_api stays uninitialised, and the next CO_Init tries again.
  FiberApi api;
  api.convertThreadToFiber = Lookup<ConvertThreadToFiberFn>("ConvertThreadToFiber");
  // ConvertFiberToThread is allowed to be null; ReleaseThreadState then leaves the thread as a
  // fiber.
  api.convertFiberToThread = Lookup<ConvertFiberToThreadFn>("ConvertFiberToThread");
  api.createFiber = Lookup<CreateFiberFn>("CreateFiber");
  api.deleteFiber = Lookup<DeleteFiberFn>("DeleteFiber");
  api.switchToFiber = Lookup<SwitchToFiberFn>("SwitchToFiber");
  // The running fiber's data, which the platform reads from the thread block.
  api.getFiberData = Lookup<GetFiberDataFn>("GetFiberData");
  if (api.convertThreadToFiber == nullptr || api.createFiber == nullptr ||
      api.deleteFiber == nullptr || api.switchToFiber == nullptr || api.getFiberData == nullptr)
    throw Coroutine::Err(Coroutine::kNoFibers);
  api.initialised = true;
  g_api = api;
}

// Clearing g_api makes the next CO_Init look everything up again through the new lookup.
void CO_SetFiberLookup(FiberLookup lookup) {
  g_lookup = lookup;
  g_api = FiberApi{};
}

namespace Coroutine {

void Routine::Start(void* data) {
  auto* routine = static_cast<Routine*>(data);
  // Every exception is caught here so none unwinds out of the fiber's start function.
  try {
    routine->Run();
  } catch (...) {
    DBG_Print("coroutine: the body ended by an exception");
  }
  routine->Finish();  // outside the handler: no switch inside a catch
}

// CO_Init runs first, so the fiber functions are known before any thread state is made.
Routine::Routine(bool thread) : thread_(thread) {
  CO_Init();
  ThreadState* state = t_state;
  const bool made = state == nullptr;
  // Thread state is made only when the thread has none, and the made flag limits the rollback in
  // the handler to that case.
  if (made) state = MakeThreadState();
  try {
    if (thread) {
      if (state->threadRoutine != nullptr) throw Err(kThreadRoutineExists);
      fiber_ = state->threadFiber;
      state->threadRoutine = this;
    } else {
      // Stack size 0; Start receives this routine as its data, and Running later reads the same
      // pointer back as the fiber data.
      fiber_ = g_api.createFiber(0, &Routine::Start, this);
      if (fiber_ == nullptr) throw Err(kFiberFailed);
    }
  } catch (...) {
    if (made) ReleaseThreadState(state);
    throw;
  }
  alive_ = true;
  // The count rises only after success, so each destructor's decrement matches one constructed
  // routine.
  ++state->count;
}

Routine::~Routine() {
  ThreadState* state = t_state;
  if (state == nullptr) return;
  // A thread routine only unregisters, because its fiber is the thread's own; any other routine
  // deletes its fiber. The last routine releases the thread state.
  if (state->threadRoutine == this) {
    state->threadRoutine = nullptr;
  } else if (fiber_ != nullptr) {
    g_api.deleteFiber(fiber_);
  }
  if (--state->count == 0) ReleaseThreadState(state);
}

void Routine::Finish() {
  // A thread routine never runs through Start.
  if (thread_) return;
  alive_ = false;
  // The thread routine's pending SwitchTo answers the -1 stored here. A finished fiber is never
  // switched back to, so if there is nothing to switch to the process aborts.
  if (Running() == this && t_state != nullptr && t_state->threadRoutine != nullptr) {
    Routine* to = t_state->threadRoutine;
    to->transfer_ = -1;
    g_api.switchToFiber(to->fiber_);
  }
  std::abort();  // a routine must not end on a thread without thread routine
}

int32_t SwitchTo(Routine* from, Routine* to, int32_t value) {
  // Each refusal answers 0 without switching.
  if (from == nullptr || to == nullptr || !to->alive_ || to == from) return 0;
  // Running is null on the thread's own fiber, so a thread routine counts as running exactly then.
  if (Running() == (to->thread_ ? nullptr : to)) return 0;
  // The value is stored in the target; control comes back when another routine switches to from,
  // and that switch sets from->transfer_, which is then answered.
  to->transfer_ = value;
  g_api.switchToFiber(to->fiber_);
  return from->transfer_;
}

}  // namespace Coroutine
