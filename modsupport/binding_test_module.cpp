// A stand-in deliverable for the binding tests: carries one name list's registries and
// binding exports, plus a few exports through which the test looks inside.
#include <cstring>

#include BOUND_FUNCTIONS_HEADER  // this list's slots, generated in the build folder
#include "modsupport/external_functions.h"
#include "platform/system/export.h"

namespace {
NameRegistry* Registry(int which) {
  switch (which) {
    case 0: return &bound::EngineRegistry;
    case 1: return &bound::ToolboxRegistry;
    case 2: return &bound::KaboRegistry;
  }
  return nullptr;
}
}  // namespace

// Copies up to `max` entries of a registry (names and slot addresses); returns the count
// and the bound flag.
BREV_EXPORT uint32_t BindTestSnapshot(int which, const char** names, void** slots, uint32_t max,
                                      uint8_t* bound) {
  NameRegistry* r = Registry(which);
  *bound = r->bound;
  for (uint32_t i = 0; i < r->count && i < max && r->entries != nullptr; ++i) {
    names[i] = r->entries[i].name;
    slots[i] = r->entries[i].slot;
  }
  return r->count;
}

BREV_EXPORT void* BindTestExternalSlot(int index) { return external::SlotAddress(index); }

// Calls two typed slots as the deliverable's code would.
BREV_EXPORT intptr_t BindTestCallGlXR(int32_t index) {
  return bound::glXR != nullptr ? bound::glXR(index) : -1;
}
BREV_EXPORT int32_t BindTestCallEReg(uint32_t window, int32_t code, int32_t flag) {
  return external::eReg != nullptr ? external::eReg(window, code, flag) : -1;
}
