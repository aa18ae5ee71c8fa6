/*
 * Holds the sixteen bound function slots with their names at matching indexes.
 * BIND_ResolveExternal walks index 0 to 15, asks the resolver for each name and writes every
 * answer, null included, through SlotAddress into its slot. Success depends on eReg alone.
 */
#include "modsupport/external_functions.h"

#include <cstring>

namespace external {

BoundFunction eUpd, eIBm, eWwM, eGeT, eFiT, eChT, eCaT, eCUn, eMjM, eScB, eFrP;
ERegFn eReg;
BoundFunction ePal, eCEd, eCtC, eCMn;

const char* const kNames[kCount] = {"eUpd", "eIBm", "eWwM", "eGeT", "eFiT", "eChT", "eCaT", "eCUn",
                                    "eMjM", "eScB", "eFrP", "eReg", "ePal", "eCEd", "eCtC", "eCMn"};

void* SlotAddress(int index) {
  static void* const slots[kCount] = {&eUpd, &eIBm, &eWwM, &eGeT, &eFiT, &eChT, &eCaT, &eCUn,
                                      &eMjM, &eScB, &eFrP, &eReg, &ePal, &eCEd, &eCtC, &eCMn};
  // An index outside 0 to 15 gives null.
  return index >= 0 && index < kCount ? slots[index] : nullptr;
}

}  // namespace external

int32_t BIND_ResolveExternal(intptr_t context, NameResolver resolver) {
  for (int i = 0; i < external::kCount; ++i) {
    void* address = resolver(context, external::kNames[i]);
    std::memcpy(external::SlotAddress(i), &address, sizeof address);
  }
  return external::eReg != nullptr ? 1 : 0;
}
