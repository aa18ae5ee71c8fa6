// The path record of the system layer, as it is handed by pointer to the proofreading
// engine's file services (HdRd, HdWr, BF_LockBlocFile). Owned by platform/system, which
// builds and reads it; the engine stand-in only reads it. The Windows path model inside:
// backslashes, drive roots, UTF-16.
#pragma once
#include <cstdint>

constexpr int32_t kSysPathUnits = 512;  // with the terminator: at most 511 units

struct SysPath {
  uint32_t version;              // 0x10000, the system layer's version tag
  int32_t length;                // UTF-16 units, terminator excluded
  char16_t path[kSysPathUnits];  // zero-terminated
  int32_t rootLength;            // leading units forming the root; -1 before normalisation
};
