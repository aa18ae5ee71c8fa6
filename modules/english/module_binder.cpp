/*
 * Fills the module's bound slots from the caller's resolver, in the order of bound::kOrderedSlots,
 * and keeps the resolver's context.
 */
#include "modules/english/module_binder.h"

#include <cstring>

#include "modules/english/brev_english_bindings/bound_functions.h"

namespace {
intptr_t g_context = 0;
}

int32_t MOD_BindEngineFunctions(intptr_t context, NameResolver resolver, BindErrorRecord* error) {
  g_context = context;
  int32_t result = 1;
  for (const bound::OrderedSlot& s : bound::kOrderedSlots) {
    void* address = resolver(context, s.name);
    *s.slot = address;
    if (address != nullptr) continue;
    result = 0;
    // A miss is copied only into a record whose first byte is still zero, so the first miss wins.
    if (error != nullptr && error[0] == 0) std::memcpy(error, s.name, std::strlen(s.name) + 1);
  }
  return result;
}

intptr_t MOD_BoundContext() { return g_context; }
