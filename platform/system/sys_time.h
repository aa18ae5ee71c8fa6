// Time stamps of the system layer: seconds and nanoseconds since 1601-01-01 00:00 UTC,
// their calendar form in UTC or local time, and the Windows file time (100 ns units since
// the same epoch) that stored records and file information use.
#pragma once
#include <cstdint>

struct SysTime {
  int64_t seconds;      // since 1601-01-01 00:00 UTC
  int32_t nanoseconds;  // 0 to 999,999,999
};

struct SysDateTime {
  int32_t year;
  int32_t month;  // 1-12
  int32_t day;    // 1-31
  int32_t hour;
  int32_t minute;
  int32_t second;
  int32_t nanoseconds;  // travels unchanged between SysTime and SysDateTime
};

// Seconds between 1601-01-01 and 1970-01-01 (the POSIX epoch).
constexpr int64_t kSysUnixEpochOffset = 11644473600LL;

// The current UTC time. -4 for NULL; 0.
int32_t SYS_TimeNow(SysTime* time);

// Calendar fields of a time: mode 0 UTC, 1 the local time zone, others -7. -4 for NULL;
// 201 for a time before 1601 or after year 30827, or nanoseconds out of range; 0.
int32_t SYS_TimeToDate(const SysTime* time, SysDateTime* date, int32_t mode);

// The reverse (mode 1 reads the fields as local time). Fields outside the calendar (month 13,
// 30 February, hour 24 ...) or outside years 1601 to 30827 give 201; 0.
int32_t SYS_TimeFromDate(SysTime* time, const SysDateTime* date, int32_t mode);

// Windows file time: seconds x 10,000,000 + nanoseconds / 100.
int64_t SYS_TimeToFileTime(const SysTime* time);
// seconds = file time / 10,000,000; nanoseconds = (file time mod 10,000,000) x 100.
// -4 for NULL or a negative file time; 0.
int32_t SYS_TimeFromFileTime(int64_t fileTime, SysTime* time);

// From a POSIX time stamp (seconds and nanoseconds since 1970).
SysTime SYS_TimeFromUnix(int64_t unixSeconds, int64_t nanoseconds);
