// The 16 adapter functions a module binds directly through InitAdrsExternal (not kept in a
// registry), in binding order. The menu host and the adapters export them under these names.
#pragma once
#include <cstdint>

#include "modsupport/name_registry.h"

namespace external {

// Registers a window with the host adapter: code 2 with flag 1 registers, with flag 0
// unregisters; code 1 makes the announced document current.
using ERegFn = int32_t (*)(uint32_t window, int32_t code, int32_t flag);

extern BoundFunction eUpd;
extern BoundFunction eIBm;
extern BoundFunction eWwM;
extern BoundFunction eGeT;
extern BoundFunction eFiT;
extern BoundFunction eChT;
extern BoundFunction eCaT;
extern BoundFunction eCUn;
extern BoundFunction eMjM;
extern BoundFunction eScB;
extern BoundFunction eFrP;
extern ERegFn eReg;
extern BoundFunction ePal;
extern BoundFunction eCEd;
extern BoundFunction eCtC;
extern BoundFunction eCMn;

constexpr int kCount = 16;
// The names in binding order, and the slot of each.
extern const char* const kNames[kCount];
void* SlotAddress(int index);

}  // namespace external

// The body of InitAdrsExternal: resolves all 16 names again, storing every answer (null
// included); 1 when eReg was found, else 0.
int32_t BIND_ResolveExternal(intptr_t context, NameResolver resolver);
