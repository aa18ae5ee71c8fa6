#include "adapters/framework/version_probes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "adapters/framework/engine_gate.h"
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

std::string Fixture(const char* name) {
  return framework_testing::Win(std::string(FRAMEWORK_FIXTURES) + "/" + name);
}

TEST(VersionProbes, DllVersionFromItsExportElseFromItsFileVersion) {
  struct Case {
    const char* label;
    std::string file;
    uint16_t version;
  };
  const Case cases[] = {
      {"DllGetVersion says 5.2, the file 3.04", Fixture("dllversion.dll"), 0x0502},
      {"no export: the file version", Fixture("engine_4_83.dll"), 0x0453},
      {"no such file", Fixture("absent.dll"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ADAPT_GetDllVersion(c.file.c_str()), c.version) << c.label;
  EXPECT_EQ(ADAPT_GetDllVersion(nullptr), 0);
}

// Reports what the probes read from one library, and ends the process.
[[noreturn]] void ProbeAndExit(const std::string& file) {
  std::fprintf(stderr, "dll %#x file %#x\n", ADAPT_GetDllVersion(file.c_str()),
               ADAPT_GetFileVersion(file.c_str()) >> 16);
  std::_Exit(0);
}

// The common controls and their older twin, each probed in a process of its own (this program
// run again): loading a "Comctl32.dll" offers its window classes to the whole process, so a
// second one beside the first would find them taken.
TEST(VersionProbes, EachCommonControlsLibraryReportsItsOwnVersion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* label;
    std::string file;
    const char* report;
  };
  const Case cases[] = {
      {"5.81", framework_testing::Win(COMCTL_5_81), "dll 0x551 file 0x551"},
      {"5.80 twin", framework_testing::Win(COMCTL_5_80), "dll 0x550 file 0x550"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(ProbeAndExit(c.file), ::testing::ExitedWithCode(0), c.report) << c.label;
}

}  // namespace
