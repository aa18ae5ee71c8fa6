// The word-search exports of the deliverable Anglomorph: they are defined in brev_english; the
// table below makes the linker keep every one of them.
#include "modules/english/analysis_lines.h"
#include "modules/english/code_descriptions.h"
#include "modules/english/neighbour_list.h"
#include "modules/english/pattern_search.h"
#include "modules/english/word_lookup.h"

namespace {
__attribute__((used)) const void* const kAnglomorphSearchExports[] = {
    reinterpret_cast<const void*>(&gSfG), reinterpret_cast<const void*>(&gSfC),
    reinterpret_cast<const void*>(&SpFd), reinterpret_cast<const void*>(&FAWs),
    reinterpret_cast<const void*>(&FSWs), reinterpret_cast<const void*>(&FPWs),
    reinterpret_cast<const void*>(&FGFW), reinterpret_cast<const void*>(&BdFLwO),
    reinterpret_cast<const void*>(&BdFL), reinterpret_cast<const void*>(&SMfFL),
};
}  // namespace
