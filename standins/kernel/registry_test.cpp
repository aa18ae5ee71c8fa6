/*
 * Sets two values under one key through the test helpers, then opens the key in another case and
 * reads them under the query's buffer rules. It opens a parent and a child through an opened key,
 * checks that a closed handle is refused, and finally deletes the key, after which a handle opened
 * before can no longer find its value.
 */
#include <cstring>

#include "standins/kernel/kernel.h"
#include "standins/kernel/kernel_test.h"
#include "standins/kernel/kernel_test_env.h"

using namespace kernel;

namespace {

[[maybe_unused]] auto* g_env = kernel_testing::Runtime();

TEST(RegistryTest, StringValuesOfKeysSetByTheTest) {
  const char* ie = "Software\\Microsoft\\Internet Explorer";
  ASSERT_TRUE(test::SetRegistryString(kHKeyLocalMachine, ie, "Version", "9.11.19041.0"));
  // The empty name is the default value, read back below with a NULL name; its tab and '%' go
  // through Escape and Unescape.
  ASSERT_TRUE(test::SetRegistryString(kHKeyLocalMachine, ie, "", "default\tvalue%"));

  RegKey key = 0;
  ASSERT_EQ(RegOpenKeyEx(kHKeyLocalMachine, "software\\microsoft\\internet explorer", 0, 0, &key),
            kErrSuccess);
  char data[64];
  uint32_t size = sizeof data;
  uint32_t type = 0;
  EXPECT_EQ(
      RegQueryValueEx(key, "VERSION", nullptr, &type, reinterpret_cast<uint8_t*>(data), &size),
      kErrSuccess);
  EXPECT_STREQ(data, "9.11.19041.0");
  // 12 characters plus the zero.
  EXPECT_EQ(size, 13u);
  EXPECT_EQ(type, kRegSz);
  size = sizeof data;
  EXPECT_EQ(
      RegQueryValueEx(key, nullptr, nullptr, nullptr, reinterpret_cast<uint8_t*>(data), &size),
      kErrSuccess);
  EXPECT_STREQ(data, "default\tvalue%");

  // Too small a buffer: the size needed; no buffer: the size only.
  size = 4;
  EXPECT_EQ(
      RegQueryValueEx(key, "Version", nullptr, nullptr, reinterpret_cast<uint8_t*>(data), &size),
      kErrMoreData);
  EXPECT_EQ(size, 13u);
  size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "Version", nullptr, nullptr, nullptr, &size), kErrSuccess);
  EXPECT_EQ(size, 13u);
  EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, nullptr, &size), kErrFileNotFound);

  // A key above a value exists; one beside it does not; opening through an opened key.
  RegKey software = 0;
  EXPECT_EQ(RegOpenKeyEx(kHKeyLocalMachine, "Software", 0, 0, &software), kErrSuccess);
  RegKey again = 0;
  EXPECT_EQ(RegOpenKeyEx(software, "Microsoft\\Internet Explorer", 0, 0, &again), kErrSuccess);
  size = sizeof data;
  EXPECT_EQ(
      RegQueryValueEx(again, "Version", nullptr, nullptr, reinterpret_cast<uint8_t*>(data), &size),
      kErrSuccess);
  // "Micro" is only a prefix of "Microsoft", not a whole key segment, so it does not exist.
  EXPECT_EQ(RegOpenKeyEx(kHKeyLocalMachine, "Software\\Micro", 0, 0, &again), kErrFileNotFound);
  // The values were stored under the local machine root, so the same path under the current user
  // root is absent.
  EXPECT_EQ(RegOpenKeyEx(kHKeyCurrentUser, ie, 0, 0, &again), kErrFileNotFound);
  EXPECT_EQ(RegCloseKey(software), kErrSuccess);
  EXPECT_EQ(RegCloseKey(software), kErrInvalidHandle);
  EXPECT_EQ(RegQueryValueEx(software, "Version", nullptr, nullptr, nullptr, &size),
            kErrInvalidHandle);

  ASSERT_TRUE(test::DeleteRegistryKey(kHKeyLocalMachine, "Software\\Microsoft"));
  // The handle is still valid, but the value it pointed to has been deleted.
  EXPECT_EQ(RegQueryValueEx(key, "Version", nullptr, nullptr, nullptr, &size), kErrFileNotFound);
  EXPECT_EQ(RegOpenKeyEx(kHKeyLocalMachine, ie, 0, 0, &again), kErrFileNotFound);
  RegCloseKey(key);
}

}  // namespace
