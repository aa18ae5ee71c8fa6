/*
 * Checks GetVersionEx for the default version, the extended record, the refusal of a record whose
 * size matches neither form, and a scripted version read by a forked child. Each test that expects
 * the default calls test::ResetOsVersion first, so a version scripted by another test cannot leak
 * in through the state folder. Read fills a plain record's size and expects success.
 */
#include "standins/kernel/os_version.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "standins/kernel/kernel.h"
#include "standins/kernel/kernel_test_env.h"

namespace kernel {
namespace {

// Called during static initialisation so the runtime is set up before any test runs; the pointer
// itself is not used here.
[[maybe_unused]] auto* g_env = kernel_testing::Runtime();

OsVersionInfo Read() {
  OsVersionInfo info{};
  info.size = sizeof info;
  EXPECT_TRUE(GetVersionEx(&info));
  return info;
}

TEST(OsVersion, DefaultsToVersionSix) {
  test::ResetOsVersion();
  OsVersionInfo info = Read();
  EXPECT_EQ(info.major, 6u);
  EXPECT_EQ(info.minor, 1u);
  EXPECT_EQ(info.build, 7601u);
  EXPECT_EQ(info.platform, kPlatformNt);
  EXPECT_STREQ(info.servicePack, "");
}

TEST(OsVersion, TheExtendedRecordGivesTheServicePackAsNumbers) {
  test::ResetOsVersion();
  OsVersionInfoEx info{};
  // Prefilled with 7 so the zeros checked below can only come from GetVersionEx, not from the
  // brace initialisation.
  info.servicePackMajor = info.servicePackMinor = 7;
  info.base.size = sizeof info;
  ASSERT_TRUE(GetVersionEx(&info.base));
  EXPECT_EQ(info.base.major, 6u);
  EXPECT_EQ(info.servicePackMajor, 0u);
  EXPECT_EQ(info.servicePackMinor, 0u);
}

TEST(OsVersion, ARecordWithoutItsSizeIsRefused) {
  // The size stays zero from value-initialisation, which matches neither record size, so the call
  // fails with kErrInvalidParameter.
  OsVersionInfo info{};
  EXPECT_FALSE(GetVersionEx(&info));
  EXPECT_EQ(GetLastError(), kErrInvalidParameter);
  EXPECT_FALSE(GetVersionEx(nullptr));
}

TEST(OsVersion, AScriptedVersionIsSeenByAnotherProcessUntilReset) {
  ASSERT_TRUE(test::SetOsVersion(5, 1, 2600));
  EXPECT_EQ(Read().major, 5u);
  // The child shares no state with this process except the version file, so its success shows the
  // scripted version is read from the state folder at each call. _exit skips the exit handlers and
  // destructors the child inherits; exit code 0 means all three numbers matched.
  pid_t child = fork();
  if (child == 0) {
    OsVersionInfo info{};
    info.size = sizeof info;
    _exit(GetVersionEx(&info) && info.major == 5 && info.minor == 1 && info.build == 2600 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Reset removes the file, so the next read falls back to 6.1.7601.
  test::ResetOsVersion();
  EXPECT_EQ(Read().major, 6u);
}

}  // namespace
}  // namespace kernel
