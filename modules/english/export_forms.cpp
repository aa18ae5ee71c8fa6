// The exports other libraries call by name keep the call forms those libraries were built
// with (interfaces/english_exports.h): a change to one fails here, not at run time.
#include <type_traits>

#include "interfaces/english_exports.h"
#include "modules/english/analysis_lines.h"
#include "modules/english/code_descriptions.h"
#include "modules/english/dict_service.h"
#include "modules/english/neighbour_list.h"
#include "modules/english/pattern_search.h"
#include "modules/english/word_info.h"
#include "modules/english/word_lookup.h"

static_assert(std::is_same_v<decltype(&DiSv), english_exports::DiSvFn>);
static_assert(std::is_same_v<decltype(&BdFLwO), english_exports::BdFLwOFn>);
static_assert(std::is_same_v<decltype(&BdAL), english_exports::BdALFn>);
static_assert(std::is_same_v<decltype(&FAWs), english_exports::FAWsFn>);
static_assert(std::is_same_v<decltype(&SpFd), english_exports::SpFdFn>);
static_assert(std::is_same_v<decltype(&SMfFL), english_exports::SMfFLFn>);
static_assert(std::is_same_v<decltype(&gSfG), english_exports::gSfGFn>);
static_assert(std::is_same_v<decltype(&gSfC), english_exports::gSfCFn>);
static_assert(std::is_same_v<decltype(&gSfA), english_exports::gSfAFn>);
static_assert(std::is_same_v<decltype(&okFT), english_exports::okFTFn>);
