#include "platform/system/sys_random.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/system/sys_error.h"
#include "standins/testenv/system_faults.h"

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

// Names are drawn until the maker makes one, each fresh and of the caller's pattern; a draw
// ends at the bound of tries, at the maker's first failure, or when no random bytes come, and
// then no name is made of anything else.
TEST(SysUniqueName, DrawsFreshNamesUntilOneIsMadeWithinABound) {
  std::set<std::string> tried;
  std::string name;
  auto takenTwice = [&](const std::string& candidate) -> int32_t {
    tried.insert(candidate);
    return tried.size() < 3 ? kSysFileExists : kSysOk;
  };
  ASSERT_EQ(SYS_CreateUniqueName("_BM_Hook_", ".dll", takenTwice, &name), kSysOk);
  EXPECT_EQ(tried.size(), 3u);
  EXPECT_TRUE(tried.count(name));
  EXPECT_TRUE(std::regex_match(name, std::regex("_BM_Hook_[0-9a-f]{8}\\.dll"))) << name;

  const struct {
    const char* what;
    int32_t answer;  // the maker's, every time
    int32_t result;
    size_t calls;
  } cases[] = {
      {"every name taken", kSysFileExists, kSysFileExists, size_t(kSysUniqueNameTries)},
      {"a failure", kSysAccessDenied, kSysAccessDenied, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t calls = 0;
    name = "before";
    EXPECT_EQ(SYS_CreateUniqueName(
                  "*", "",
                  [&](const std::string&) -> int32_t {
                    ++calls;
                    return c.answer;
                  },
                  &name),
              c.result);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(name, "before");
  }

  for (const int skip : {0, 1}) {  // the source's first bytes, or the name's
    SCOPED_TRACE(skip);
    system_faults::Arm("getrandom", "", EIO, skip);
    size_t calls = 0;
    EXPECT_EQ(SYS_CreateUniqueName(
                  "x", "",
                  [&](const std::string&) -> int32_t {
                    ++calls;
                    return kSysOk;
                  },
                  &name),
              kSysIoError);
    EXPECT_TRUE(system_faults::AllStruck());
    system_faults::Disarm();
    EXPECT_EQ(calls, 0u);
  }
}

}  // namespace
