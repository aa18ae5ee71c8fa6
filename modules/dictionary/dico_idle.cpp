// The deferred-call queue: pairs (function, argument) appended by idle(-1) and run one by
// one by idle(0), oldest first, each after the idle semaphore is released. While the queue
// holds a pair the module asks the engine for idle events.
#include <cstdlib>
#include <cstring>

#include "modules/dictionary/brev_dictionary_bindings/bound_functions.h"
#include "modules/dictionary/dico_protocol.h"
#include "modules/dictionary/dico_state.h"

namespace dico {
namespace {

constexpr int32_t kIdleRequest = -1013;
constexpr int16_t kIdleAppend = -1;
constexpr int16_t kIdleRun = 0;
constexpr int32_t kIdleWanted = 1;

struct DeferredCall {
  DeferredFunction function;
  void* argument;
};

// Guarded by the idle semaphore.
DeferredCall* g_queue = nullptr;
int32_t g_count = 0;

bool TakeIdle() {
  if (g_state.idleSemaphore == 0 || bound::myWaitSemaphore == nullptr) return false;
  return bound::myWaitSemaphore(g_state.idleSemaphore, kSemaphoreForever) == kSemaphoreTaken;
}
void ReleaseIdle() {
  if (bound::mySignalSemaphore != nullptr) bound::mySignalSemaphore(g_state.idleSemaphore);
}

void AskIdle(bool wanted) {
  if (bound::ifXR == nullptr) return;
  bound::ifXR(kIdleRequest, IdleIdentifier() | (wanted ? kIdleWanted : 0), 0);
}

}  // namespace

int32_t Idle(int16_t code, DeferredFunction function, void* argument) {
  if (code == kIdleAppend) {
    if (!TakeIdle()) return 0;
    auto* grown = static_cast<DeferredCall*>(
        std::realloc(g_queue, sizeof(DeferredCall) * size_t(g_count + 1)));
    const bool appended = grown != nullptr;
    if (appended) {
      g_queue = grown;
      g_queue[g_count++] = DeferredCall{function, argument};
    }
    ReleaseIdle();
    // Asked outside the semaphore: an engine that runs idle(0) from inside the request
    // finds the queue free.
    if (appended) AskIdle(true);
    return 0;
  }
  if (code == kIdleRun) {
    if (!TakeIdle()) return 0;
    DeferredCall call{nullptr, nullptr};
    bool emptied = false;
    if (g_count > 0) {
      call = g_queue[0];
      std::memmove(g_queue, g_queue + 1, sizeof(DeferredCall) * size_t(g_count - 1));
      emptied = --g_count == 0;
    }
    ReleaseIdle();
    if (emptied) AskIdle(false);
    if (call.function != nullptr) call.function(call.argument);
    return 0;
  }
  return IdleIdentifier();
}

int32_t IdleQueueLength() {
  if (!TakeIdle()) return g_count;
  const int32_t n = g_count;
  ReleaseIdle();
  return n;
}

void FreeIdleQueue() {
  std::free(g_queue);
  g_queue = nullptr;
  g_count = 0;
}

}  // namespace dico
