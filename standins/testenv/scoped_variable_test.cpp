#include "standins/testenv/scoped_variable.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr char kName[] = "BREV_SCOPED_VARIABLE_TEST";

// The variable's value, or "(unset)".
std::string Now() {
  const char* value = std::getenv(kName);
  return value != nullptr ? value : "(unset)";
}

const char* g_during = nullptr;  // what the scope sets, for the failing step below
const char* g_again = nullptr;   // what it sets next, when g_setAgain
bool g_setAgain = false;

// A test step that sets the variable and then fails an assertion, which returns at once.
void FailsWithinTheScope() {
  brev_testing::ScopedVariable variable(kName, g_during);
  if (g_setAgain) variable.Set(g_again);
  ASSERT_EQ(Now(), "never") << "the step fails here";
}

// However the scope ends, even by a failed assertion, the variable is as it was before: the
// earlier value given back, or removed again when it had none.
TEST(ScopedVariable, GivesBackWhatWasThereWhenAFailedAssertionEndsTheScope) {
  struct Case {
    const char* label;
    const char* before;  // null: unset
    const char* during;  // null: removed
    bool setAgain;
    const char* again;
  } cases[] = {
      {"unset, then set", nullptr, "1500", false, nullptr},
      {"set, then changed", "earlier", "1500", false, nullptr},
      {"set, then removed", "earlier", nullptr, false, nullptr},
      {"unset, set twice", nullptr, "200", true, "600000"},
      {"set, set then removed", "earlier", "200", true, nullptr},
      {"empty, then set", "", "1", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.before != nullptr) {
      setenv(kName, c.before, 1);
    } else {
      unsetenv(kName);
    }
    const std::string before = Now();
    g_during = c.during;
    g_setAgain = c.setAgain;
    g_again = c.again;
    EXPECT_FATAL_FAILURE(FailsWithinTheScope(), "the step fails here");
    EXPECT_EQ(Now(), before);
  }
  unsetenv(kName);
}

}  // namespace
