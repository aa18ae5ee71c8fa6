// What the rendering and working-file code needs from the rest of the dictionary module: the
// resource reference given to LibMainBis, and the dictionary data module's functions with the
// window's data session (verbomage::Data(), dico_engine.h: one table for lookups and
// rendering). The module's start fills them (after binding 'DiNd'); tests fill them with
// doubles. Read on the thread of the window event; written only while no window exists.
#pragma once
#include <cstdint>

#include "modules/dictionary/dico_engine.h"

namespace dico {

// Set by the module's start.
extern intptr_t gResourceReference;

}  // namespace dico
