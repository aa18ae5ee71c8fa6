// The word-search exports of the deliverable Anglomorph: they are defined in brev_english; the
// table below makes the linker keep every one of them.
#include "modules/english/code_descriptions.h"
#include "modules/english/pattern_search.h"

namespace {
__attribute__((used)) const void* const kAnglomorphSearchExports[] = {
    reinterpret_cast<const void*>(&gSfG),
    reinterpret_cast<const void*>(&gSfC),
    reinterpret_cast<const void*>(&SpFd),
};
}  // namespace
