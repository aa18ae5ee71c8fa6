// The window-library and toolbox names the topic viewer uses beyond the dictionary's: ftWL
// (a window of a kind opened from a resource file), fiWW (a library window's window) and
// myResFileLoc (the started module's resource file, read by myGetResource). They answer over
// the headless window library and the module resources the stand-in already keeps.
// Calls come from the test's thread.
#include <cstdint>
#include <type_traits>

#include "interfaces/engine_toolbox.h"
#include "interfaces/window_library.h"
#include "standins/engine/engine_english.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"

namespace {

using engine_standin::Args;
using engine_standin::LogCall;

uint32_t ftWL(intptr_t file, int32_t kind) {
  using FindFn = uint32_t (*)(intptr_t, int32_t);
  auto find = reinterpret_cast<FindFn>(engine_standin::FindOffered("ftWW"));
  return find != nullptr ? find(file, kind) : 0;
}

uint32_t fiWW(intptr_t library) {
  auto window = reinterpret_cast<WlWindowOfFn*>(engine_standin::FindOffered("GetWHandle"));
  return window != nullptr ? window(library) : 0;
}

// The started module's resources are the only ones the stand-in reads (myGetResource).
int32_t myResFileLoc(intptr_t reference, intptr_t* file, int32_t) {
  LogCall("myResFileLoc" + Args({reference == engine_standin::kModuleResources}));
  if (file == nullptr || reference != engine_standin::kModuleResources) return -1;
  *file = reference;
  return 0;
}

static_assert(std::is_same_v<decltype(ftWL), EngineFindKindWindowFn>);
static_assert(std::is_same_v<decltype(fiWW), WlWindowOfFn>);
static_assert(std::is_same_v<decltype(myResFileLoc), EngineResFileLocFn>);

const engine_standin::OfferNames kTopicsWindowNames{
    {"ftWL", &ftWL},
    {"fiWW", &fiWW},
    {"myResFileLoc", &myResFileLoc},
};

}  // namespace
