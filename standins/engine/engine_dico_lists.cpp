// The window library's list names that the dictionary module and the data module it binds
// call (npLi, frLi, aDiL, emLi, gLobj, gCfL, gLDP): the engine's own lists of
// engine_english_lists.cpp under those names, plus emptying a list. Same threads as those.
#include <cstdint>

#include "interfaces/engine_services.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

struct EngineList;

extern "C" {
STANDIN_API EngineList* kNL();
STANDIN_API int32_t kFL(EngineList* list);
STANDIN_API int32_t kADiL(EngineList* list, const char* line);
STANDIN_API int32_t kGLOb(EngineList* list, int32_t selector);
STANDIN_API int32_t kGCfL(EngineList* list, int32_t line, int32_t column, char* buffer,
                          int32_t size);
STANDIN_API int32_t kDLfL(EngineList* list, int32_t line);
STANDIN_API const char* kGLDP(EngineList* list);
}

namespace {

// Empties a list: 0, or the list's error when it is not one.
int32_t EmptyList(EngineList* list) {
  engine_standin::LogCall("emLi");
  const int32_t lines = kGLOb(list, kEngineListLineCount);
  if (lines < 0) return lines;
  for (int32_t i = 0; i < lines; ++i) kDLfL(list, 1);
  return 0;
}

const engine_standin::OfferNames kDicoListNames{
    {"npLi", &kNL},    {"frLi", &kFL},   {"aDiL", &kADiL}, {"emLi", &EmptyList},
    {"gLobj", &kGLOb}, {"gCfL", &kGCfL}, {"gLDP", &kGLDP},
};

}  // namespace
