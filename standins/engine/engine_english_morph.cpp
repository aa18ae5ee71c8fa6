// Engine entries the English morphology and text check lean on: the time slice of a check
// (InTm, counted through the call log; IdTm, answering what the script gives) and a module's
// export by handle (myGetProcAddress); the error lines are engine_check_lines.cpp's. The handles of
// the sibling modules (ifXR -6 and -13) are the start's (EnglishSiblingHandle). Engine thread.
#include <cstdint>
#include <cstdio>
#include <string>

#include "standins/engine/engine_english.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

using engine_standin::Call;

extern "C" STANDIN_API int32_t InTm(int32_t a, int32_t b) {
  return Call("InTm", "InTm " + std::to_string(a) + " " + std::to_string(b)).value;
}

// Polled every ten words of a check: answered by the script as the last other call read it.
extern "C" STANDIN_API int32_t IdTm() { return engine_standin::CallAsRead("IdTm", "IdTm").value; }

extern "C" STANDIN_API void* myGetProcAddress(intptr_t module, const char* name) {
  engine_standin::LogCall("myGetProcAddress " + std::string(name != nullptr ? name : "null"));
  if (name == nullptr) return nullptr;
  bool known = false;
  void* exported = engine_standin::ResolveModuleExport(module, name, &known);
  // Through its own context the engine hands out its own functions (an adapter's toolbox).
  if (!known && module == engine_standin::kEngineContext) return engine_standin::FindOffered(name);
  return exported;
}

namespace {

const engine_standin::OfferNames kEnglishMorphNames{
    {"InTm", &InTm},
    {"IdTm", &IdTm},
    {"myGetProcAddress", &myGetProcAddress},
};

}  // namespace
