/*
 * Tests of the fiber coroutines: values carried by SwitchTo, the -1 a finished routine hands back,
 * refusals, exceptions in a body, two threads each with their own state, converting the thread
 * back, and systems without fibers. Every test makes a thread routine as main, and worker routines
 * switch back to it. CO_SetFiberLookup swaps the functions CO_Init finds. Tests that change the
 * lookup or the version restore them at the end.
 */
#include "adapters/outlook/coroutine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "adapters/framework/version_probes.h"
#include "standins/kernel/fibers.h"
#include "standins/kernel/os_version.h"
#include "standins/testenv/private_folders.h"

namespace {

const auto* const kFolders = brev_testing::InstallPrivateFolders();

// A routine that records the values it is switched in with and answers each with its double.
class Echo : public Coroutine::Routine {
 public:
  Echo(Coroutine::Routine* main, int rounds) : Routine(false), main_(main), rounds_(rounds) {}
  void Run() override {
    int32_t value = 0;
    for (int i = 0; i < rounds_; ++i) {
      // The first entry answers 0 * 2 + 1 = 1. After that, each value the routine is switched in
      // with is recorded, and the next switch answers its double plus one.
      value = Coroutine::SwitchTo(this, main_, value * 2 + 1);
      seen.push_back(value);
    }
  }
  std::vector<int32_t> seen;

 private:
  Coroutine::Routine* main_;
  int rounds_;
};

TEST(CoroutineTest, SwitchesCarryValuesAndAnEndedRoutineAnswersMinusOne) {
  Coroutine::Routine main(true);
  Echo echo(&main, 2);
  // The first switch into echo answers 1. Then 7 is recorded and answered with 15. The switch with
  // 9 is recorded, the loop ends, Run returns, and Finish hands back -1.
  EXPECT_EQ(Coroutine::SwitchTo(&main, &echo, 5), 1);  // first entry: the routine answers 0*2+1
  EXPECT_EQ(Coroutine::SwitchTo(&main, &echo, 7), 15);
  EXPECT_EQ(Coroutine::SwitchTo(&main, &echo, 9), -1) << "the body returned";
  EXPECT_EQ(echo.seen, (std::vector<int32_t>{7, 9}));
  EXPECT_FALSE(echo.alive());
  EXPECT_EQ(Coroutine::SwitchTo(&main, &echo, 1), 0) << "a dead routine is refused";
  EXPECT_EQ(Coroutine::SwitchTo(&main, &main, 1), 0) << "switching to itself is refused";
}

TEST(CoroutineTest, SecondThreadRoutineIsRefused) {
  Coroutine::Routine main(true);
  try {
    // The failed constructor leaves the first routine's thread state in place.
    Coroutine::Routine second(true);
    FAIL() << "no error";
  } catch (const Coroutine::Err& e) {
    EXPECT_EQ(e.code(), Coroutine::kThreadRoutineExists);
  }
  // Once the first is gone a new one can be made.
}

TEST(CoroutineTest, ThreadRoutineCanBeMadeAgainAfterTheFirstIsGone) {
  { Coroutine::Routine first(true); }
  Coroutine::Routine again(true);
  Echo echo(&again, 1);
  EXPECT_EQ(Coroutine::SwitchTo(&again, &echo, 3), 1);
}

// A body that throws: caught on its own stack, or leaving Run.
class Thrower : public Coroutine::Routine {
 public:
  Thrower(Coroutine::Routine* main, bool escape) : Routine(false), main_(main), escape_(escape) {}
  void Run() override {
    try {
      throw std::runtime_error("inside");
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    // The first resume answers 1 from here; the next resume either returns or throws, and both end
    // the routine with -1.
    Coroutine::SwitchTo(this, main_, 1);  // after the handler: no switch inside a catch
    if (escape_) throw std::runtime_error("leaves Run");
  }
  std::string caught;

 private:
  Coroutine::Routine* main_;
  bool escape_;
};

TEST(CoroutineTest, ExceptionsStayOnTheWorkerStackAndOneLeavingRunEndsOnlyTheRoutine) {
  Coroutine::Routine main(true);
  for (bool escape : {false, true}) {
    Thrower thrower(&main, escape);
    EXPECT_EQ(Coroutine::SwitchTo(&main, &thrower, 0), 1);
    EXPECT_EQ(thrower.caught, "inside");
    EXPECT_EQ(Coroutine::SwitchTo(&main, &thrower, 0), -1) << "escape " << escape;
    EXPECT_FALSE(thrower.alive());
  }
}

// Counts its rounds with the value it is given.
class PingPong : public Coroutine::Routine {
 public:
  explicit PingPong(Coroutine::Routine* main) : Routine(false), main_(main) {}
  void Run() override {
    int32_t value = 0;
    while (value >= 0) value = Coroutine::SwitchTo(this, main_, value + 1);
  }

