#include "adapters/outlook/coroutine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A routine that records the values it is switched in with and answers each with its double.
class Echo : public Coroutine::Routine {
 public:
  Echo(Coroutine::Routine* main, int rounds) : Routine(false), main_(main), rounds_(rounds) {}
  void Run() override {
    int32_t value = 0;
    for (int i = 0; i < rounds_; ++i) {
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

}  // namespace
