// The typography module stand-in ('Typo'), a sibling that the engine announces to language
// modules: the exports a language module binds of it, each recorded in the engine's call
// log ("Typo.<export> ..."). TyCh's probe (count -1) answers -2 (usable) unless the script's
// "Typo.TyCh.probe" lines say otherwise; its other calls answer "Typo.TyCh" lines, else 1.
// ifDL answers "Typo.ifDL.<code>" lines, else 0.
#include <string>

#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

using engine_standin::Args;

namespace {

constexpr int32_t kProbeCount = -1;
constexpr int32_t kProbeUsable = -2;
constexpr int32_t kDefaultCount = 1;

}  // namespace

extern "C" STANDIN_API intptr_t ifDL(int16_t code, int32_t argument, intptr_t third) {
  return engine_standin::CallSelector("Typo.ifDL", code,
                                      "Typo.ifDL" + Args({code, argument, third != 0}))
      .value;
}

extern "C" STANDIN_API int32_t TyIn(intptr_t a, intptr_t b) {
  return engine_standin::Call("Typo.TyIn", "Typo.TyIn" + Args({a, b != 0})).value;
}

extern "C" STANDIN_API int32_t TyEn(intptr_t a) {
  return engine_standin::Call("Typo.TyEn", "Typo.TyEn" + Args({a})).value;
}

extern "C" STANDIN_API int32_t oDLL(int16_t type, int16_t flags) {
  return engine_standin::Call("Typo.oDLL", "Typo.oDLL" + Args({type, flags})).value;
}

extern "C" STANDIN_API int32_t TyVe(intptr_t a, intptr_t b, intptr_t c) {
  return engine_standin::Call("Typo.TyVe", "Typo.TyVe" + Args({a != 0, b != 0, c != 0})).value;
}

extern "C" STANDIN_API int32_t VaEr(intptr_t a, intptr_t b) {
  return engine_standin::Call("Typo.VaEr", "Typo.VaEr" + Args({a != 0, b != 0})).value;
}

// (resource reference, language code, text or null, count): the probe (0, 0, null, -1) and
// the count query.
extern "C" STANDIN_API int32_t TyCh(intptr_t reference, int32_t language, const char* text,
                                    int32_t count) {
  const std::string line = Args({reference, language, text != nullptr, count});
  if (count == kProbeCount) {
    engine_standin::Answer a = engine_standin::Call("Typo.TyCh.probe", "Typo.TyCh.probe" + line);
    return a.scripted ? a.value : kProbeUsable;
  }
  engine_standin::Answer a = engine_standin::Call("Typo.TyCh", "Typo.TyCh" + line);
  return a.scripted ? a.value : kDefaultCount;
}
