// Installation kinds: which installation the suite prefers, and which one may serve a request
// for another kind. The preference order, most preferred first, is 0, 2, 1, 4.
#pragma once
#include <cstdint>

// 0 when equal; 1 when a is preferred to b; -1 when b is preferred; 0 when either kind is
// outside the order.
int32_t INTEG_CompareInstallKinds(int32_t a, int32_t b);
// Comparison for SYS_ArraySort on int16 kinds: the preferred kind first; kinds outside the
// order after all known ones, in their original order (the sort is stable).
int INTEG_SortInstallKinds(const void* a, const void* b);
// Equal kinds, or an installation of kind 0 or 2 asked for kind 1 or 4.
bool INTEG_IsKindCompatible(int32_t installed, int32_t requested);
// The same, and also kind 0 serving a request for kind 2.
bool INTEG_IsKindCompatibleWide(int32_t installed, int32_t requested);
