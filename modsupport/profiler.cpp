/*
 * Keeps named timers that accumulate elapsed seconds from a monotonic nanosecond clock. Timers
 * flagged kProfRegister also go into a fixed global table, kept sorted by name, which PROF_DumpAll
 * prints through the debug trace. A timer must be initialised before use, and a registered one
 * must stay valid while the table can be dumped.
 */
#include "modsupport/profiler.h"

#include <time.h>

#include <cstdlib>
#include <cstring>

#include "platform/system/debug_trace.h"

namespace {

ProfTimer* g_table[kProfMaxTimers];
int g_tableCount = 0;

int64_t ReadCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

ProfTimer* PROF_InitTimer(ProfTimer* timer, const char* name, int32_t flags) {
  std::memset(timer, 0, sizeof *timer);
  timer->tag = kProfTimerTag;
  timer->flags = flags;
  // The memset before this leaves the last name byte zero, so a truncated name stays terminated.
  if (name != nullptr) std::strncpy(timer->name, name, sizeof timer->name - 1);
  timer->frequency = 1000000000;  // the counter counts nanoseconds
  // Beyond kProfMaxTimers, timers still work but are left out of the table.
  if ((flags & kProfRegister) != 0 && g_tableCount < kProfMaxTimers) {
    g_table[g_tableCount++] = timer;
    // The table is re-sorted after each insertion, so the dump lists timers by name.
    std::qsort(g_table, static_cast<size_t>(g_tableCount), sizeof g_table[0], PROF_CompareNames);
  }
  return PROF_ResetTimer(timer);
}

ProfTimer* PROF_ResetTimer(ProfTimer* timer) {
  timer->running = 0;
  timer->count = 0;
  timer->last = 0;
  timer->total = 0;
  // -1 marks that no interval has been measured yet; PROF_GetValue reports 0 for it.
  timer->minimum = -1.0f;
  timer->maximum = 0;
  return timer;
}

ProfTimer* PROF_StartTimer(ProfTimer* timer) {
  // Starting a timer that is already running keeps its first start time.
  if (!timer->running) {
    timer->running = 1;
    timer->start = ReadCounter();
  }
  return timer;
}

ProfTimer* PROF_StopTimer(ProfTimer* timer) {
  if (!timer->running) return timer;
  int64_t now = ReadCounter();
  // Ticks divided by the frequency give seconds: 2500000 ns gives 0.0025.
  float elapsed = static_cast<float>(static_cast<double>(now - timer->start) /
                                     static_cast<double>(timer->frequency));
  timer->running = 0;
  timer->count += 1;
  timer->last = elapsed;
  timer->total = timer->total + elapsed;
  if (timer->minimum < 0 || timer->minimum > elapsed) timer->minimum = elapsed;
  if (timer->maximum < elapsed) timer->maximum = elapsed;
  return timer;
}

float PROF_GetValue(const ProfTimer* timer, int32_t selector) {
  switch (selector) {
    case kProfLast: return timer->last;
    case kProfCount: return static_cast<float>(timer->count);
    case kProfTotal: return timer->total;
    case kProfMaximum: return timer->maximum;
    case kProfMinimum: return timer->minimum < 0 ? 0.0f : timer->minimum;
    case kProfAverage:
      return timer->count == 0 ? 0.0f : timer->total / static_cast<float>(timer->count);
  }
  // An unknown selector gives -1.
  return -1.0f;
}

int PROF_CompareNames(const void* a, const void* b) {
  const ProfTimer* x = *static_cast<ProfTimer* const*>(a);
  const ProfTimer* y = *static_cast<ProfTimer* const*>(b);
  int c = std::strcmp(x->name, y->name);  // compares as unsigned bytes
  // Folds strcmp's result to -1, 0 or 1.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void PROF_DumpTimer(const ProfTimer* timer) {
  DBG_Print("[TIMING] %32s: total = %10.6f, count = %4.0f, avg = %.6f, min = %.6f, max = %.6f",
            timer->name, static_cast<double>(PROF_GetValue(timer, kProfTotal)),
            static_cast<double>(PROF_GetValue(timer, kProfCount)),
            static_cast<double>(PROF_GetValue(timer, kProfAverage)),
            static_cast<double>(PROF_GetValue(timer, kProfMinimum)),
            static_cast<double>(PROF_GetValue(timer, kProfMaximum)));
}

void PROF_DumpAll() {
  static const char kRule[] = "[TIMING] ----------------------------------------";
  DBG_Print("%s", kRule);
  DBG_Print("[TIMING] PROFILER REGISTER DUMP (%d profilers):", g_tableCount);
  for (int i = 0; i < g_tableCount; ++i) PROF_DumpTimer(g_table[i]);
  DBG_Print("%s", kRule);
}

int32_t DICO_SplitLigature(int32_t code, char* second) {
  char first, other;
  // Only the low byte selects a case: 0x19C selects case 156, returning 'o' with 'e' in *second.
  // Codes outside the four cases come back whole, high bits included, and *second is left
  // untouched.
  switch (code & 0xFF) {
    case 140:
      first = 'O';
      other = 'E';
      break;
    case 156:
      first = 'o';
      other = 'e';
      break;
    case 198:
      first = 'A';
      other = 'E';
      break;
    case 230:
      first = 'a';
      other = 'e';
      break;
    default: return code;
  }
  if (second != nullptr) *second = other;
  return first;
}
