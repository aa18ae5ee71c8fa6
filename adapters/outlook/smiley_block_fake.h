// Tests: the engine's smiley block as the bound resource calls hand it out. Bind sets the
// block and binds the calls; Unbind takes them away again.
#pragma once
#include <cstdint>
#include <string>

#include "adapters/outlook/brev_net_adapter_bindings/bound_functions.h"

namespace smiley_block_fake {

inline std::string g_block;

inline void* GetResource(intptr_t, uint32_t, int32_t) { return g_block.data(); }
inline int32_t ResourceSize(intptr_t, void*) { return static_cast<int32_t>(g_block.size()); }
inline int32_t ReleaseResource(void*) { return 0; }

inline void Bind(const std::string& block) {
  g_block = block;
  bound::myGetResource = reinterpret_cast<BoundFunction>(&GetResource);
  bound::myGetResourceSize = reinterpret_cast<BoundFunction>(&ResourceSize);
  bound::myReleaseResource = reinterpret_cast<BoundFunction>(&ReleaseResource);
}

inline void Unbind() {
  bound::myGetResource = bound::myGetResourceSize = bound::myReleaseResource = nullptr;
}

}  // namespace smiley_block_fake
