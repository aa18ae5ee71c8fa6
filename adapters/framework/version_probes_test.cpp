#include "adapters/framework/version_probes.h"

#include <gtest/gtest.h>

#include "adapters/framework/framework_test_env.h"
#include "standins/kernel/os_version.h"

namespace {

[[maybe_unused]] auto* g_env = framework_testing::Folders();

TEST(VersionProbes, WindowsVersionIsTakenOnceAsMajorMinorServicePack) {
  kernel::test::ResetOsVersion();
  ADAPT_ResetVersionProbes();
  int32_t platform = -1;
  EXPECT_EQ(ADAPT_GetWindowsVersion(&platform), 0x06010000u);
  EXPECT_EQ(platform, 1);
  // Computed once: a later change is not seen until the cache is forgotten.
  ASSERT_TRUE(kernel::test::SetOsVersion(5, 1, 2600));
  EXPECT_EQ(ADAPT_GetWindowsVersion(nullptr), 0x06010000u);
  ADAPT_ResetVersionProbes();
  EXPECT_EQ(ADAPT_GetWindowsVersion(&platform), 0x05010000u);
  EXPECT_EQ(platform, 1);
  kernel::test::ResetOsVersion();
  ADAPT_ResetVersionProbes();
}

}  // namespace
