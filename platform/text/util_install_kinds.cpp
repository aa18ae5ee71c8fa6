// Installation-kind order and compatibility.
#include "platform/text/util_install_kinds.h"

#include <cstring>

namespace {

constexpr int32_t kUnknownRank = 4;

// Rank 0 is the most preferred kind and rank 3 the least; every other kind gets rank 4.
int32_t Rank(int32_t kind) {
  switch (kind) {
    case 0: return 0;
    case 2: return 1;
    case 1: return 2;
    case 4: return 3;
    default: return kUnknownRank;
  }
}

}  // namespace

int32_t INTEG_CompareInstallKinds(int32_t a, int32_t b) {
  const int32_t ra = Rank(a), rb = Rank(b);
  // A lower rank is preferred: for (2, 1) the ranks are 1 and 2, so the result is 1.
  if (ra == kUnknownRank || rb == kUnknownRank || ra == rb) return 0;
  return ra < rb ? 1 : -1;
}

int INTEG_SortInstallKinds(const void* a, const void* b) {
  int16_t ka, kb;
  // memcpy reads each int16 without assuming the element is aligned.
  std::memcpy(&ka, a, sizeof ka);
  std::memcpy(&kb, b, sizeof kb);
  // Unknown kinds rank last, so the comparison stays a strict weak order.
  return Rank(ka) - Rank(kb);
}

bool INTEG_IsKindCompatible(int32_t installed, int32_t requested) {
  if (installed == requested) return true;
  // Only kinds 0 and 2 may serve requests for kinds 1 and 4, never the other way round.
  return (installed == 0 || installed == 2) && (requested == 1 || requested == 4);
}

bool INTEG_IsKindCompatibleWide(int32_t installed, int32_t requested) {
  return INTEG_IsKindCompatible(installed, requested) || (installed == 0 && requested == 2);
}
