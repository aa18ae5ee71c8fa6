/*
 * Tests the time layer against fixed numbers: file-time conversion both ways, the shift from POSIX
 * seconds, UTC calendar fields at points from the 1601 epoch to the last second of year 30827, and
 * the error codes for NULL, unknown modes and out-of-range fields. Local-time cases run under a
 * fixture that sets TZ to a fixed POSIX rule and restores the previous value afterwards, so their
 * expected hours do not depend on the machine's zone. The clock test only brackets the result
 * between two readings of the real-time clock.
 */
#include "platform/system/sys_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "platform/system/sys_error.h"

namespace {

// Builds a date in SysDateTime's field order, with nanoseconds defaulting to 0.
SysDateTime Date(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s,
                 int32_t ns = 0) {
  return SysDateTime{y, mo, d, h, mi, s, ns};
}

// Compares field by field, since SysDateTime has no operator==.
bool Same(const SysDateTime& a, const SysDateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.nanoseconds == b.nanoseconds;
}

TEST(SysTimeFileTime, ConvertsBothWays) {
  SysTime t{1, 500};
  // 1 s x 10,000,000 + 500 / 100 gives 10,000,005.
  EXPECT_EQ(SYS_TimeToFileTime(&t), 10000005);
  SysTime back{};
  ASSERT_EQ(SYS_TimeFromFileTime(10000005, &back), 0);
  EXPECT_EQ(back.seconds, 1);
  EXPECT_EQ(back.nanoseconds, 500);
  // Units below 100 ns are dropped on the way to a file time.
  SysTime fine{2, 199};
  // 2 x 10,000,000 + 199 / 100, where the division truncates to 1, gives 20,000,001.
  EXPECT_EQ(SYS_TimeToFileTime(&fine), 20000001);
  EXPECT_EQ(SYS_TimeFromFileTime(-1, &back), kSysIllegalArgument);
  EXPECT_EQ(SYS_TimeFromFileTime(0, nullptr), kSysIllegalArgument);
  // The POSIX epoch as a file time.
  SysTime epoch{kSysUnixEpochOffset, 0};
  // 11,644,473,600 s x 10,000,000.
  EXPECT_EQ(SYS_TimeToFileTime(&epoch), 116444736000000000LL);
}

TEST(SysTimeFromUnix, CarriesNegativeNanoseconds) {
  // The -1 ns borrows a second, so seconds becomes 11,644,473,599 and nanoseconds 999,999,999.
  SysTime t = SYS_TimeFromUnix(0, -1);
  EXPECT_EQ(t.seconds, kSysUnixEpochOffset - 1);
  EXPECT_EQ(t.nanoseconds, 999999999);
}

struct DateCase {
  int64_t seconds;
  SysDateTime date;
};

// Each case pairs seconds since 1601 with the UTC fields they must give, and the loop below also
// checks the way back. 365 x 86400 reaches 1602 because 1601 is not a leap year.
const DateCase kUtcCases[] = {
    {0, {1601, 1, 1, 0, 0, 0, 0}},  // the epoch itself
    {86399, {1601, 1, 1, 23, 59, 59, 0}},
    {365 * 86400LL, {1602, 1, 1, 0, 0, 0, 0}},
    {kSysUnixEpochOffset - 1, {1969, 12, 31, 23, 59, 59, 0}},
    {kSysUnixEpochOffset, {1970, 1, 1, 0, 0, 0, 0}},
    {kSysUnixEpochOffset + 951827696, {2000, 2, 29, 12, 34, 56, 0}},  // a leap day
    {kSysUnixEpochOffset + 4107542399LL, {2100, 2, 28, 23, 59, 59, 0}},
    {922314988799LL, {30827, 12, 31, 23, 59, 59, 0}},  // the last calendar second
};

TEST(SysTimeToDate, UtcAcrossTheEpochs) {
  for (const auto& c : kUtcCases) {
    // A non-zero nanosecond value checks that it passes through both conversions unchanged.
    SysTime t{c.seconds, 123456789};
    SysDateTime d{};
    ASSERT_EQ(SYS_TimeToDate(&t, &d, 0), 0) << c.seconds;
    SysDateTime want = c.date;
    want.nanoseconds = 123456789;
    EXPECT_TRUE(Same(d, want)) << c.seconds << " gave " << d.year << "-" << d.month << "-" << d.day
                               << " " << d.hour << ":" << d.minute << ":" << d.second;
    SysTime back{};
    ASSERT_EQ(SYS_TimeFromDate(&back, &d, 0), 0);
    EXPECT_EQ(back.seconds, c.seconds);
    EXPECT_EQ(back.nanoseconds, 123456789);
  }
}

TEST(SysTimeToDate, RefusesTimesOutsideTheCalendar) {
  SysDateTime d{};
  SysTime before{-1, 0};
  EXPECT_EQ(SYS_TimeToDate(&before, &d, 0), kSysInvalidDate);
  // This is one second past the last case of kUtcCases.
  SysTime after{922314988800LL, 0};
  EXPECT_EQ(SYS_TimeToDate(&after, &d, 0), kSysInvalidDate);
  SysTime badNs{0, 1000000000};
  EXPECT_EQ(SYS_TimeToDate(&badNs, &d, 0), kSysInvalidDate);
}

TEST(SysTimeModes, OtherModesAndNullArguments) {
  SysTime t{0, 0};
  SysDateTime d = Date(2000, 1, 1, 0, 0, 0);
  EXPECT_EQ(SYS_TimeToDate(&t, &d, 2), kSysUnsupported);
  EXPECT_EQ(SYS_TimeToDate(&t, &d, -1), kSysUnsupported);
  EXPECT_EQ(SYS_TimeFromDate(&t, &d, 2), kSysUnsupported);
  EXPECT_EQ(SYS_TimeToDate(nullptr, &d, 0), kSysIllegalArgument);
  EXPECT_EQ(SYS_TimeToDate(&t, nullptr, 0), kSysIllegalArgument);
  EXPECT_EQ(SYS_TimeFromDate(nullptr, &d, 0), kSysIllegalArgument);
  EXPECT_EQ(SYS_TimeFromDate(&t, nullptr, 0), kSysIllegalArgument);
  EXPECT_EQ(SYS_TimeNow(nullptr), kSysIllegalArgument);
}

TEST(SysTimeFromDate, RefusesFieldsOutsideTheCalendar) {
  const SysDateTime bad[] = {
      Date(2000, 13, 1, 0, 0, 0),
      Date(2000, 0, 1, 0, 0, 0),
      Date(2000, 2, 30, 0, 0, 0),
      Date(1900, 2, 29, 0, 0, 0),
      Date(2001, 4, 31, 0, 0, 0),
      Date(2000, 1, 0, 0, 0, 0),
      Date(2000, 1, 1, 24, 0, 0),
      Date(2000, 1, 1, 0, 60, 0),
      Date(2000, 1, 1, 0, 0, 60),
      Date(2000, 1, 1, -1, 0, 0),
      Date(2000, 1, 1, 0, 0, 0, 1000000000),
      Date(2000, 1, 1, 0, 0, 0, -1),
      Date(1600, 12, 31, 23, 59, 59),
      Date(30828, 1, 1, 0, 0, 0),
  };
  for (const auto& d : bad) {
    // The value is preset so the check below can see that a refused date leaves the output alone.
    SysTime t{7, 7};
    EXPECT_EQ(SYS_TimeFromDate(&t, &d, 0), kSysInvalidDate)
        << d.year << "-" << d.month << "-" << d.day << " " << d.hour << ":" << d.minute;
    EXPECT_EQ(t.seconds, 7);  // untouched
  }
  SysDateTime leap = Date(2000, 2, 29, 0, 0, 0);
  SysTime t{};
  EXPECT_EQ(SYS_TimeFromDate(&t, &leap, 0), 0);
}

// Local time in a fixed zone given as a POSIX rule, so that no zone database is needed.
class SysTimeLocal : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("TZ");
    // Saves TZ so that TearDown can restore it.
    if (old != nullptr) old_ = old, hadOld_ = true;
    // In POSIX TZ syntax this is UTC+1 in winter and UTC+2 from the last Sunday of March to the
    // last Sunday of October, ending at 03:00.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // The C library reads TZ again only after tzset.
    tzset();
  }
  void TearDown() override {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      // TZ was not set before, so it is removed rather than left at the test rule.
      unsetenv("TZ");
    }
    tzset();
  }
  std::string old_;
  bool hadOld_ = false;
};