 private:
  Coroutine::Routine* main_;
};

TEST(CoroutineTest, ManySwitchesOnTwoThreadsAtOnce) {
  std::atomic<int> good{0};
  auto work = [&good] {
    for (int round = 0; round < 2; ++round) {
      Coroutine::Routine main(true);
      PingPong worker(&main);
      int32_t value = 0;
      // After 25000 switches the value is 25000, and -5 then ends the body, which hands back -1.
      for (int i = 0; i < 25000; ++i) value = Coroutine::SwitchTo(&main, &worker, value);
      if (value == 25000 && Coroutine::SwitchTo(&main, &worker, -5) == -1) ++good;
    }
    // Every routine is gone: the thread is a plain thread again.
    if (GetCurrentFiber() == nullptr) ++good;
  };
  std::thread first(work), second(work);
  first.join();
  second.join();
  EXPECT_EQ(good.load(), 6);
}

TEST(CoroutineTest, RoutinesNestedInAnotherRoutineCanSwitchAmongThemselves) {
  Coroutine::Routine main(true);
  Echo echo(&main, 1);
  // Refused because from and to are the same routine; echo has not started yet.
  EXPECT_EQ(Coroutine::SwitchTo(&main, &main, 0), 0);
  EXPECT_EQ(Coroutine::SwitchTo(&echo, &echo, 0), 0);
  EXPECT_EQ(Coroutine::SwitchTo(&main, &echo, 4), 1);
  EXPECT_EQ(Coroutine::SwitchTo(&main, &echo, 4), -1);
}

// Withholds ConvertFiberToThread: the thread stays a fiber thread after its last routine.
void* WithoutConvertBack(const char* name) {
  // Every other fiber function resolves to the system's own.
  if (std::strcmp(name, "ConvertFiberToThread") == 0) return nullptr;
  if (std::strcmp(name, "ConvertThreadToFiber") == 0)
    return reinterpret_cast<void*>(&ConvertThreadToFiber);
  if (std::strcmp(name, "CreateFiber") == 0) return reinterpret_cast<void*>(&CreateFiber);
  if (std::strcmp(name, "DeleteFiber") == 0) return reinterpret_cast<void*>(&DeleteFiber);
  if (std::strcmp(name, "SwitchToFiber") == 0) return reinterpret_cast<void*>(&SwitchToFiber);
  if (std::strcmp(name, "GetFiberData") == 0) return reinterpret_cast<void*>(&GetFiberData);
  return nullptr;
}

TEST(CoroutineTest, TheLastRoutineConvertsTheThreadBackWhenTheSystemCan) {
  {
    Coroutine::Routine main(true);
    EXPECT_NE(GetCurrentFiber(), nullptr);
  }
  EXPECT_EQ(GetCurrentFiber(), nullptr);
  { Coroutine::Routine again(true); }  // converted once more, and back
  EXPECT_EQ(GetCurrentFiber(), nullptr);

  CO_SetFiberLookup(&WithoutConvertBack);
  {
    Coroutine::Routine main(true);
    Echo echo(&main, 1);
    EXPECT_EQ(Coroutine::SwitchTo(&main, &echo, 1), 1);
  }
  EXPECT_NE(GetCurrentFiber(), nullptr) << "nothing to convert back with";
  // The conversion is undone by hand so later tests start on a plain thread.
  EXPECT_TRUE(ConvertFiberToThread());
  CO_SetFiberLookup(nullptr);
}

TEST(CoroutineTest, SystemsWithoutFibersRefuseTheFirstRoutine) {
  struct Case {
    uint32_t major, minor;
    bool fibers;
  };
  for (const Case& c : {Case{3, 51, false}, Case{4, 0, true}, Case{6, 1, true}}) {
    // Each case sets a system version and clears the version probes, so CO_FibersAvailable reads
    // the new version. The null lookup uninitialises the library, so CO_Init checks again.
    ASSERT_TRUE(kernel::test::SetOsVersion(c.major, c.minor, 1000));
    ADAPT_ResetVersionProbes();
    CO_SetFiberLookup(nullptr);
    EXPECT_EQ(CO_FibersAvailable(), c.fibers) << c.major << "." << c.minor;
    try {
      Coroutine::Routine main(true);
      EXPECT_TRUE(c.fibers);
    } catch (const Coroutine::Err& e) {
      EXPECT_FALSE(c.fibers);
      EXPECT_EQ(e.code(), Coroutine::kNoFibers);
    }
    // A refused routine leaves the thread unconverted.
    EXPECT_EQ(GetCurrentFiber(), nullptr) << "nothing half made";
  }
  kernel::test::ResetOsVersion();
  ADAPT_ResetVersionProbes();
  CO_SetFiberLookup(nullptr);
}

}  // namespace
