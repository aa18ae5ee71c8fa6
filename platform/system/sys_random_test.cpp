#include "platform/system/sys_random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/system/sys_error.h"

namespace {

TEST(SysRandom, FillsBuffersWithFreshBytes) {
  SysRandom* source = SYS_RandomOpen();
  ASSERT_NE(source, nullptr);
  std::vector<uint8_t> a(64, 0), b(64, 0);
  ASSERT_EQ(SYS_RandomFill(source, a.data(), 64), 0);
  ASSERT_EQ(SYS_RandomFill(source, b.data(), 64), 0);
  // 64 random bytes are all zero, or equal to another 64, with negligible chance.
  EXPECT_NE(a, std::vector<uint8_t>(64, 0));
  EXPECT_NE(a, b);
  EXPECT_EQ(SYS_RandomFill(source, a.data(), 0), 0);
  // A large request is filled whole (the system hands out at most 32 MiB per call).
  std::vector<uint8_t> big(40 << 20, 0);
  ASSERT_EQ(SYS_RandomFill(source, big.data(), static_cast<int32_t>(big.size())), 0);
  EXPECT_NE(std::memcmp(big.data() + big.size() - 64, std::vector<uint8_t>(64, 0).data(), 64), 0);
  SYS_RandomClose(source);
}

TEST(SysRandom, RefusesBadArguments) {
  SysRandom* source = SYS_RandomOpen();
  ASSERT_NE(source, nullptr);
  uint8_t byte;
  EXPECT_EQ(SYS_RandomFill(nullptr, &byte, 1), kSysIllegalArgument);
  EXPECT_EQ(SYS_RandomFill(source, nullptr, 1), kSysIllegalArgument);
  EXPECT_EQ(SYS_RandomFill(source, &byte, -1), kSysIllegalArgument);
  SysRandom stale{0x20000, 1};
  EXPECT_EQ(SYS_RandomFill(&stale, &byte, 1), kSysIncompatibleVersion);
  SYS_RandomClose(&stale);  // ignored: not ours to free
  SYS_RandomClose(nullptr);
  SYS_RandomClose(source);
}

}  // namespace
