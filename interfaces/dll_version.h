// The record a library's DllGetVersion fills, as the platform defines it (20 bytes). Shared by
// the libraries that export the function (the common controls, test fixtures) and the version
// probe of the adapter framework, which calls it through a pointer of exactly this type.
#pragma once
#include <cstdint>

struct DllVersionInfo {
  uint32_t size;  // the caller's sizeof(DllVersionInfo)
  uint32_t major;
  uint32_t minor;
  uint32_t build;
  uint32_t platform;
};
static_assert(sizeof(DllVersionInfo) == 20);

// DllGetVersion: 0 on success.
using DllGetVersionFunction = int32_t (*)(DllVersionInfo* info);
