// The version of the operating system as the suite asks for it (GetVersionEx): a record of
// major, minor and build numbers and the platform. By default the system is version 6.1
// (build 7601, the NT platform); a test can make every process of its runtime folder see
// another version (kernel::test::SetOsVersion), kept in the kernel's per-user state folder
// and read at each call. Any thread may call.
#pragma once
#include <cstdint>

#include "standins/standin_export.h"

namespace kernel {

inline constexpr uint32_t kPlatform9x = 1;
inline constexpr uint32_t kPlatformNt = 2;
inline constexpr uint32_t kDefaultOsMajor = 6;
inline constexpr uint32_t kDefaultOsMinor = 1;
inline constexpr uint32_t kDefaultOsBuild = 7601;

struct OsVersionInfo {
  uint32_t size;  // set by the caller to sizeof(OsVersionInfo)
  uint32_t major;
  uint32_t minor;
  uint32_t build;
  uint32_t platform;
  char servicePack[128];  // zero-terminated, empty here
};

// The extended form (its size set to sizeof(OsVersionInfoEx)): the service pack as numbers.
struct OsVersionInfoEx {
  OsVersionInfo base;
  uint16_t servicePackMajor;
  uint16_t servicePackMinor;
};

// Fills the record, or the extended record when its size says so; false with
// kErrInvalidParameter when it is NULL or its size is neither.
STANDIN_API bool GetVersionEx(OsVersionInfo* info);

namespace test {
// Every process of the runtime folder sees this version from now on; false when the state
// folder cannot be written.
STANDIN_API bool SetOsVersion(uint32_t major, uint32_t minor, uint32_t build);
// Back to the default version.
STANDIN_API void ResetOsVersion();
}  // namespace test

}  // namespace kernel
