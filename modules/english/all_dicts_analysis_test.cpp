#include "modules/english/all_dicts_analysis.h"

#include "modules/english/morph_test_support.h"
#include "modules/english/word_info.h"

namespace {

using enmorph::MorphTest;
using enmorph::Records;

}  // namespace
