// Test access to the clock and the records (the rest of the test API lives beside what it
// drives).
#include "standins/winsys/internal.h"
#include "standins/winsys/winsys_test.h"

namespace winsys {
namespace detail {
void ClearShellRecords();
void ClearDialogRecords();
void ClearMenuRecords();
}  // namespace detail

namespace test {

using namespace detail;

uint32_t Now() {
  Guard lk(S().mu);
  return NowMs();
}

void AdvanceClock(uint32_t ms) {
  Guard lk(S().mu);
  detail::TakeOverClock();
  State& s = S();
  s.clock += ms;
  for (auto& t : s.timers) {
    if (t.due > s.clock) continue;
    // A timer that fell due several times still has a single WM_TIMER waiting.
    while (t.due <= s.clock) t.due += t.elapse;
    t.pending = true;
    if (auto q = QueueOf(t.thread)) q->cv.NotifyAll();
  }
}

void ClearRecords() {
  ClearShellRecords();
  ClearDialogRecords();
  ClearMenuRecords();
}

}  // namespace test
}  // namespace winsys
