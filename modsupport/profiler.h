// Timing profiler: named timers over the high-resolution clock, optionally entered in a
// process-global table (at most 64, kept sorted by name) that is dumped to the debugger
// output. No lock: timers and the table belong to one thread.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kProfTimerTag = 0xF47DE283;
constexpr int32_t kProfRegister = 1;  // flag: enter the timer in the table
constexpr int kProfMaxTimers = 64;

// Owned by the caller; a registered timer must stay valid for the life of the process.
struct ProfTimer {
  uint32_t tag;
  int32_t flags;
  char name[32];
  int32_t running;
  int32_t count;  // completed measurements
  float last;     // seconds
  float total;
  float minimum;  // -1.0 until the first stop
  float maximum;
  int64_t start;      // counter value at the last start
  int64_t frequency;  // counts per second
};
static_assert(offsetof(ProfTimer, name) == 8 && offsetof(ProfTimer, running) == 40);
static_assert(offsetof(ProfTimer, start) == 64 && sizeof(ProfTimer) == 80);

// PROF_GetValue selectors.
enum ProfValue : int32_t {
  kProfLast = 1,
  kProfCount = 2,
  kProfTotal = 3,
  kProfMaximum = 4,
  kProfMinimum = 5,
  kProfAverage = 6,
};

ProfTimer* PROF_InitTimer(ProfTimer* timer, const char* name, int32_t flags);
ProfTimer* PROF_ResetTimer(ProfTimer* timer);
ProfTimer* PROF_StartTimer(ProfTimer* timer);
ProfTimer* PROF_StopTimer(ProfTimer* timer);
// -1.0 for an unknown selector; the minimum reads 0 before the first stop, the average 0
// without measurements.
float PROF_GetValue(const ProfTimer* timer, int32_t selector);
// Order of the table: byte-wise comparison of the names of two entries (each a pointer to
// a ProfTimer*), -1, 0 or 1.
int PROF_CompareNames(const void* a, const void* b);
void PROF_DumpTimer(const ProfTimer* timer);
void PROF_DumpAll();

// Splits a Windows-1252 ligature letter (only the code's low 8 bits count): the first
// letter is returned and the second stored through `second` when given; any other code is
// returned unchanged and `second` is not written.
int32_t DICO_SplitLigature(int32_t code, char* second);
