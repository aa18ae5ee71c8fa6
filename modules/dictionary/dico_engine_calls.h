// The engine, toolbox and window-library functions that rendering and the working files call,
// with the call forms the engine gives them. The slots are the module's name-bound ones
// (bound::…); these accessors give each its form, or null while it is not bound.
#pragma once
#include <cstdint>

#include "interfaces/window_library.h"
#include "modules/dictionary/brev_dictionary_bindings/bound_functions.h"

namespace dico::engine {

// A resource type as the toolbox takes it: four characters, the first in the high byte.
constexpr uint32_t FourCharCode(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
         uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// The resource (type, id) of the module whose resource reference is given: a handle to its
// bytes (kept by the toolbox while the module is loaded: the handle points at them), or null.
using GetResourceFn = void* (*)(intptr_t reference, uint32_t type, int32_t id);
// The size in bytes of a resource handle; 0 or below when unknown.
using GetResourceSizeFn = int32_t (*)(intptr_t reference, void* resource);
// Sets a text of a window's item (the window library's SetCwT); the dictionary's HTML view
// (item 8) takes an address.
using SetItemTextFn = WlSetItemFn*;

template <typename To, typename From>
To As(From slot) {
  return reinterpret_cast<To>(slot);
}

inline GetResourceFn GetResource() { return As<GetResourceFn>(bound::myGetResource); }
inline GetResourceSizeFn GetResourceSize() {
  return As<GetResourceSizeFn>(bound::myGetResourceSize);
}
inline SetItemTextFn SetItemText() { return As<SetItemTextFn>(bound::SetCwT); }
inline bound_sig::myGetIndString* GetIndString() {
  return As<bound_sig::myGetIndString*>(bound::myGetIndString);
}
inline bound_sig::kNL* NewList() { return As<bound_sig::kNL*>(bound::npLi); }
inline bound_sig::kFL* FreeList() { return As<bound_sig::kFL*>(bound::frLi); }
inline bound_sig::kGLOb* ListValue() { return As<bound_sig::kGLOb*>(bound::gLobj); }
inline bound_sig::kGCfL* ListColumn() { return As<bound_sig::kGCfL*>(bound::gCfL); }
inline bound_sig::NwBP* NewBuffer() { return As<bound_sig::NwBP*>(bound::NwBP); }
inline bound_sig::FrBP* FreeBuffer() { return As<bound_sig::FrBP*>(bound::FrBP); }

}  // namespace dico::engine
