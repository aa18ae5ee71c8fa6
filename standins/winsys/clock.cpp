// The window system's clock: milliseconds that follow the monotonic clock, so that timers
// and GetTickCount move on their own, until a test takes the clock over to drive it.
#include <chrono>

#include "standins/winsys/internal.h"
#include "standins/winsys/winsys_test.h"

namespace winsys::detail {
namespace {

using Steady = std::chrono::steady_clock;
// Guarded by S().mu.
bool gTakenOver GUARDED_BY(S().mu) = false;
const Steady::time_point gStart = Steady::now();
const uint64_t gStartTicks = 1000;

// The timers that fall due at the clock's value are marked and their threads woken.
void MarkDueTimers(State& s) REQUIRES(S().mu) {
  for (auto& t : s.timers) {
    if (t.due > s.clock) continue;
    while (t.due <= s.clock) t.due += t.elapse;
    t.pending = true;
    if (auto q = QueueOf(t.thread)) q->cv.NotifyAll();
  }
}

}  // namespace

void FollowRealClock() {
  if (gTakenOver) return;
  State& s = S();
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - gStart);
  uint64_t now = gStartTicks + static_cast<uint64_t>(elapsed.count());
  if (now <= s.clock) return;
  s.clock = now;
  MarkDueTimers(s);
}

void TakeOverClock() { gTakenOver = true; }

void WaitForMessageOrTimer(const std::shared_ptr<ThreadQueue>& q) {
  State& s = S();
  uint64_t next = 0;
  if (!gTakenOver) {
    for (auto& t : s.timers) {
      if (t.thread != q->tid || t.pending) continue;
      if (next == 0 || t.due < next) next = t.due;
    }
  }
  if (next == 0) {
    q->cv.Wait(S().mu);
    return;
  }
  auto wait = std::chrono::milliseconds(next > s.clock ? next - s.clock : 0);
  q->cv.WaitUntil(S().mu, Steady::now() + wait);
  FollowRealClock();
}

}  // namespace winsys::detail

namespace winsys::test {

void TakeOverClock() {
  detail::Guard lk(detail::S().mu);
  detail::TakeOverClock();
}

}  // namespace winsys::test
