// What the rendering and working-file code needs from the rest of the dictionary module: the
// resource reference given to LibMainBis, the dictionary data module's four functions and
// the data session. The module's start fills them (after binding 'DiNd'); tests fill them
// with doubles. Read on the thread of the window event; written only while no window exists.
#pragma once
#include <cstdint>

#include "interfaces/dictionary_data.h"

namespace dico {

struct DataModuleCalls {
  DicSessionOpenFunction sessionOpen = nullptr;
  DicSessionCloseFunction sessionClose = nullptr;
  DicIndexLookupFunction indexLookup = nullptr;
  DicDataReadFunction dataRead = nullptr;
};

// Set by the module's start; a null function is never called.
extern DataModuleCalls gDataCalls;
extern DataSession gDataSession;
extern intptr_t gResourceReference;

}  // namespace dico
