/*
 * Converts between SysTime (seconds and nanoseconds counted from the start of 1601), Unix times,
 * calendar dates and 100-nanosecond file-time ticks. Dates pass through the C library (gmtime_r or
 * localtime_r one way, timegm or mktime the other), shifted by kSysUnixEpochOffset. Mode 0 is UTC,
 * mode 1 is local time, and any other mode is kSysUnsupported. Both directions keep years within
 * 1601 to 30827 and refuse seconds below 0. The functions that return a status code write their
 * output only on kSysOk.
 */
#include "platform/system/sys_time.h"

#include <cerrno>
#include <ctime>

#include "platform/system/sys_error.h"

namespace {

// One tick is 100 nanoseconds.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int32_t kFirstYear = 1601;
constexpr int32_t kLastYear = 30827;  // the last year a Windows calendar date can hold

// Gregorian rule: 1900 is not leap, 2000 is.
bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int32_t DaysInMonth(int32_t year, int32_t month) {
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The day is checked against its month, so 2023-02-29 fails; seconds stop at 59.
bool DateFieldsValid(const SysDateTime& d) {
  if (d.year < kFirstYear || d.year > kLastYear) return false;
  if (d.month < 1 || d.month > 12) return false;
  if (d.day < 1 || d.day > DaysInMonth(d.year, d.month)) return false;
  if (d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59) return false;
  if (d.second < 0 || d.second > 59) return false;
  return d.nanoseconds >= 0 && d.nanoseconds <= 999999999;
}

// Start of year 30828, the first second a calendar date cannot hold.
constexpr int64_t kEndOfCalendar = 922314988800LL;  // seconds since 1601

}  // namespace

int32_t SYS_TimeNow(SysTime* time) {
  if (time == nullptr) return kSysIllegalArgument;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  *time = SYS_TimeFromUnix(ts.tv_sec, ts.tv_nsec);
  return kSysOk;
}

// Nanoseconds may be negative or past a second; truncating division plus the borrow puts them in
// [0, 999999999]. Example: -1 ns gives one second less and 999999999 ns.
SysTime SYS_TimeFromUnix(int64_t unixSeconds, int64_t nanoseconds) {
  SysTime t;
  t.seconds = unixSeconds + kSysUnixEpochOffset + nanoseconds / 1000000000;
  int64_t ns = nanoseconds % 1000000000;
  if (ns < 0) {
    ns += 1000000000;
    t.seconds -= 1;
  }
  t.nanoseconds = static_cast<int32_t>(ns);
  return t;
}

int32_t SYS_TimeToDate(const SysTime* time, SysDateTime* date, int32_t mode) {
  if (time == nullptr || date == nullptr) return kSysIllegalArgument;
  if (mode != 0 && mode != 1) return kSysUnsupported;
  // The year check below still catches local dates pushed past either end by the zone offset.
  if (time->seconds < 0 || time->seconds >= kEndOfCalendar || time->nanoseconds < 0 ||
      time->nanoseconds > 999999999) {
    return kSysInvalidDate;
  }
  time_t unix = static_cast<time_t>(time->seconds - kSysUnixEpochOffset);
  tm fields{};
  // Cleared so that a failure which sets no error number reports kSysUnknown, not an earlier
  // error.
  errno = 0;
  tm* ok = mode == 0 ? gmtime_r(&unix, &fields) : localtime_r(&unix, &fields);
  if (ok == nullptr) return errno != 0 ? SYS_ErrorFromSystem(errno) : kSysUnknown;
  SysDateTime d;
  d.year = fields.tm_year + 1900;
  d.month = fields.tm_mon + 1;
  d.day = fields.tm_mday;
  d.hour = fields.tm_hour;
  d.minute = fields.tm_min;
  // A leap second some zone rules report is folded into the last regular second.
  d.second = fields.tm_sec > 59 ? 59 : fields.tm_sec;
  d.nanoseconds = time->nanoseconds;
  if (d.year < kFirstYear || d.year > kLastYear) return kSysInvalidDate;
  *date = d;
  return kSysOk;
}

int32_t SYS_TimeFromDate(SysTime* time, const SysDateTime* date, int32_t mode) {
  if (time == nullptr || date == nullptr) return kSysIllegalArgument;
  if (mode != 0 && mode != 1) return kSysUnsupported;
  if (!DateFieldsValid(*date)) return kSysInvalidDate;
  tm fields{};
  fields.tm_year = date->year - 1900;
  fields.tm_mon = date->month - 1;
  fields.tm_mday = date->day;
  fields.tm_hour = date->hour;
  fields.tm_min = date->minute;
  fields.tm_sec = date->second;
  // -1 lets mktime decide whether daylight saving applies.
  fields.tm_isdst = -1;
  time_t unix;
  if (mode == 0) {
    unix = timegm(&fields);
  } else {
    errno = 0;
    unix = mktime(&fields);
    // -1 is also one second before 1970; only an error number marks a failure.
    if (unix == static_cast<time_t>(-1) && errno != 0) return SYS_ErrorFromSystem(errno);
  }
  int64_t seconds = static_cast<int64_t>(unix) + kSysUnixEpochOffset;
  // Local times just after 1601-01-01 in zones east of UTC fall before the epoch.
  if (seconds < 0) return kSysInvalidDate;
  time->seconds = seconds;
  time->nanoseconds = date->nanoseconds;
  return kSysOk;
}

// Drops the last two nanosecond digits: 1 s and 250 ns give 10000002 ticks. Null gives 0.
int64_t SYS_TimeToFileTime(const SysTime* time) {
  if (time == nullptr) return 0;
  return time->seconds * kTicksPerSecond + time->nanoseconds / 100;
}

// Inverse of SYS_TimeToFileTime: 10000002 ticks give 1 s and 200 ns. Negative tick counts are
// refused.
int32_t SYS_TimeFromFileTime(int64_t fileTime, SysTime* time) {
  if (time == nullptr || fileTime < 0) return kSysIllegalArgument;
  time->seconds = fileTime / kTicksPerSecond;
  time->nanoseconds = static_cast<int32_t>((fileTime % kTicksPerSecond) * 100);
  return kSysOk;
}
