/*
 * Tests the profiler's timers, its process-global dump table, the ligature splitter and the
 * assertion exception's messages. StartAgo moves a running timer's start back by a number of
 * seconds, so each measured duration has a known lower bound however fast the test runs. The dump
 * tests read the debugger output through the debugout capture: StartCapture, the call, then
 * StopCapture for the lines written. The table outlives each test, so registered timers are
 * static, and the test that fills the table is defined last.
 */
#include "modsupport/profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modsupport/lang_exception.h"
#include "standins/debugout/debugout_test.h"

namespace {

// Starts a timer as if it had been started `seconds` ago, so that measurements do not
// depend on how fast the test runs.
void StartAgo(ProfTimer* t, double seconds) {
  // The timer must be running before its start is moved, since a start while running changes
  // nothing.
  PROF_StartTimer(t);
  // The seconds become counter ticks at the timer's own frequency: 0.5 s at 10,000,000 counts per
  // second moves the start back 5,000,000 counts, so the next stop measures at least 0.5 s.
  t->start -= static_cast<int64_t>(seconds * static_cast<double>(t->frequency));
}

TEST(Profiler, InitCutsTheNameAndResets) {
  ProfTimer t;
  // Filling the struct with a non-zero pattern shows that Init itself sets each checked field
  // rather than relying on zeroed memory.
  std::memset(&t, 0x5A, sizeof t);
  PROF_InitTimer(&t, "a_name_that_is_longer_than_thirty_one_characters", 0);
  EXPECT_EQ(t.tag, kProfTimerTag);
  // The name field holds 32 bytes, so a longer name keeps its first 31 characters plus the
  // terminator.
  EXPECT_EQ(std::string(t.name), "a_name_that_is_longer_than_thir");
  EXPECT_EQ(std::strlen(t.name), 31u);
  EXPECT_GT(t.frequency, 0);
  EXPECT_EQ(t.running, 0);
  EXPECT_EQ(t.minimum, -1.0f);
  struct Case {
    int32_t selector;
    float value;
  };
  // The stored minimum is -1.0, yet it reads 0 through the getter; selectors 0 and 7 lie outside
  // 1..6 and give -1.0.
  for (Case c : {Case{kProfMinimum, 0.0f}, Case{kProfAverage, 0.0f}, Case{kProfCount, 0.0f},
                 Case{7, -1.0f}, Case{0, -1.0f}}) {
    EXPECT_EQ(PROF_GetValue(&t, c.selector), c.value) << c.selector;
  }
  // A null name leaves an empty name.
  PROF_InitTimer(&t, nullptr, 0);
  EXPECT_EQ(t.name[0], '\0');
}

TEST(Profiler, MeasurementsAccumulate) {
  ProfTimer t;
  PROF_InitTimer(&t, "measure", 0);
  StartAgo(&t, 0.5);
  PROF_StartTimer(&t);  // a start while running changes nothing
  PROF_StopTimer(&t);
  PROF_StopTimer(&t);  // nor does a second stop
  EXPECT_EQ(PROF_GetValue(&t, kProfCount), 1.0f);
  float first = PROF_GetValue(&t, kProfLast);
  // Only a lower bound can be checked, since real elapsed time adds to the half second the start
  // was moved back.
  EXPECT_GE(first, 0.5f);
  EXPECT_EQ(PROF_GetValue(&t, kProfMinimum), first);
  EXPECT_EQ(PROF_GetValue(&t, kProfMaximum), first);

  StartAgo(&t, 2.0);
  PROF_StopTimer(&t);
  float second = PROF_GetValue(&t, kProfLast);
  EXPECT_GE(second, 2.0f);
  EXPECT_EQ(PROF_GetValue(&t, kProfCount), 2.0f);
  EXPECT_EQ(PROF_GetValue(&t, kProfTotal), first + second);
  EXPECT_EQ(PROF_GetValue(&t, kProfMinimum), first);
  EXPECT_EQ(PROF_GetValue(&t, kProfMaximum), second);
  EXPECT_EQ(PROF_GetValue(&t, kProfAverage), (first + second) / 2);

  // Reset drops the count back to 0 and the minimum back to its before-first-stop state, which
  // reads 0.
  PROF_ResetTimer(&t);
  EXPECT_EQ(PROF_GetValue(&t, kProfCount), 0.0f);
  EXPECT_EQ(PROF_GetValue(&t, kProfMinimum), 0.0f);
}

TEST(Profiler, DumpListsRegisteredTimersByName) {
  // Registered timers must stay valid for the life of the process, so these are static rather than
  // on the stack.
  static ProfTimer zeta, alpha, beta, hidden;
  PROF_InitTimer(&zeta, "zeta", kProfRegister);
  PROF_InitTimer(&alpha, "alpha", kProfRegister);
  PROF_InitTimer(&beta, "Beta", kProfRegister);
  PROF_InitTimer(&hidden, "hidden", 0);
  StartAgo(&alpha, 1.0);
  PROF_StopTimer(&alpha);

  debugout::test::StartCapture();
  PROF_DumpAll();
  std::vector<std::string> lines = debugout::test::StopCapture();
  const std::string rule = "[TIMING] ----------------------------------------\n";
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines.front(), rule);
  EXPECT_EQ(lines.back(), rule);
  // The capture is a rule, a header, one line per entry and a closing rule, so entries are the
  // line count minus 3; counting them instead of assuming 3 allows entries from elsewhere in the
  // process.
  int listed = static_cast<int>(lines.size()) - 3;
  char header[80];
  std::snprintf(header, sizeof header, "[TIMING] PROFILER REGISTER DUMP (%d profilers):\n", listed);
  EXPECT_EQ(lines[1], header);
  std::vector<std::string> order;
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    for (const char* n : {"zeta", "alpha", "Beta", "hidden"}) {
      // An entry is found by " name:"; the unregistered "hidden" never appears.
      if (lines[i].find(std::string(" ") + n + ":") != std::string::npos) order.push_back(n);
    }
  }
  // Byte-wise order puts uppercase 'B' (0x42) before lowercase 'a' (0x61), so "Beta" precedes
  // "alpha".
  EXPECT_EQ(order, (std::vector<std::string>{"Beta", "alpha", "zeta"}));

  debugout::test::StartCapture();
  PROF_DumpTimer(&alpha);
  lines = debugout::test::StopCapture();
  ASSERT_EQ(lines.size(), 1u);
  char expected[256];
  // With a single measurement the average, minimum and maximum all equal the total.
  std::snprintf(expected, sizeof expected,
                "[TIMING]                            alpha: total = %10.6f, count =    1, "
                "avg = %.6f, min = %.6f, max = %.6f\n",
                static_cast<double>(alpha.total), static_cast<double>(alpha.total),
                static_cast<double>(alpha.total), static_cast<double>(alpha.total));
  EXPECT_EQ(lines[0], expected);
}

