// The morphology exports of Anglomorph defined in brev_english: the table makes the linker
// keep them in the module.
#include "modules/english/dict_service.h"
#include "modules/english/error_explanations.h"
#include "modules/english/prefix_analysis.h"

namespace {
__attribute__((used)) const void* const kAnglomorphMorphExports[] = {
    reinterpret_cast<const void*>(&PxFd), reinterpret_cast<const void*>(&FA2W),
    reinterpret_cast<const void*>(&geDi), reinterpret_cast<const void*>(&fmWo),
    reinterpret_cast<const void*>(&fEiC), reinterpret_cast<const void*>(&csEL),
    reinterpret_cast<const void*>(&VaEr),
};
}  // namespace