TEST_F(SysTimeLocal, SummerAndWinterOffsets) {
  struct Case {
    SysDateTime utc;
    SysDateTime local;
  };
  // July falls in the +2 summer offset and January in the +1 winter one. The last case crosses
  // into a new year in local time.
  const Case cases[] = {
      {Date(2020, 7, 1, 12, 0, 0, 5), Date(2020, 7, 1, 14, 0, 0, 5)},
      {Date(2020, 1, 1, 12, 0, 0, 5), Date(2020, 1, 1, 13, 0, 0, 5)},
      {Date(1999, 12, 31, 23, 30, 0, 5), Date(2000, 1, 1, 0, 30, 0, 5)},
  };
  for (const auto& c : cases) {
    SysTime t{};
    ASSERT_EQ(SYS_TimeFromDate(&t, &c.utc, 0), 0);
    SysDateTime local{};
    ASSERT_EQ(SYS_TimeToDate(&t, &local, 1), 0);
    EXPECT_TRUE(Same(local, c.local)) << local.hour;
    SysTime back{};
    ASSERT_EQ(SYS_TimeFromDate(&back, &c.local, 1), 0);
    EXPECT_EQ(back.seconds, t.seconds);
    // Nanoseconds also pass unchanged through the local conversion.
    EXPECT_EQ(back.nanoseconds, 5);
  }
}

TEST_F(SysTimeLocal, LocalMidnightOfTheFirstDayFallsBeforeTheEpoch) {
  // 1601-01-01 00:30 in a zone one hour east of UTC is 1600-12-31 23:30 UTC.
  SysDateTime early = Date(1601, 1, 1, 0, 30, 0);
  SysTime t{};
  EXPECT_EQ(SYS_TimeFromDate(&t, &early, 1), kSysInvalidDate);
  SysDateTime later = Date(1601, 1, 1, 1, 30, 0);
  // 01:30 local is 00:30 UTC on the epoch day, which is 30 x 60 = 1800 seconds.
  ASSERT_EQ(SYS_TimeFromDate(&t, &later, 1), 0);
  EXPECT_EQ(t.seconds, 1800);
}

TEST(SysTimeNow, FollowsTheSystemClock) {
  timespec before{}, after{};
  clock_gettime(CLOCK_REALTIME, &before);
  SysTime now{};
  ASSERT_EQ(SYS_TimeNow(&now), 0);
  clock_gettime(CLOCK_REALTIME, &after);
  // Only whole seconds are compared, shifted by the epoch offset, so the bounds hold even if the
  // second ticks between the readings.
  EXPECT_GE(now.seconds, before.tv_sec + kSysUnixEpochOffset);
  EXPECT_LE(now.seconds, after.tv_sec + kSysUnixEpochOffset);
  EXPECT_GE(now.nanoseconds, 0);
  EXPECT_LE(now.nanoseconds, 999999999);
}

}  // namespace
