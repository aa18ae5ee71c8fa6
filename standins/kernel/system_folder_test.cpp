// The system folder read from the environment.
#include "standins/kernel/system_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "standins/kernel/kernel.h"

namespace {

TEST(SystemFolderTest, ComesFromTheEnvironmentWithoutTrailingSeparator) {
  char buffer[64] = {};
  // Unset first, so the result does not depend on the environment the test runs in.
  unsetenv(kernel::kSystemFolderVariable);
  EXPECT_EQ(kernel::GetSystemDirectory(buffer, sizeof buffer), 0u);
  EXPECT_EQ(kernel::GetLastError(), kernel::kErrFileNotFound);

  setenv(kernel::kSystemFolderVariable, "/opt/sys//", 1);
  // Both trailing slashes of "/opt/sys//" are dropped, leaving a length of 8.
  EXPECT_EQ(kernel::GetSystemDirectory(buffer, sizeof buffer), 8u);
  EXPECT_STREQ(buffer, "/opt/sys");
  // One byte short of the 9 needed, and "x" shows whether anything was copied.
  char small[8] = "x";
  EXPECT_EQ(kernel::GetSystemDirectory(small, sizeof small), 9u) << "the size needed";
  EXPECT_STREQ(small, "x") << "nothing copied";
  unsetenv(kernel::kSystemFolderVariable);
}

}  // namespace