// Last, since it fills the process's table for good.
TEST(Profiler, TableHoldsAtMost64Timers) {
  // Seventy timers exceed the table's 64 slots; whatever earlier tests entered, the dump must stop
  // at 64 entries.
  static ProfTimer timers[70];
  for (int i = 0; i < 70; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "t%02d", i);
    // Init returns the timer it was given even when the table is full.
    EXPECT_EQ(PROF_InitTimer(&timers[i], name, kProfRegister), &timers[i]);
    EXPECT_EQ(timers[i].tag, kProfTimerTag);  // set up even when not entered
  }
  debugout::test::StartCapture();
  PROF_DumpAll();
  std::vector<std::string> lines = debugout::test::StopCapture();
  EXPECT_EQ(lines.size(), 64u + 3u);
  EXPECT_EQ(lines[1], "[TIMING] PROFILER REGISTER DUMP (64 profilers):\n");
}

TEST(Ligature, Splits) {
  struct Case {
    int32_t code;
    int32_t first;
    char second;  // 0: not written
  };
  // Only the low 8 bits count: 0x18C has low byte 0x8C (140) and splits like 140, while 0x141 (low
  // byte 0x41) and -1 are no ligatures and come back whole, high bits included.
  const Case cases[] = {{140, 'O', 'E'},   {156, 'o', 'e'}, {198, 'A', 'E'},   {230, 'a', 'e'},
                        {0x18C, 'O', 'E'}, {'x', 'x', 0},   {0x141, 0x141, 0}, {-1, -1, 0}};
  for (const Case& c : cases) {
    char second = 0;
    EXPECT_EQ(DICO_SplitLigature(c.code, &second), c.first) << c.code;
    EXPECT_EQ(second, c.second) << c.code;
    // Without a place for the second letter, the first is still returned.
    EXPECT_EQ(DICO_SplitLigature(c.code, nullptr), c.first);
  }
}

// The ": text" part appears only when the text is non-empty; a negative line number is printed as
// is; setMessage changes what() as seen through the std::exception base as well.
TEST(LangException, Messages) {
  using com::scribane::lang::AssertionException;
  using com::scribane::lang::Exception;
  EXPECT_STREQ(AssertionException("a.cpp", 12, "x > 0", "bad size").what(),
               "Assertion failed at a.cpp#12: bad size (x > 0)");
  EXPECT_STREQ(AssertionException("a.cpp", 12, "x > 0", "").what(),
               "Assertion failed at a.cpp#12 (x > 0)");
  try {
    throw AssertionException("b.cpp", -3, "p", "t");
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "Assertion failed at b.cpp#-3: t (p)");
  }
  Exception e("first");
  e.setMessage("second");
  EXPECT_STREQ(e.what(), "second");
  const std::exception& base = e;
  EXPECT_STREQ(base.what(), "second");
}

}  // namespace
