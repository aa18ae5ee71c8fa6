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

BREV_CHECK_ENGLISH_EXPORT_FORMS();
